// Helpers shared by the sequence-library tests.
#include "SeqTestUtil.h"

#include <algorithm>

#include "FSEQBytes.h"
#include "FSEQReader.h"
#include "SystemTime.h"
#include "V2ZSTDCompressionHandler.h"
#include "WorkDir.h"

namespace seqtest {

std::string logText() { return testsupport::readFile("FSEQ_LOG.txt"); }

// Each entry starts at a blank-line-plus-level prefix and runs to the next prefix or to the end.
// Text before the first prefix is dropped. Example: "x\n\nINFO - a\n\nERROR - b" gives "INFO - a"
// and "ERROR - b".
std::vector<std::string> logEntries() {
  const std::string log = logText();
  const char* prefixes[] = {"\n\nDEBUG - ", "\n\nERROR - ", "\n\nINFO - "};
  auto nextPrefix = [&](size_t from) {
    size_t best = std::string::npos;
    // npos is the largest size_t, so std::min picks the earliest prefix found and stays npos only
    // when none of the three occurs.
    for (const char* p : prefixes) best = std::min(best, log.find(p, from));
    return best;
  };
  std::vector<std::string> out;
  for (size_t at = nextPrefix(0); at != std::string::npos;) {
    // The search restarts two bytes past this prefix, so the same prefix is not found again, and
    // at + 2 skips its two newlines in the stored text.
    const size_t next = nextPrefix(at + 2);
    out.push_back(
        log.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
    at = next;
  }
  return out;
}

bool logHas(const std::string& text) { return logText().find(text) != std::string::npos; }

void clearLog() { testsupport::writeFile("FSEQ_LOG.txt", ""); }

// Each helper checks that the field lies inside the buffer before writing it.
void putU16(Bytes& b, size_t at, uint32_t v) { writeUInt16LE(&b.at(at + 1) - 1, v); }
// b.at on the field's last byte throws std::out_of_range before anything is written. Stepping the
// pointer back gives the first byte for the little-endian writer.
void putU24(Bytes& b, size_t at, uint32_t v) { writeUInt24LE(&b.at(at + 2) - 2, v); }
void putU32(Bytes& b, size_t at, uint32_t v) { writeUInt32LE(&b.at(at + 3) - 3, v); }
void putU64(Bytes& b, size_t at, uint64_t v) { writeUInt64LE(&b.at(at + 7) - 7, v); }

Bytes fixedHeader(int major, int minor, uint32_t chanDataOffset, uint32_t channels, uint32_t frames,
                  uint8_t stepTime, uint32_t varHeaderStart) {
  // The buffer is grown to 32 bytes so every fixed field can be written even when chanDataOffset
  // is smaller. The resize at the end cuts it back, so a 24-byte header keeps only its first 24
  // bytes.
  Bytes b(chanDataOffset, 0);
  if (b.size() < 32) b.resize(32, 0);
  b[0] = 'P';
  b[1] = 'S';
  b[2] = 'E';
  b[3] = 'Q';
  putU16(b, 4, chanDataOffset);
  b[6] = static_cast<uint8_t>(minor);
  b[7] = static_cast<uint8_t>(major);
  putU16(b, 8, varHeaderStart);
  putU32(b, 10, channels);
  putU32(b, 14, frames);
  b[18] = stepTime;
  // Version-1 headers get bytes 1 and 2 at offsets 24 and 25. The version-1 write tests expect the
  // same two bytes in files the library writes.
  if (major == 1) {
    b[24] = 1;
    b[25] = 2;
  }
  b.resize(chanDataOffset);
  return b;
}

void writeBytesToFile(const std::string& path, const Bytes& bytes) {
  testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

Bytes readBytesOfFile(const std::string& path) {
  const std::string s = testsupport::readFile(path);
  return Bytes(s.begin(), s.end());
}

std::unique_ptr<FSEQFile> open(const std::string& path) {
  return std::unique_ptr<FSEQFile>(FSEQFile::openForReading(path));
}

// Channels that copyChannels does not fill stay 0 in the returned buffer. A null frame gives an
// empty result and sets ok to false.
Bytes frameBytes(FSEQFile& seq, uint32_t frame, uint32_t width, bool* ok) {
  std::unique_ptr<FSEQFile::FrameData> data(seq.getFrame(frame));
  if (!data) {
    if (ok != nullptr) *ok = false;
    return Bytes();
  }
  Bytes out(width, 0);
  const bool copied = data->copyChannels(out.data(), width);
  if (ok != nullptr) *ok = copied;
  return out;
}

// Sum of the largest history window the zstd handler accepts (2^kWindowLogMax), its decode window
// and read chunk, and 12 << 20 bytes, which is 12 MiB.
uint64_t readingMemory() {
  return (uint64_t{1} << V2ZSTDCompressionHandler::kWindowLogMax) +
         V2ZSTDCompressionHandler::kDecodeWindowBytes + V2ZSTDCompressionHandler::kReadChunkBytes +
         (uint64_t{12} << 20);
}

uint64_t readingMemoryShadow() {
  return (uint64_t{1} << V2ZSTDCompressionHandler::kWindowLogMax) / 8;
}

// The reader lives in its own scope, so its destructor has run before logEntries reads the log.
// clearLog first keeps earlier tests' lines out of pass.log.
ReadPass readerPass(const std::string& path, uint32_t maxFrames) {
  clearLog();
  ReadPass pass;
  {
    FSEQReader reader;
    // openSequence returns zero when it opens. Its result is negated so opened means success.
    pass.opened = !reader.openSequence(path.c_str());
    // Each frame-buffer copy covers the channel count rounded up to a multiple of 4. getFramePass
    // rounds its buffer the same way, so the two sets of buffers compare byte for byte.
    const size_t width = pass.opened ? roundTo4(uint64_t{reader.m_channelCount}) : 0;
    for (uint32_t f = 0; pass.opened && f < std::min(reader.m_frameCount, maxFrames); ++f) {
      pass.copied.push_back(reader.readNextFrame());
      pass.buffers.emplace_back(reader.m_frameBuffer, reader.m_frameBuffer + width);
    }
  }
  pass.log = logEntries();
  return pass;
}

ReadPass getFramePass(const std::string& path, uint32_t maxFrames) {
  clearLog();
  ReadPass pass;
  {
    std::unique_ptr<FSEQFile> seq(FSEQFile::openForReading(path));
    pass.opened = seq != nullptr;
    // A single range from channel 0 up to highestChannel selects every stored channel. For a
    // sparse file this reaches its highest range end rather than the channel count.
    const uint32_t width = pass.opened ? seq->highestChannel() : 0;
    std::vector<ChannelRange> all = {{0, width}};
    if (pass.opened) seq->selectReadRanges(all, 0);
    Bytes buffer(roundTo4(uint64_t{width}), 0);
    for (uint32_t f = 0; pass.opened && f < std::min(seq->getSeqNumPeriods(), maxFrames); ++f) {
      std::unique_ptr<FSEQFile::FrameData> frame(seq->getFrame(f));
      // Copying into a scratch buffer means a failed or partial copyChannels cannot alter the kept
      // buffer. The unchanged buffer is still recorded for that frame.
      Bytes next = buffer;
      const bool copied = frame != nullptr && frame->copyChannels(next.data(), width);
      if (copied) buffer = next;
      pass.copied.push_back(copied);
      pass.buffers.push_back(buffer);
    }
  }
  pass.log = logEntries();
  return pass;
}

// The ASSERT in the loop returns from this helper only, at the first differing frame, and the log
// comparison after it is then skipped.
void expectSamePasses(const ReadPass& reader, const ReadPass& getFrames, const std::string& what) {
  EXPECT_EQ(reader.opened, getFrames.opened) << what;
  EXPECT_EQ(reader.copied, getFrames.copied) << what;
  ASSERT_EQ(reader.buffers.size(), getFrames.buffers.size()) << what;
  for (size_t f = 0; f < reader.buffers.size(); ++f) {
    ASSERT_EQ(reader.buffers[f], getFrames.buffers[f]) << what << ", frame " << f;
  }
  EXPECT_EQ(reader.log, getFrames.log) << what;
}

Bytes zstdSequence(uint32_t channels, uint32_t frames, const std::vector<ReadyBlock>& blocks,
                   const Bytes& extendedData) {
  const uint32_t slots = static_cast<uint32_t>(blocks.size());
  // The index starts at byte 32 with 8 bytes per block. Each entry holds a 4-byte first frame and
  // a 4-byte length, and the variable headers start right after it.
  const uint32_t varStart = 32 + 8 * slots;
  const uint32_t records = extendedData.empty() ? 0 : 18;
  // The 18-byte FC record is the only variable header, and the offset is rounded up to a multiple
  // of 4. Example: 2 blocks and extended data give 48 + 18 = 66, rounded to 68.
  const uint32_t chanDataOffset = (varStart + records + 3) / 4 * 4;
  Bytes file = fixedHeader(2, 2, chanDataOffset, channels, frames, 50, varStart);
  // Bits 8 to 11 of the slot count go into the high nibble of byte 20 next to the compression
  // type, and the low 8 bits into byte 21. Example: 300 slots (0x12C) give 0x10 | type and 0x2C.
  file[20] = static_cast<uint8_t>(ZstdCompression | ((slots >> 4) & 0xF0));
  file[21] = static_cast<uint8_t>(slots & 0xFF);
  for (uint32_t i = 0; i < slots; ++i) {
    putU32(file, 32 + 8 * i, blocks[i].firstFrame);
    putU32(file, 36 + 8 * i, static_cast<uint32_t>(blocks[i].bytes.size()));
  }
  for (const ReadyBlock& block : blocks) {
    file.insert(file.end(), block.bytes.begin(), block.bytes.end());
  }
  if (!extendedData.empty()) {
    putU16(file, varStart, 18);
    file[varStart + 2] = 'E';
    file[varStart + 3] = 'D';
    file[varStart + 4] = 'F';
    file[varStart + 5] = 'C';
    // The extended data's offset is the file size at this point, that is just past the last block,
    // because the data is appended right after.
    putU64(file, varStart + 6, file.size());
    putU32(file, varStart + 14, static_cast<uint32_t>(extendedData.size()));
    file.insert(file.end(), extendedData.begin(), extendedData.end());
  }
  return file;
}

Bytes runFrame(const std::vector<std::pair<uint32_t, uint8_t>>& runs, int windowLog) {
  // Magic number; frame header descriptor 0 (no content size, no checksum, a window
  // descriptor follows); the window descriptor's exponent counts from 2^10.
  Bytes out = {0x28, 0xB5, 0x2F, 0xFD, 0x00, static_cast<uint8_t>((windowLog - 10) << 3)};
  for (size_t i = 0; i < runs.size(); ++i) {
    // Only the final block has bit 0 (last block) set. An empty runs list yields a frame header
    // with no blocks.
    const uint32_t last = i + 1 == runs.size() ? 1 : 0;
    // The 3-byte little-endian block header holds the run length from bit 3, type 1 in bits 1 to
    // 2, and the last flag in bit 0. The single byte after it is the repeated value.
    const uint32_t blockHeader = (runs[i].first << 3) | (1 << 1) | last;  // type 1: run
    out.push_back(static_cast<uint8_t>(blockHeader));
    out.push_back(static_cast<uint8_t>(blockHeader >> 8));
    out.push_back(static_cast<uint8_t>(blockHeader >> 16));
    out.push_back(runs[i].second);
  }
  return out;
}

Bytes noise(size_t n, uint32_t seed) {
  Bytes out(n);
  // The same seed always gives the same bytes. Each byte is the top 8 bits of a xorshift state
  // stepped with shifts 13, 17 and 5.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

namespace {
// fixedTime reads this one shared value. A second FixedClock would overwrite it, and either
// clock's destructor would remove the source for both.
uint64_t g_fixedTime = 0;
uint64_t fixedTime() { return g_fixedTime; }
}  // namespace

FixedClock::FixedClock(uint64_t value) {
  g_fixedTime = value;
  setSystemTime64Source(&fixedTime);
}

// nullptr is passed in place of fixedTime when the clock goes out of scope, so later tests do not
// see the fixed value.
FixedClock::~FixedClock() { setSystemTime64Source(nullptr); }

}  // namespace seqtest
