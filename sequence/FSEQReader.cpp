// Opens a source through the factory, selects all its channels and copies frame after frame.
#include "FSEQReader.h"

#include <cstdlib>
#include <limits>

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "V2FSEQFile.h"

FSEQReader::FSEQReader()
    : m_sequence(nullptr),
      m_frameCount(0),
      m_nextFrame(0),
      m_framesLeft(0),
      m_channelCount(0),
      m_isVersion2(0),
      m_stepTime(0),
      m_isOpen(0),
      m_frameBuffer(nullptr) {}

FSEQReader::~FSEQReader() { closeSequence(); }

bool FSEQReader::openSequence(const char* path) {
  closeSequence();
  m_sequence = FSEQFile::openForReading(path);
  if (m_sequence == nullptr) return true;
  m_isOpen = 1;

  const V2FSEQFile* v2 = dynamic_cast<const V2FSEQFile*>(m_sequence);
  if (v2 != nullptr && v2->m_compressionType == ZlibCompression) {
    logErrorMessage(1, "Error opening FSEQ file (%s), zlib compressed frames cannot be read\n",
                    path);
    closeSequence();
    return true;
  }

  m_frameCount = m_sequence->getSeqNumPeriods();
  m_nextFrame = 0;
  m_framesLeft = m_sequence->getSeqNumPeriods();
  // The frame holds every channel that a stored frame addresses: a sparse source's ranges
  // land at their own channels.
  m_channelCount = m_sequence->highestChannel();
  m_isVersion2 = m_sequence->isVersion2();
  m_stepTime = m_sequence->getSeqStepTime();

  const uint64_t bufferSize = roundTo4(uint64_t{m_channelCount});
  if (bufferSize > std::numeric_limits<uint32_t>::max()) {
    logErrorMessage(1, "Error opening FSEQ file (%s), frames of %u channels are too wide\n", path,
                    static_cast<unsigned>(m_channelCount));
    closeSequence();
    return true;
  }
  m_frameBuffer = static_cast<uint8_t*>(std::calloc(bufferSize == 0 ? 1 : bufferSize, 1));
  if (m_frameBuffer == nullptr) {
    logErrorMessage(1, "Error opening FSEQ file (%s), no memory for a frame of %u channels\n", path,
                    static_cast<unsigned>(m_channelCount));
    closeSequence();
    return true;
  }
  m_channelRanges.emplace_back(0, m_channelCount);
  m_sequence->selectReadRanges(m_channelRanges, 0);
  return false;
}

bool FSEQReader::readNextFrame() {
  if (m_isOpen == 0 || m_framesLeft == 0) return false;
  FSEQFile::FrameData* frame = m_sequence->getFrame(m_nextFrame);
  const bool copied = frame != nullptr && frame->copyChannels(m_frameBuffer, m_channelCount);
  delete frame;
  m_nextFrame += 1;
  m_framesLeft -= 1;
  return copied;
}

void FSEQReader::closeSequence() {
  if (m_isOpen == 0) return;
  m_isOpen = 0;
  delete m_sequence;
  m_sequence = nullptr;
  std::free(m_frameBuffer);
  m_frameBuffer = nullptr;
  m_channelRanges.clear();
}
