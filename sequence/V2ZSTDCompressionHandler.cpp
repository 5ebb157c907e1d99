// Writes frames into zstd blocks as the block plan lays them out; reads a block at a time
// and decompresses it lazily, up to the frame asked for.
#include "V2ZSTDCompressionHandler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "FSEQLog.h"
#include "UncompressedFrameData.h"
#include "V2FSEQFile.h"

namespace {

const size_t kWriteBufferSize = 1048576;
const size_t kFlushThreshold = 921600;

}  // namespace

V2ZSTDCompressionHandler::V2ZSTDCompressionHandler(V2FSEQFile* file) : V2CompressedHandler(file) {
  m_outBuffer.dst = std::malloc(kWriteBufferSize);
  m_outCapacity = m_outBuffer.dst == nullptr ? 0 : kWriteBufferSize;
  m_outBuffer.size = m_outCapacity;
  m_outBuffer.pos = 0;
  logDebugMessage(1, "  Prepared to read/write a ZSTD compress fseq file.\n");
}

V2ZSTDCompressionHandler::~V2ZSTDCompressionHandler() {
  std::free(m_outBuffer.dst);
  std::free(const_cast<void*>(m_inBuffer.src));
  if (m_compressStream != nullptr) ZSTD_freeCStream(m_compressStream);
  if (m_decompressStream != nullptr) ZSTD_freeDStream(m_decompressStream);
}

void V2ZSTDCompressionHandler::readAhead(uint64_t offset, uint64_t length) {
  m_file->readAhead(offset, length);
}

int V2ZSTDCompressionHandler::blockLevel(int level, uint32_t firstFrame, unsigned versionNumber) {
  if (level == -99) level = 2;
  if (level < -25 || level > 25) level = 2;
  if (firstFrame == 0 && versionNumber > 10305) level = -10;
  if (versionNumber <= 10305 && level < 0) level = 0;
  return level;
}

// ---- writing ----

void V2ZSTDCompressionHandler::appendFrame(uint32_t frame, const uint8_t* data) {
  if (m_file->hasError()) return;
  if (m_outBuffer.dst == nullptr) {
    logErrorMessage(1, "ZSTD output buffer could not be allocated\n");
    m_file->setErrorState(nullptr);
    return;
  }
  if (m_compressStream == nullptr) {
    m_compressStream = ZSTD_createCStream();
    if (m_compressStream == nullptr) {
      logErrorMessage(1, "ZSTD_createCStream failed\n");
      m_file->setErrorState(nullptr);
      return;
    }
  }
  if (m_framesDone == 0) {
    m_file->m_frameOffsets.emplace_back(frame, filePosition());
    const int level = blockLevel(m_file->m_compressLevel, frame, ZSTD_versionNumber());
    const size_t r = ZSTD_initCStream(m_compressStream, level);
    if (ZSTD_isError(r)) {
      logErrorMessage(1, "ZSTD_initCStream failed: %s\n", ZSTD_getErrorName(r));
      m_file->setErrorState(nullptr);
      return;
    }
  }
  if (m_file->m_sparseRangeList.empty()) {
    ZSTD_inBuffer input = {data, m_file->getSeqChannelCount(), 0};
    if (!compressBuffer(m_compressStream, &input, &m_outBuffer)) return;
  } else {
    for (const ChannelRange& range : m_file->m_sparseRangeList) {
      ZSTD_inBuffer input = {data + range.first, range.second, 0};
      if (!compressBuffer(m_compressStream, &input, &m_outBuffer)) return;
    }
  }
  if (m_outBuffer.pos > kFlushThreshold) {
    writeBytes(m_outBuffer.dst, m_outBuffer.pos);
    m_outBuffer.pos = 0;
  }
  ++m_framesDone;
  if ((m_curBlock == 0 && m_framesDone == 10) ||
      (m_framesDone >= m_framesInBlock && m_file->m_frameOffsets.size() < m_numBlocks)) {
    endBlock();
    m_framesDone = 0;
    ++m_curBlock;
  }
}

bool V2ZSTDCompressionHandler::endBlock() {
  for (;;) {
    const size_t before = m_outBuffer.pos;
    const size_t r = ZSTD_endStream(m_compressStream, &m_outBuffer);
    if (ZSTD_isError(r)) {
      logErrorMessage(1, "ZSTD_endStream failed: %s\n", ZSTD_getErrorName(r));
      m_file->setErrorState(nullptr);
      return false;
    }
    if (m_outBuffer.pos != 0) writeBytes(m_outBuffer.dst, m_outBuffer.pos);
    const bool progressed = m_outBuffer.pos != before || before != 0;
    m_outBuffer.pos = 0;
    if (r == 0) return true;
    if (!progressed) {
      logErrorMessage(1, "ZSTD_endStream made no progress\n");
      m_file->setErrorState(nullptr);
      return false;
    }
  }
}

