// Opens a source through the factory, selects all its channels and copies frame after frame.
#include "FSEQReader.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

#include "FSEQBytes.h"
#include "FSEQLog.h"

namespace {

// The frame buffer has the width that the header declares, which a file may claim far beyond
// what it holds: it is made of zero pages, which cost nothing until written. From this size
// on they are mapped straight from the system, since an instrumented heap (the sanitizers')
// writes bookkeeping over the whole of a large block when it is allocated and freed.
const uint64_t kMappedBufferBytes = uint64_t{64} << 20;

uint8_t* allocateFrameBuffer(uint64_t bytes) {
  if (bytes < kMappedBufferBytes) return static_cast<uint8_t*>(std::calloc(bytes, 1));
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void freeFrameBuffer(uint8_t* buffer, uint64_t bytes) {
  if (buffer == nullptr) return;
  if (bytes < kMappedBufferBytes) {
    std::free(buffer);
  } else {
    ::munmap(buffer, bytes);
  }
}

}  // namespace

FSEQReader::FSEQReader()
    : m_sequence(nullptr),
      m_frameCount(0),
      m_nextFrame(0),
      m_framesLeft(0),
      m_channelCount(0),
      m_isVersion2(0),
      m_stepTime(0),
      m_isOpen(0),
      m_frameBuffer(nullptr),
      m_frameBufferBytes(0) {}

FSEQReader::~FSEQReader() { closeSequence(); }

bool FSEQReader::openSequence(const char* path) {
  closeSequence();
  m_sequence = FSEQFile::openForReading(path);
  if (m_sequence == nullptr) return true;
  m_isOpen = 1;

  if (m_sequence->compressionType() == ZlibCompression) {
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
  if ((m_channelCount == 0 || m_sequence->getSeqChannelCount() == 0) && m_frameCount != 0) {
    // Frames that store no bytes (also when a sparse range of no channels makes them look
    // wide): a copy would loop over nothing as often as the header says.
    logErrorMessage(1, "Error opening FSEQ file (%s), %u frames of no channels\n", path,
                    static_cast<unsigned>(m_frameCount));
    closeSequence();
    return true;
  }

  const uint64_t bufferSize = roundTo4(uint64_t{m_channelCount});
  if (bufferSize > std::numeric_limits<uint32_t>::max()) {
    logErrorMessage(1, "Error opening FSEQ file (%s), frames of %u channels are too wide\n", path,
                    static_cast<unsigned>(m_channelCount));
    closeSequence();
    return true;
  }
  m_frameBufferBytes = bufferSize == 0 ? 1 : bufferSize;
  m_frameBuffer = allocateFrameBuffer(m_frameBufferBytes);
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
  const bool copied = m_sequence->copyFrameTo(m_nextFrame, m_frameBuffer, m_channelCount);
  m_nextFrame += 1;
  m_framesLeft -= 1;
  return copied;
}

void FSEQReader::closeSequence() {
  if (m_isOpen == 0) return;
  m_isOpen = 0;
  delete m_sequence;
  m_sequence = nullptr;
  freeFrameBuffer(m_frameBuffer, m_frameBufferBytes);
  m_frameBuffer = nullptr;
  m_frameBufferBytes = 0;
  m_channelRanges.clear();
}
