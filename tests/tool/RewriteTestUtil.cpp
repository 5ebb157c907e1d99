// Sources and hand-made readings of outputs, for the rewrite tests.
#include "RewriteTestUtil.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

#include "FSEQReader.h"
#include "WorkDir.h"

namespace rewritetest {

namespace {
// Each char is cast to uint8_t first so that bytes above 127 do not sign-extend. Callers must keep
// at + 1 inside the string.
uint32_t u16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
// Joins two 16-bit halves with the low half first: bytes 01 02 03 04 give 0x04030201.
uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
}  // namespace

void writeSequence(const std::string& path, int version, CompressionType compression,
                   const std::vector<Bytes>& frames, uint32_t channels, uint32_t stepTime) {
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting(
      path, static_cast<uint32_t>(version), compression, compression == NoCompression ? 0 : 2));
  ASSERT_TRUE(seq) << path;
  // Channel count, frame count and step time are set before writeFileHeader so that the header
  // carries them.
  seq->setSeqChannelCount(channels);
  seq->setSeqNumPeriods(static_cast<uint32_t>(frames.size()));
  seq->setSeqStepTime(stepTime);
  seq->writeFileHeader();
  for (size_t f = 0; f < frames.size(); ++f) {
    // Each frame must be exactly channels bytes, because appendFrame is given only a pointer.
    ASSERT_EQ(frames[f].size(), channels);
    seq->appendFrame(static_cast<uint32_t>(f), frames[f].data());
  }
  seq->finishWriting();
  // The error is checked after finishWriting, so a failure while finishing is caught too.
  ASSERT_FALSE(seq->hasError()) << path;
}

HandRead readByHand(const std::string& path) {
  HandRead r;
  const std::string b = testsupport::readFile(path);
  // The fixed header runs through the 64-bit unique id at bytes 24 to 31.
  if (b.size() < 32) {
    r.error = "shorter than a fixed header";
    return r;
  }
  r.identifier = b.substr(0, 4);
  r.chanDataOffset = u16(b, 4);
  r.minor = static_cast<uint8_t>(b[6]);
  r.major = static_cast<uint8_t>(b[7]);
  r.variableHeaderStart = u16(b, 8);
  r.channels = u32(b, 10);
  r.frames = u32(b, 14);
  r.stepTime = static_cast<uint8_t>(b[18]);
  // The low nibble of byte 20 is the compression type. Its high nibble is the top of the slot
  // count: byte 20 = 0x11 with byte 21 = 0x05 gives compression 1 and 1 * 256 + 5 = 261 slots.
  r.compression = static_cast<uint8_t>(b[20]) & 0x0F;
  r.indexSlots = (static_cast<uint32_t>(static_cast<uint8_t>(b[20])) >> 4) * 256u +
                 static_cast<uint8_t>(b[21]);
  r.sparseRanges = static_cast<uint8_t>(b[22]);
  r.uniqueId = u32(b, 24) | static_cast<uint64_t>(u32(b, 28)) << 32;
  if (r.chanDataOffset > b.size() || r.variableHeaderStart > r.chanDataOffset) {
    r.error = "offsets outside the file";
    return r;
  }
  for (uint32_t i = 0; i < r.indexSlots; ++i) {
    const size_t at = 32 + 8 * size_t{i};
    // Slots of length zero are dropped, so the index lists only blocks that hold data.
    if (u32(b, at + 4) != 0) r.index.emplace_back(u32(b, at), u32(b, at + 4));
  }
  // Each variable header is a length word that counts its own 4 bytes, then a two-byte code, then
  // the data. A length below 4, or one reaching past chanDataOffset, stops the walk.
  for (size_t at = r.variableHeaderStart; at + 4 <= r.chanDataOffset;) {
    const uint32_t length = u16(b, at);
    if (length < 4 || at + length > r.chanDataOffset) break;
    const std::string data = b.substr(at + 4, length - 4);
    r.variableHeaders.emplace_back(b.substr(at + 2, 2), Bytes(data.begin(), data.end()));
    at += length;
  }
  if (r.compression == 0) {
    for (uint32_t f = 0; f < r.frames; ++f) {
      const size_t at = r.chanDataOffset + size_t{f} * r.channels;
      if (at + r.channels > b.size()) {
        r.error = "frame " + std::to_string(f) + " lies past the end";
        return r;
      }
      r.frameData.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at),
                               b.begin() + static_cast<std::ptrdiff_t>(at + r.channels));
    }
    return r;
  }
  size_t at = r.chanDataOffset;
  for (size_t i = 0; i < r.index.size(); ++i) {
    const uint32_t first = r.index[i].first;
    // A block runs up to the next block's first frame, and the last block runs to the declared
    // count. With first frames 0 and 10 and 25 frames, that gives 10 and 15 frames.
    const uint32_t end = i + 1 < r.index.size() ? r.index[i + 1].first : r.frames;
    const size_t length = r.index[i].second;
    // A block must start at the number of frames decoded so far, so blocks must come in order with
    // no gaps.
    if (first != r.frameData.size() || end < first || at + length > b.size()) {
      r.error = "block " + std::to_string(i) + " does not follow its predecessor";
      return r;
    }
    Bytes raw(size_t{end - first} * r.channels);
    const size_t got = ZSTD_decompress(raw.data(), raw.size(), b.data() + at, length);
    // The block must decode to exactly the bytes of its frames, no fewer.
    if (ZSTD_isError(got) || got != raw.size()) {
      r.error = "block " + std::to_string(i) + " does not decode to its frames";
      return r;
    }
    for (uint32_t f = 0; f < end - first; ++f) {
      r.frameData.emplace_back(
          raw.begin() + static_cast<std::ptrdiff_t>(size_t{f} * r.channels),
          raw.begin() + static_cast<std::ptrdiff_t>(size_t{f + 1} * r.channels));
    }
    at += length;
  }
  if (r.frameData.size() != r.frames) r.error = "the blocks hold fewer frames than declared";
  // When both checks fail, this message replaces the one before it.
  if (at != b.size()) r.error = "bytes after the last block";
  return r;
}

std::vector<Bytes> readThroughLibrary(const std::string& path, uint32_t* width) {
  std::vector<Bytes> frames;
  FSEQReader reader;
  // A nonzero result from openSequence is taken as failure: no frames are returned and width is
  // left unset.
  if (reader.openSequence(path.c_str())) return frames;
  if (width != nullptr) *width = reader.m_channelCount;
  for (uint32_t f = 0; f < reader.m_frameCount; ++f) {
    // Reading stops at the first frame that fails, so fewer than m_frameCount frames may come
    // back.
    if (!reader.readNextFrame()) break;
    frames.emplace_back(reader.m_frameBuffer, reader.m_frameBuffer + reader.m_channelCount);
  }
  return frames;
}

std::vector<std::string> workingFolderFiles() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(".")) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir gives names in no set order, so they are sorted to make the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rewritetest
