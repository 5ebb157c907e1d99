// Writes frames into zstd blocks as the block plan lays them out; reads a block at a time
// and decompresses it lazily, up to the frame asked for.
#define ZSTD_STATIC_LINKING_ONLY  // buffer-less decoding, ZSTD_WINDOWLOG_LIMIT_DEFAULT
#include "V2ZSTDCompressionHandler.h"

#include <zstd_errors.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "FSEQLog.h"
#include "UncompressedFrameData.h"
#include "V2FSEQFile.h"

namespace {

const size_t kWriteBufferSize = 1048576;
const uint64_t kUnknownEnd = UINT64_MAX;  // a zstd frame of no stated size
const size_t kFlushThreshold = 921600;

static_assert(V2ZSTDCompressionHandler::kWindowLogMax == ZSTD_WINDOWLOG_LIMIT_DEFAULT,
              "the window limit is libzstd's default one");

}  // namespace

V2ZSTDCompressionHandler::V2ZSTDCompressionHandler(V2FSEQFile* file) : V2CompressedHandler(file) {
  m_outBuffer.dst = std::calloc(kWriteBufferSize, 1);  // zeros: see reserveOut
  m_outCapacity = m_outBuffer.dst == nullptr ? 0 : kWriteBufferSize;
  m_outBuffer.size = m_outCapacity;
  m_outBuffer.pos = 0;
  logDebugMessage(1, "  Prepared to read/write a ZSTD compress fseq file.\n");
}

V2ZSTDCompressionHandler::~V2ZSTDCompressionHandler() { release(); }

void V2ZSTDCompressionHandler::release() {
  std::free(m_outBuffer.dst);
  m_outBuffer = {nullptr, 0, 0};
  m_outCapacity = 0;
  std::free(const_cast<void*>(m_inBuffer.src));
  m_inBuffer = {nullptr, 0, 0};
  m_inCapacity = 0;
  ZSTD_freeCStream(m_compressStream);  // both accept null
  m_compressStream = nullptr;
  ZSTD_freeDStream(m_decompressStream);
  m_decompressStream = nullptr;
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
    blockFits(m_curBlock, filePosition() - m_file->m_frameOffsets.back().second);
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
  // The decoder of zstd's legacy formats, which damaged data can reach, may count bytes as
  // decoded that it never wrote: they read as zeros or as this file's own earlier frames, never
  // as what the heap held before.
  std::memset(static_cast<uint8_t*>(grown) + m_outCapacity, 0,
              static_cast<size_t>(size) - m_outCapacity);
  m_outBuffer.dst = grown;
  m_outCapacity = static_cast<size_t>(size);
  m_outBuffer.size = m_outCapacity;
  return true;
}