void V2ZSTDCompressionHandler::finishWriting() {
  if (m_framesDone != 0 && m_compressStream != nullptr) {
    endBlock();
    logDebugMessage(1, "  Finalized last block of data.  Frames in block: %d.\n",
                    static_cast<int>(m_framesDone));
    m_outBuffer.pos = 0;
    m_framesDone = 0;
    ++m_curBlock;
  }
  V2CompressedHandler::finishWriting();
}

// ---- reading ----

bool V2ZSTDCompressionHandler::reserveOut(uint64_t size) {
  if (size <= m_outCapacity) return true;
  if (size > SIZE_MAX) return false;
  void* grown = std::realloc(m_outBuffer.dst, static_cast<size_t>(size));
  if (grown == nullptr) return false;
  m_outBuffer.dst = grown;
  m_outCapacity = static_cast<size_t>(size);
  return true;
}

bool V2ZSTDCompressionHandler::loadBlock(uint32_t block, uint32_t frame) {
  const std::vector<std::pair<uint32_t, uint64_t>>& offsets = m_file->m_frameOffsets;
  const uint64_t channels = m_file->getSeqChannelCount();
  m_curBlock = block;
  m_framesDone = 0;
  m_framesInBlock = 0;
  m_blockFailed = false;
  m_inBuffer.size = 0;
  m_inBuffer.pos = 0;
  m_outBuffer.size = 0;
  m_outBuffer.pos = 0;

  if (m_decompressStream == nullptr) {
    m_decompressStream = ZSTD_createDStream();
    if (m_decompressStream == nullptr) {
      logDebugMessage(1, " getFrame ZSTD_createDStream failed.\n");
      forgetBlock();
      return false;
    }
  }
  const size_t init = ZSTD_initDStream(m_decompressStream);
  if (ZSTD_isError(init)) {
    logErrorMessage(1, "ZSTD_initDStream failed: %s\n", ZSTD_getErrorName(init));
    forgetBlock();
    return false;
  }

  // Frames held: up to the next block's first frame, never past the frame count, and none
  // when the index entries are out of order.
  const uint64_t first = offsets[block].first;
  const uint64_t end = std::min<uint64_t>(offsets[block + 1].first, m_file->getSeqNumPeriods());
  m_framesInBlock = end > first ? static_cast<uint32_t>(end - first) : 0;

  // Stored length: the distance to the next block, inside the file, and no more than zstd
  // can need for the block's raw size.
  const uint64_t offset = offsets[block].second;
  const uint64_t next = offsets[block + 1].second;
  const uint64_t fileLength = m_file->getSeqFileLength();
  uint64_t length = next > offset ? next - offset : 0;
  length = offset >= fileLength ? 0 : std::min(length, fileLength - offset);
  const uint64_t raw = channels * m_framesInBlock;
  const size_t bound = raw < (uint64_t{1} << 40) ? ZSTD_compressBound(static_cast<size_t>(raw)) : 0;
  if (bound != 0 && !ZSTD_isError(bound)) length = std::min<uint64_t>(length, bound);

  if (m_framesInBlock == 0) return true;  // nothing to read; its frames fail when asked for

  if (seekTo(offset, 0) != 0) {
    logErrorMessage(1, "Failed to seek to block %d for frame %d\n", static_cast<int>(block),
                    static_cast<int>(frame));
    forgetBlock();
    return false;
  }
  if (length > m_inCapacity) {
    void* grown = length <= SIZE_MAX
                      ? std::realloc(const_cast<void*>(m_inBuffer.src), static_cast<size_t>(length))
                      : nullptr;
    if (grown == nullptr) {
      logDebugMessage(1, " getFrame m_inBuffer.src malloc failed.\n");
      forgetBlock();
      return false;
    }
    m_inBuffer.src = grown;
    m_inCapacity = static_cast<size_t>(length);
  }
  const uint64_t got = length == 0 ? 0 : readBytes(const_cast<void*>(m_inBuffer.src), length);
  if (got != length) {
    logErrorMessage(
        1, "Failed to read channel data for frame %d!   Needed to read %llu but read %d\n",
        static_cast<int>(frame), static_cast<unsigned long long>(length), static_cast<int>(got));
  }
  m_inBuffer.size = static_cast<size_t>(got);
  if (block + 2 < offsets.size()) {
    const uint64_t a = offsets[block + 1].second;
    const uint64_t b = offsets[block + 2].second;
    readAhead(filePosition(), b > a ? b - a : 0);
  }
  return true;
}

