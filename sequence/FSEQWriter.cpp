// Creates the output through the factory with the producer header and writes it in one pass.
#include "FSEQWriter.h"

#include <string>

#include "FSEQBytes.h"
#include "FSEQLog.h"

namespace {

// Stored with its terminating NUL as the payload of the 'sp' variable header that createSequence
// puts in each header it writes.
const char kProducer[] = "Ambrel Dimming";

}  // namespace

FSEQWriter::FSEQWriter()
    : m_sequence(nullptr),
      m_channelCount(0),
      m_compress(0),
      m_isOpen(0),
      m_stepTime(0),
      m_frameCount(0),
      m_framesWritten(0),
      m_isComplete(0) {}

FSEQWriter::~FSEQWriter() { closeSequence(); }

bool FSEQWriter::createSequence(const char* name, int compress, int stepTime, int channelCount,
                                int frameCount) {
  // Any file still open is finished and closed first, so one writer can make several files in
  // turn.
  closeSequence();
  m_channelCount = channelCount;
  m_compress = compress;
  m_stepTime = stepTime;
  m_frameCount = static_cast<uint32_t>(frameCount);
  m_framesWritten = 0;
  m_isComplete = 0;

  // The channel count field holds the next multiple of 4, which must exist in 32 bits.
  if (channelCount < 0 || roundTo4(channelCount) % 4 != 0) {
    logErrorMessage(1, "Error creating FSEQ file (%s), channel count %d does not fit its field\n",
                    name, channelCount);
    return true;
  }
  // A nonzero compress selects zstd-compressed frames and zero selects uncompressed ones. The
  // object returned is deleted on each failure below, or else in closeSequence.
  m_sequence =
      FSEQFile::createForWriting(name, 2, compress != 0 ? ZstdCompression : NoCompression, 2);
  if (m_sequence == nullptr) return true;
  if (m_sequence->isMemoryMode()) {
    // "-memory-" puts nothing on disk: for the caller that is a file not created.
    delete m_sequence;
    m_sequence = nullptr;
    return true;
  }
  // Set before the header is written, because the version-2 header writer reads the minor version
  // for its block-slot limit and for moving long variable headers to extended data.
  m_sequence->setMinorVersion(2);
  // The stored count is rounded up to a multiple of 4, so 10 channels are declared as 12.
  m_sequence->setSeqChannelCount(static_cast<uint32_t>(roundTo4(m_channelCount)));
  // Only the low 16 bits are kept: a step time of 70000 is stored as 4464.
  m_sequence->setSeqStepTime(static_cast<uint32_t>(m_stepTime) & 0xFFFF);
  m_sequence->setSeqNumPeriods(m_frameCount);

  VariableHeader producer;
  producer.headerCode[0] = 's';
  producer.headerCode[1] = 'p';
  producer.payload.assign(kProducer, kProducer + sizeof kProducer);  // with its NUL
  producer.isExtended = false;
  m_sequence->appendVariableHeader(producer);
  m_sequence->writeFileHeader();
  // Header failures, such as an oversized header or record or too many sparse ranges, set the
  // file's error state instead of returning a value, so hasError is checked right after.
  if (m_sequence->hasError()) {
    delete m_sequence;
    m_sequence = nullptr;
    return true;
  }
  // The writer is marked open only after the header is written, so closeSequence finishes and
  // reports only files that got this far.
  m_isOpen = 1;
  return false;
}

bool FSEQWriter::writeNextFrame(const uint8_t* frame) {
  // Frames are appended strictly in order, with m_framesWritten as the frame number. Once the
  // declared count is reached, further frames are refused.
  if (m_isOpen == 0 || m_framesWritten >= m_frameCount || m_sequence->hasError()) return true;
  m_sequence->appendFrame(m_framesWritten, frame);
  m_framesWritten += 1;
  // A write failure in this frame is reported on this call, and every later call is refused.
  return m_sequence->hasError();
}

void FSEQWriter::closeSequence() {
  if (m_isOpen == 0) return;
  m_isOpen = 0;
  // Writing is finished before the file is closed, because the compressed handler seeks back to
  // offset 32 to fill the block index and needs the file open.
  m_sequence->finishWriting();
  m_sequence->closeFile();
  // The name is copied out because m_sequence is deleted below.
  const std::string name = m_sequence->getSeqFilename();
  if (m_framesWritten < m_frameCount) {
    logErrorMessage(1, "FSEQ file (%s) closed after %u of its %u frames\n", name.c_str(),
                    static_cast<unsigned>(m_framesWritten), static_cast<unsigned>(m_frameCount));
  }
  // isComplete reads this flag. It stays 0 when the file is closed short of its frames or after
  // any failed write.
  m_isComplete = m_framesWritten >= m_frameCount && !m_sequence->hasError() ? 1 : 0;
  delete m_sequence;
  m_sequence = nullptr;
}