bool V2ZSTDCompressionHandler::loadBlock(uint32_t block, uint32_t frame, bool mayGoDirect) {
  const std::vector<std::pair<uint32_t, uint64_t>>& offsets = m_file->m_frameOffsets;
  const uint64_t channels = m_file->getSeqChannelCount();
  m_curBlock = block;
  m_framesDone = 0;
  m_framesInBlock = 0;
  m_windowFirst = 0;
  m_windowFrames = 0;
  m_blockFailed = false;
  m_inBuffer.size = 0;
  m_inBuffer.pos = 0;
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
  // zstd holds as much history as a frame's header names: up to the limit, with the decoded
  // frames beside it. A block whose frames need more is refused. Set at every load, so that a
  // stream whose limit could not be set never decodes.
  const size_t limit =
      ZSTD_DCtx_setParameter(m_decompressStream, ZSTD_d_windowLogMax, kWindowLogMax);
  if (ZSTD_isError(limit)) {
    logErrorMessage(1, "ZSTD window limit could not be set: %s\n", ZSTD_getErrorName(limit));
    forgetBlock();
    return false;
  }

  // Frames held: up to the next block's first frame, never past the frame count, and none
  // when the index entries are out of order.
  const uint64_t first = offsets[block].first;
  const uint64_t end = std::min<uint64_t>(offsets[block + 1].first, m_file->getSeqNumPeriods());
  m_framesInBlock = end > first ? static_cast<uint32_t>(end - first) : 0;
  if (channels != 0) {
    const uint64_t fit = std::max<uint64_t>(1, kDecodeWindowBytes / channels);
    m_windowFrames = static_cast<uint32_t>(std::min<uint64_t>(fit, m_framesInBlock));
  }
  // A block whose frames all fit the window is decoded straight into it, zstd block by zstd
  // block: zstd then keeps none of the decoded bytes itself. The window is made whole at once,
  // as zstd refers back into it, with room for the one zstd block that may run past the last
  // frame.
  const uint64_t span = uint64_t{m_framesInBlock} * channels;
  m_direct = mayGoDirect && span != 0 && span <= kDecodeWindowBytes;
  m_zstdFrameOpen = false;
  if (m_direct) {
    if (!reserveOut(span + ZSTD_BLOCKSIZE_MAX)) {
      logDebugMessage(1, " getFrame m_outBuffer.dst malloc failed.\n");
      forgetBlock();
      return false;
    }
    m_outBuffer.size = static_cast<size_t>(span + ZSTD_BLOCKSIZE_MAX);
  }

  // Stored bytes: up to the next block, the last block as long as its index entry says, and
  // all inside the file. Nothing else bounds them: a stream flushed after every frame is
  // longer than zstd's bound for its raw size.
  const uint64_t offset = offsets[block].second;
  const bool last = block + 2 >= offsets.size();
  const uint64_t storedEnd = last ? m_file->m_lastBlockEnd : offsets[block + 1].second;
  const uint64_t fileLength = m_file->getSeqFileLength();
  m_blockNext = std::min(offset, fileLength);
  m_blockEnd = std::max(m_blockNext, std::min(storedEnd, fileLength));
  m_zstdFrameStart = m_blockNext;

  if (m_framesInBlock == 0) return true;  // nothing to read; its frames fail when asked for
  if (!readChunk(frame)) {
    forgetBlock();
    return false;
  }
  if (!last) {
    const uint64_t a = offsets[block + 1].second;
    const uint64_t b = offsets[block + 2].second;
    readAhead(filePosition(), b > a ? b - a : 0);
  }
  return true;
}

bool V2ZSTDCompressionHandler::readChunk(uint32_t frame) {
  // The bytes not consumed yet move to the front and stay: a zstd block that the direct road
  // decodes may lie across two chunks.
  const size_t kept = m_inBuffer.size - m_inBuffer.pos;
  if (kept != 0) {
    uint8_t* in = static_cast<uint8_t*>(const_cast<void*>(m_inBuffer.src));
    std::memmove(in, in + m_inBuffer.pos, kept);
  }
  m_inBuffer.size = kept;
  m_inBuffer.pos = 0;
  const uint64_t length = std::min<uint64_t>(m_blockEnd - m_blockNext, kReadChunkBytes);
  if (length == 0) return true;
  if (kept + length > m_inCapacity) {
    const size_t grownSize = kept + static_cast<size_t>(length);
    void* grown = std::realloc(const_cast<void*>(m_inBuffer.src), grownSize);
    if (grown == nullptr) {
      logDebugMessage(1, " getFrame m_inBuffer.src malloc failed.\n");
      return false;
    }
    m_inBuffer.src = grown;
    m_inCapacity = grownSize;
  }
  if (seekTo(m_blockNext, 0) != 0) {
    logErrorMessage(1, "Failed to seek to block %d for frame %d\n", static_cast<int>(m_curBlock),
                    static_cast<int>(frame));
    return false;
  }
  const uint64_t got =
      readBytes(static_cast<uint8_t*>(const_cast<void*>(m_inBuffer.src)) + kept, length);
  if (got != length) {
    logErrorMessage(
        1, "Failed to read channel data for frame %d!   Needed to read %llu but read %d\n",
        static_cast<int>(frame), static_cast<unsigned long long>(length), static_cast<int>(got));
    m_blockEnd = m_blockNext + got;  // decode what came, then the block ends
  }
  m_blockNext += got;
  m_inBuffer.size = kept + static_cast<size_t>(got);
  return true;
}