bool V2ZSTDCompressionHandler::decodeUpTo(uint32_t index, uint32_t frame) {
  const uint64_t channels = m_file->getSeqChannelCount();
  const uint64_t need = (uint64_t{index} + 1) * channels;
  const uint64_t whole = channels * m_framesInBlock;
  // The buffer grows with what the block really yields, doubling up to the whole block, so
  // that a sequential pass reallocates rarely and a header that claims huge frames costs no
  // more memory than its compressed data decodes to.
  while (m_outBuffer.pos < need) {
    const uint64_t step = std::max<uint64_t>(m_outCapacity, 1 << 20);
    const uint64_t limit = std::min(need, uint64_t{m_outBuffer.pos} + step);
    const uint64_t grown = std::max(limit, std::min(whole, uint64_t{m_outCapacity} * 2));
    if (!reserveOut(grown) && !reserveOut(limit)) {
      logDebugMessage(1, " getFrame m_outBuffer.dst malloc failed.\n");
      forgetBlock();
      return false;
    }
    m_outBuffer.size = static_cast<size_t>(limit);
    const size_t inBefore = m_inBuffer.pos;
    const size_t outBefore = m_outBuffer.pos;
    const size_t r = ZSTD_decompressStream(m_decompressStream, &m_outBuffer, &m_inBuffer);
    if (ZSTD_isError(r)) {
      logErrorMessage(1, "ZSTD decompression of block %d failed at frame %d: %s\n",
                      static_cast<int>(m_curBlock), static_cast<int>(frame), ZSTD_getErrorName(r));
      m_blockFailed = true;
      break;
    }
    // A block is one zstd frame; one that ends early leaves the rest of the frames undecoded.
    if (r == 0 && m_inBuffer.pos >= m_inBuffer.size) break;
    if (m_inBuffer.pos == inBefore && m_outBuffer.pos == outBefore) break;
  }
  m_framesDone = static_cast<uint32_t>(m_outBuffer.pos / channels);
  if (index >= m_framesDone) {
    if (!m_blockFailed) {
      logErrorMessage(1, "Block %d ends before frame %d could be decompressed\n",
                      static_cast<int>(m_curBlock), static_cast<int>(frame));
    }
    m_blockFailed = true;
    return false;
  }
  return true;
}

// A frame whose bytes cannot be had: it holds none and copies nothing.
FSEQFile::FrameData* V2ZSTDCompressionHandler::failedFrame(uint32_t frame) {
  UncompressedFrameData* data = new UncompressedFrameData(frame, 0, m_file->m_readRanges);
  data->markIncomplete();
  return data;
}

FSEQFile::FrameData* V2ZSTDCompressionHandler::getFrame(uint32_t frame) {
  const std::vector<std::pair<uint32_t, uint64_t>>& offsets = m_file->m_frameOffsets;
  if (offsets.size() < 2) {
    logDebugMessage(1, " getFrame m_frameOffsets size <= 1.\n");
    return failedFrame(frame);
  }
  const size_t lastBlock = offsets.size() - 2;
  const bool held = m_curBlock <= lastBlock && offsets[m_curBlock].first <= frame &&
                    frame < offsets[m_curBlock + 1].first;
  if (!held) {
    uint32_t block = 0;
    while (frame >= offsets[block + 1].first) {
      if (block == lastBlock) {
        logDebugMessage(1, " getFrame m_curBlock + 1 > m_frameOffsets size.\n");
        break;
      }
      ++block;
    }
    if (!loadBlock(block, frame)) return failedFrame(frame);
  }
  if (frame < offsets[m_curBlock].first) {
    logErrorMessage(1, "Frame index calculated as a negative number. Aborting frame %d load.\n",
                    static_cast<int>(frame));
    return failedFrame(frame);
  }
  const uint32_t index = frame - offsets[m_curBlock].first;
  if (index >= m_framesInBlock) {
    // Past the frames the block can hold: nothing is decoded beyond its buffer.
    logDebugMessage(1,
                    " getFrame m_outBuffer.size increased but memory not reallocated.  Block: %u "
                    "Frame: %u FramesInBlock: %u\n",
                    static_cast<unsigned>(m_curBlock), static_cast<unsigned>(index),
                    static_cast<unsigned>(m_framesInBlock));
    return failedFrame(frame);
  }
  const uint32_t channels = m_file->getSeqChannelCount();
  if (channels != 0 && index >= m_framesDone) {
    if (m_blockFailed || !decodeUpTo(index, frame)) return failedFrame(frame);
  }
  // Made only now that the frame's bytes are decoded, as the caller will copy them.
  UncompressedFrameData* data =
      new UncompressedFrameData(frame, m_file->m_frameDataSize, m_file->m_readRanges);
  if (data->m_bytes == nullptr) {
    logErrorMessage(1, "Failed to allocate %u bytes for frame %d\n",
                    static_cast<unsigned>(m_file->m_frameDataSize), static_cast<int>(frame));
    return data;
  }
  if (channels == 0) return data;
  const uint8_t* begin = static_cast<const uint8_t*>(m_outBuffer.dst) + uint64_t{index} * channels;
  if (!m_file->m_sparseRangeList.empty()) {
    std::memcpy(data->m_bytes, begin, std::min(channels, data->m_byteCount));
  } else {
    uint32_t pos = 0;
    for (const ChannelRange& range : data->m_copyRanges) {
      if (range.first >= channels) continue;
      std::memcpy(data->m_bytes + pos, begin + range.first, range.second);
      pos += range.second;
    }
  }
  return data;
}
