// Plans how many index slots a compressed file reserves and fills them when writing ends.
#include "V2CompressedHandler.h"

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "V2FSEQFile.h"

// A file read from disk already has its blocks. m_frameOffsets ends with an end entry, so the
// block count is one less than its size, and planBlocks then returns that count unchanged.
V2CompressedHandler::V2CompressedHandler(V2FSEQFile* file) : V2Handler(file) {
  if (!file->m_frameOffsets.empty()) {
    m_numBlocks = static_cast<uint32_t>(file->m_frameOffsets.size() - 1);
  }
}

V2CompressedHandler::~V2CompressedHandler() = default;

uint32_t V2CompressedHandler::planBlocks(int maxBlocks) {
  // A plan once made or read is kept, so later calls, such as the one in logFileInformation,
  // return the same slot count.
  if (m_numBlocks != 0) return m_numBlocks;
  const uint32_t maxB = maxBlocks < 1 ? 1u : static_cast<uint32_t>(maxBlocks);
  const uint32_t frames = m_file->getSeqNumPeriods();
  // 64-bit product: the same plan as 32 bits below 2^32, no wrapped plan above.
  const uint64_t raw = uint64_t{m_file->getSeqChannelCount()} * frames;
  // Blocks aim at about 64 KiB of channel data. For 512 channels by 1000 frames (512000 bytes),
  // that is 7 blocks of 142 frames; then 1000 / 142 + 1 = 8 slots, plus 2 spare below 255, gives
  // 10.
  uint64_t blocks = raw / 65536;
  if (blocks > maxB) {
    blocks = maxB;
  } else if (blocks < 1) {
    blocks = 1;
  }
  m_framesInBlock = static_cast<uint32_t>(frames / blocks);
  // Each block holds at least 10 frames.
  if (m_framesInBlock < 10) m_framesInBlock = 10;
  m_framesDone = 0;
  m_curBlock = 0;
  uint32_t need = frames / m_framesInBlock + 1;
  // Frames per block grow one at a time until the slots needed fit the limit.
  while (need > maxB) {
    m_framesInBlock += 1;
    need = frames / m_framesInBlock + 1;
  }
  // Up to two spare slots are reserved while the limit leaves room for them.
  if (need < maxB - 1) {
    need += 2;
  } else if (need < maxB) {
    need += 1;
  }
  m_numBlocks = need;
  m_curBlock = 0;
  return need;
}

bool V2CompressedHandler::blockFits(size_t block, uint64_t length) {
  if (length <= 0xFFFFFFFFu) return true;
  logErrorMessage(1,
                  "Error writing FSEQ file (%s), block %d of %llu bytes is longer than its index "
                  "entry can hold\n",
                  m_file->getSeqFilename().c_str(), static_cast<int>(block),
                  static_cast<unsigned long long>(length));
  m_file->setErrorState(nullptr);
  return false;
}

void V2CompressedHandler::finishWriting() {
  std::vector<std::pair<uint32_t, uint64_t>>& offsets = m_file->m_frameOffsets;
  // The end of the last frame written, which is where the last block stops.
  const uint64_t lastFrame = filePosition();
  // The block index starts at offset 32, right after the fixed header, in the slots
  // writeFileHeader left zeroed.
  seekTo(32, 0);
  if (offsets.empty()) {
    logErrorMessage(1, "Error writing fseq file.  No compressed blocks created.\n");
    // The file's own offset: the handler's copy was taken before the header was written.
    offsets.emplace_back(0, m_file->getSeqChanDataOffset());
  }
  const size_t n = offsets.size();
  // A temporary end entry makes each block's length equal to the next start minus its own. It is
  // removed again on both ways out.
  offsets.emplace_back(99999999, lastFrame);
  // Only the blocks written get entries. Reserved slots past them keep their zeros, and the
  // reading constructor skips entries of length 0.
  std::vector<uint8_t> index(8 * n, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t length = offsets[i + 1].second - offsets[i].second;
    if (!blockFits(i, length)) {
      offsets.pop_back();
      return;
    }
    writeUInt32LE(&index[8 * i], offsets[i].first);
    writeUInt32LE(&index[8 * i + 4], static_cast<uint32_t>(length));
  }
  writeBytes(index.data(), index.size());
  offsets.pop_back();
  // Returns to the end of the frames, where V2Handler::finishWriting continues.
  seekTo(lastFrame, 0);
  V2Handler::finishWriting();
}