V2ZSTDCompressionHandler::Input V2ZSTDCompressionHandler::holdInput(size_t count, uint32_t frame) {
  while (m_inBuffer.size - m_inBuffer.pos < count) {
    if (m_blockNext >= m_blockEnd) return Input::Ended;
    if (!readChunk(frame)) return Input::Failed;
  }
  return Input::Held;
}

uint64_t V2ZSTDCompressionHandler::inputOffset() const {
  return m_blockNext - m_inBuffer.size + m_inBuffer.pos;
}

bool V2ZSTDCompressionHandler::blockEnded(uint32_t frame) {
  if (!m_blockFailed) {
    logErrorMessage(1, "Block %d ends before frame %d could be decompressed\n",
                    static_cast<int>(m_curBlock), static_cast<int>(frame));
  }
  m_blockFailed = true;
  return false;
}

bool V2ZSTDCompressionHandler::stopDirect(Input input, uint32_t frame) {
  m_framesDone = static_cast<uint32_t>(m_outBuffer.pos / m_file->getSeqChannelCount());
  if (input == Input::Failed) {
    forgetBlock();
    return false;
  }
  return blockEnded(frame);
}

bool V2ZSTDCompressionHandler::rawContent() {
  const ZSTD_nextInputType_e next = ZSTD_nextInputType(m_decompressStream);
  return m_rawBlock && (next == ZSTDnit_block || next == ZSTDnit_lastBlock);
}

size_t V2ZSTDCompressionHandler::directStep(size_t step) {
  const uint8_t* in = static_cast<const uint8_t*>(m_inBuffer.src) + m_inBuffer.pos;
  // A zstd block header names the block's type in bits 1-2; type 0 is raw.
  if (ZSTD_nextInputType(m_decompressStream) == ZSTDnit_blockHeader) {
    m_rawBlock = ((in[0] >> 1) & 3) == 0;
  }
  // Never more room than the streaming road's buffer is sure to have: so a block that it
  // cannot take fails here too, and goes to it.
  const uint64_t room = m_outBuffer.size - m_outBuffer.pos;
  const uint64_t limit = m_zstdFrameEnd != kUnknownEnd
                             ? m_zstdFrameEnd - std::min(m_zstdFrameEnd, m_outBuffer.pos)
                             : m_zstdBlockMax;
  const size_t r = ZSTD_decompressContinue(m_decompressStream,
                                           static_cast<uint8_t*>(m_outBuffer.dst) + m_outBuffer.pos,
                                           static_cast<size_t>(std::min(room, limit)), in, step);
  if (!ZSTD_isError(r)) {
    m_inBuffer.pos += step;
    m_outBuffer.pos += r;
  }
  return r;
}

bool V2ZSTDCompressionHandler::decodeDirect(uint32_t index, uint32_t frame) {
  const uint64_t want = (uint64_t{index} + 1) * m_file->getSeqChannelCount();
  auto in = [this] { return static_cast<const uint8_t*>(m_inBuffer.src) + m_inBuffer.pos; };
  auto held = [this] { return m_inBuffer.size - m_inBuffer.pos; };
  while (m_outBuffer.pos < want) {
    if (!m_zstdFrameOpen) {
      // A zstd frame starts. One whose header this road does not take (an older format of
      // zstd's, damage, a window past the limit) sends the block to the streaming road, which
      // reads it or refuses it as it always has.
      m_zstdFrameStart = inputOffset();
      ZSTD_frameHeader header;
      size_t r = ZSTD_getFrameHeader(&header, in(), held());
      while (!ZSTD_isError(r) && r != 0) {
        const Input input = holdInput(r, frame);
        if (input != Input::Held) return stopDirect(input, frame);
        r = ZSTD_getFrameHeader(&header, in(), held());
      }
      if (ZSTD_isError(r) || ZSTD_isError(ZSTD_decompressBegin(m_decompressStream)) ||
          (header.frameType != ZSTD_skippableFrame && header.windowSize > 1ull << kWindowLogMax)) {
        return streamBlock(index, frame);
      }
      // The streaming road's buffer holds the whole zstd frame when its size is known and
      // small enough, else a ring with room for a zstd block at least.
      bool whole = false;
      if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN) {
        const size_t buffer =
            ZSTD_decodingBufferSize_min(header.windowSize, header.frameContentSize);
        whole = !ZSTD_isError(buffer) && buffer >= header.frameContentSize;
      }
      m_zstdFrameEnd = whole ? m_outBuffer.pos + header.frameContentSize : kUnknownEnd;
      m_zstdBlockMax = header.blockSizeMax;
      m_zstdFrameOpen = true;
    }
    const size_t step = ZSTD_nextSrcSizeToDecompress(m_decompressStream);
    if (step == 0) {  // the zstd frame is complete; another may follow in the block
      m_zstdFrameOpen = false;
      continue;
    }
    const Input input = holdInput(step, frame);
    size_t take = step;
    if (input == Input::Ended && held() != 0 && rawContent()) {
      take = held();  // a raw zstd block is handed out as far as its bytes go, as zstd does
    } else if (input != Input::Held) {
      return stopDirect(input, frame);
    }
    if (ZSTD_isError(directStep(take))) return streamBlock(index, frame);
  }
  // A frame that ends just where a zstd block ends: zstd's streaming decoder goes on while the
  // input holds the steps that follow, up to and with the next zstd block that yields bytes,
  // and their errors fail this frame. The same here, so that damage is found where it always
  // was.
  while (m_outBuffer.pos == want && m_zstdFrameOpen) {
    const size_t step = ZSTD_nextSrcSizeToDecompress(m_decompressStream);
    if (step == 0) {
      m_zstdFrameOpen = false;
      break;
    }
    size_t take = step;
    if (held() < step) {
      if (held() == 0 || !rawContent()) break;
      take = held();
    }
    if (ZSTD_isError(directStep(take))) return streamBlock(index, frame);
  }
  // Input used up inside a zstd frame: the streaming road's decoder, which then holds the
  // bytes decoded past this frame, is not called again, and they are lost; so here.
  if (m_zstdFrameOpen && held() == 0 && m_blockNext >= m_blockEnd &&
      ZSTD_nextSrcSizeToDecompress(m_decompressStream) != 0) {
    m_outBuffer.pos = want;
  }
  m_framesDone = index + 1;
  return true;
}

bool V2ZSTDCompressionHandler::streamBlock(uint32_t index, uint32_t frame) {
  // The frames already had are decoded again first, then those asked for now, as the
  // streaming road would have taken them.
  const uint32_t done = m_framesDone;
  if (!loadBlock(m_curBlock, frame, false)) return false;
  const bool decoded = (done == 0 || decodeUpTo(done - 1, frame)) && decodeUpTo(index, frame);
  m_framesDone = std::max(m_framesDone, done);  // their bytes stay right in the window
  return decoded;
}

bool V2ZSTDCompressionHandler::decodeUpTo(uint32_t index, uint32_t frame) {
  const uint64_t channels = m_file->getSeqChannelCount();
  // Frame i of the block lives in slot i % m_windowFrames. Each pass decodes the frames of
  // one run of slots in order; the frames held in those slots leave the window first.
  while (m_framesDone <= index) {
    const uint32_t first = m_framesDone;
    const uint32_t slot = first % m_windowFrames;
    const uint64_t runEnd =
        std::min<uint64_t>(uint64_t{first} + (m_windowFrames - slot), uint64_t{index} + 1);
    if (runEnd - m_windowFirst > m_windowFrames) {
      m_windowFirst = static_cast<uint32_t>(runEnd - m_windowFrames);
    }
    const uint64_t begin = uint64_t{slot} * channels;
    const uint64_t want = (runEnd - first) * channels;
    uint64_t done = 0;
    bool ended = false;
    while (done < want && !ended) {
      // The buffer grows only when the frame being decoded does not fit, by doubling (so that
      // a block of small frames is not copied over once a frame), never past the window and
      // never to what the header claims: at most twice what the block really yielded.
      if (begin + done >= m_outCapacity) {
        const uint64_t step = std::max<uint64_t>(uint64_t{m_outCapacity} * 2, 1 << 20);
        const uint64_t window = uint64_t{m_windowFrames} * channels;
        if (!reserveOut(std::min(step, window))) {
          logDebugMessage(1, " getFrame m_outBuffer.dst malloc failed.\n");
          forgetBlock();
          return false;
        }
      }
      if (m_inBuffer.pos >= m_inBuffer.size) {
        if (!readChunk(frame)) {
          forgetBlock();
          return false;
        }
        if (m_inBuffer.size == 0) break;  // the block's bytes are used up
      }
      ZSTD_outBuffer out = {
          static_cast<uint8_t*>(m_outBuffer.dst) + begin,
          static_cast<size_t>(std::min<uint64_t>(m_outCapacity, begin + want) - begin),
          static_cast<size_t>(done)};
      const size_t inBefore = m_inBuffer.pos;
      const size_t r = ZSTD_decompressStream(m_decompressStream, &out, &m_inBuffer);
      const bool progressed = m_inBuffer.pos != inBefore || out.pos != done;
      done = out.pos;
      if (ZSTD_isError(r)) {
        logDecodeError(r, frame);
        m_blockFailed = true;
        ended = true;
      }
      // A zstd frame ended: the next one, if any, starts at the input's position.
      if (r == 0) m_zstdFrameStart = inputOffset();
      // A block may hold several zstd frames: decoding goes on while it holds bytes.
      if (r == 0 && m_inBuffer.pos >= m_inBuffer.size && m_blockNext >= m_blockEnd) ended = true;
      if (!progressed) ended = true;
    }
    m_framesDone = static_cast<uint32_t>(first + done / channels);
    if (done < want) return blockEnded(frame);
  }
  return true;
}

void V2ZSTDCompressionHandler::logDecodeError(size_t error, uint32_t frame) {
  if (ZSTD_getErrorCode(error) == ZSTD_error_frameParameter_windowTooLarge) {
    // The window that the zstd frame's header names, read again from the file.
    uint8_t header[ZSTD_FRAMEHEADERSIZE_MAX];
    const uint64_t length =
        std::min<uint64_t>(sizeof header, m_blockEnd - std::min(m_zstdFrameStart, m_blockEnd));
    ZSTD_frameHeader params;
    if (seekTo(m_zstdFrameStart, 0) == 0 && readBytes(header, length) == length &&
        ZSTD_getFrameHeader(&params, header, static_cast<size_t>(length)) == 0) {
      logErrorMessage(1,
                      "ZSTD block at offset %llu needs a window of %llu bytes; the limit is %llu\n",
                      static_cast<unsigned long long>(m_file->m_frameOffsets[m_curBlock].second),
                      params.windowSize, 1ull << kWindowLogMax);
      return;
    }
  }
  logErrorMessage(1, "ZSTD decompression of block %d failed at frame %d: %s\n",
                  static_cast<int>(m_curBlock), static_cast<int>(frame), ZSTD_getErrorName(error));
}

FSEQFile::FrameData* V2ZSTDCompressionHandler::failedFrame(uint32_t frame) {
  return UncompressedFrameData::incomplete(frame, m_file->m_readRanges);
}

bool V2ZSTDCompressionHandler::decodedFrame(uint32_t frame, uint8_t*& begin) {
  begin = nullptr;
  const std::vector<std::pair<uint32_t, uint64_t>>& offsets = m_file->m_frameOffsets;
  if (offsets.size() < 2) {
    logDebugMessage(1, " getFrame m_frameOffsets size <= 1.\n");
    return false;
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
    if (!loadBlock(block, frame, true)) return false;
  }
  if (frame < offsets[m_curBlock].first) {
    logErrorMessage(1, "Frame index calculated as a negative number. Aborting frame %d load.\n",
                    static_cast<int>(frame));
    return false;
  }
  const uint32_t index = frame - offsets[m_curBlock].first;
  if (index >= m_framesInBlock) {
    // Past the frames the block can hold: nothing is decoded beyond its buffer.
    logDebugMessage(1,
                    " getFrame m_outBuffer.size increased but memory not reallocated.  Block: %u "
                    "Frame: %u FramesInBlock: %u\n",
                    static_cast<unsigned>(m_curBlock), static_cast<unsigned>(index),
                    static_cast<unsigned>(m_framesInBlock));
    return false;
  }
  const uint32_t channels = m_file->getSeqChannelCount();
  if (channels == 0) return true;
  if (index < m_windowFirst) {
    // The frame has left the decode window: decode the block again from its start.
    if (!loadBlock(m_curBlock, frame, true)) return false;
  }
  if (index >= m_framesDone) {
    if (m_blockFailed) return false;
    if (!(m_direct ? decodeDirect(index, frame) : decodeUpTo(index, frame))) return false;
  }
  begin = static_cast<uint8_t*>(m_outBuffer.dst) + uint64_t{index % m_windowFrames} * channels;
  return true;
}

FSEQFile::FrameData* V2ZSTDCompressionHandler::getFrame(uint32_t frame) {
  uint8_t* begin = nullptr;
  if (!decodedFrame(frame, begin)) return failedFrame(frame);
  const uint32_t channels = m_file->getSeqChannelCount();
  const std::vector<ChannelRange>& ranges = m_file->m_readRanges;
  if (begin == nullptr) return new UncompressedFrameData(frame, m_file->m_frameDataSize, ranges);
  const bool sparse = !m_file->m_sparseRangeList.empty();
  const bool whole = m_file->m_frameDataSize == channels &&
                     (sparse || (ranges.size() == 1 && ranges[0] == ChannelRange(0, channels)));
  if (whole && channels >= kDecodeWindowBytes) {
    // A frame as wide as the window is handed over rather than copied, so that a caller
    // holds two such frames, its own and this one, and not three.
    UncompressedFrameData* data = new UncompressedFrameData(frame, begin, channels, ranges);
    m_outBuffer.dst = nullptr;
    m_outBuffer.size = 0;
    m_outCapacity = 0;
    m_windowFirst = m_framesDone;
    return data;
  }
  // Made only now that the frame's bytes are decoded, as the caller will copy them.
  UncompressedFrameData* data = new UncompressedFrameData(frame, m_file->m_frameDataSize, ranges);
  if (data->m_bytes == nullptr) {
    logErrorMessage(1, "Failed to allocate %u bytes for frame %d\n",
                    static_cast<unsigned>(m_file->m_frameDataSize), static_cast<int>(frame));
    return data;
  }
  if (sparse) {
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

bool V2ZSTDCompressionHandler::copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) {
  uint8_t* begin = nullptr;
  if (!decodedFrame(frame, begin)) return false;
  // Straight from the decode window: a stored sparse frame holds its ranges back to back.
  const uint64_t bytes = begin == nullptr ? 0 : m_file->getSeqChannelCount();
  const UncompressedFrameData::Layout layout = m_file->m_sparseRangeList.empty()
                                                   ? UncompressedFrameData::Layout::AtChannel
                                                   : UncompressedFrameData::Layout::Packed;
  return UncompressedFrameData::copyRanges(begin, bytes, m_file->m_readRanges, layout,
                                           UncompressedFrameData::ShortBytes::CopyNothing, dst,
                                           maxChannels);
}
