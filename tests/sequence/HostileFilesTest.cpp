// Small hostile sequence files: reading and copying them keeps resident memory bounded by
// what their data really holds, whatever their headers and blocks claim.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FSEQReader.h"
#include "FSEQWriter.h"
#include "PeakMemory.h"
#include "SeqTestUtil.h"
#include "WorkDir.h"

using seqtest::Bytes;

// Freed blocks wait in AddressSanitizer's quarantine and stay resident; keep it small here so
// that the peaks measured are those of the library and not of the sanitizer.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace {

const uint32_t kRunBytes = 128 * 1024;  // the largest run block a 128 KiB window allows

// 16 channels and 2^32 - 1 frames claimed, one block that really holds 64 frames: 50 bytes.
Bytes claimedFramesInOneSmallBlock() {
  return seqtest::zstdSequence(16, 0xFFFFFFFFu, {{0, seqtest::runFrame({{16 * 64, 7}})}});
}

// The byte of every 128 KiB run of the hugeBlock below.
uint8_t runByte(uint64_t run) { return static_cast<uint8_t>(run * 7 + 1); }

// One block of 1,000,000 channels x 2,000 frames that really decodes, from zstd run blocks:
// 2 GB from 61 KB.
const uint32_t kHugeChannels = 1000000;
const uint32_t kHugeFrames = 2000;
Bytes hugeBlock() {
  std::vector<std::pair<uint32_t, uint8_t>> runs;
  const uint64_t raw = uint64_t{kHugeChannels} * kHugeFrames;
  for (uint64_t at = 0, run = 0; at < raw; at += kRunBytes, ++run) {
    runs.emplace_back(static_cast<uint32_t>(std::min<uint64_t>(kRunBytes, raw - at)), runByte(run));
  }
  return seqtest::zstdSequence(kHugeChannels, kHugeFrames, {{0, seqtest::runFrame(runs)}});
}

// One block of 1,000,000 channels x 300 frames of run blocks whose frame names zstd's largest
// default window, 128 MiB, which the decoder holds beside the frames and fills: 9 KB.
Bytes largeWindowBlock(int windowLog) {
  std::vector<std::pair<uint32_t, uint8_t>> runs;
  const uint64_t raw = uint64_t{kHugeChannels} * 300;
  for (uint64_t at = 0, run = 0; at < raw; at += kRunBytes, ++run) {
    runs.emplace_back(static_cast<uint32_t>(std::min<uint64_t>(kRunBytes, raw - at)), runByte(run));
  }
  return seqtest::zstdSequence(kHugeChannels, 300, {{0, seqtest::runFrame(runs, windowLog)}});
}
Bytes largeWindowBlock() { return largeWindowBlock(27); }

Bytes hugeBlockFrame(uint32_t f) {
  Bytes out(kHugeChannels);
  const uint64_t begin = uint64_t{f} * kHugeChannels;
  for (uint32_t c = 0; c < kHugeChannels; ++c) out[c] = runByte((begin + c) / kRunBytes);
  return out;
}

// A version-1 header claiming 0xFFFFFFFC channels over 64 bytes of frame data: 92 bytes.
Bytes wideVersion1Frames() {
  Bytes file = seqtest::fixedHeader(1, 0, 28, 0xFFFFFFFCu, 10, 50, 28);
  file.resize(92, 5);
  return file;
}

// 3,638 extended records that each claim the whole 352 KB file as their data.
Bytes extendedRecordsClaimingTheFile() {
  const uint32_t records = 3638;
  const uint32_t chanDataOffset = 32 + 18 * records;
  const uint32_t length = 352 * 1024;
  Bytes file = seqtest::fixedHeader(2, 2, chanDataOffset, 4, 1000, 50, 32);
  for (uint32_t i = 0; i < records; ++i) {
    const size_t at = 32 + 18 * size_t{i};
    seqtest::putU16(file, at, 18);
    file[at + 2] = 'E';
    file[at + 3] = 'D';
    file[at + 4] = 'F';
    file[at + 5] = 'C';
    seqtest::putU64(file, at + 6, 0);
    seqtest::putU32(file, at + 14, length);
  }
  file.resize(length, 9);
  return file;
}

// 0 channels and 2^32 - 1 frames: 28 bytes.
Bytes framesWithoutChannels() { return seqtest::fixedHeader(1, 0, 28, 0, 0xFFFFFFFFu, 50, 28); }

struct HostileCase {
  const char* name;
  Bytes (*make)();
  uint64_t filledWidth;    // bytes of a frame that the file's data really fills
  uint64_t declaredWidth;  // bytes of a frame as the header declares it
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// What a user's copy does with a file (its first frames through the reader into a new
// file), and then what random access does (the last frame, then early ones).
void readAndCopy(const std::string& path) {
  {
    FSEQReader reader;
    if (!reader.openSequence(path.c_str())) {
      FSEQWriter writer;
      const bool created = !writer.createSequence(
          "out.fseq", reader.m_isVersion2, static_cast<int>(reader.m_stepTime),
          static_cast<int>(reader.m_channelCount), static_cast<int>(reader.m_frameCount));
      for (uint32_t f = 0; f < std::min<uint32_t>(reader.m_frameCount, 70); ++f) {
        reader.readNextFrame();
        if (created) writer.writeNextFrame(reader.m_frameBuffer);
      }
    }
  }
  auto seq = seqtest::open(path);
  if (!seq) return;
  const uint32_t frames = seq->getSeqNumPeriods();
  for (uint32_t f : {frames - 1, 1u, 0u, frames / 2}) {
    std::unique_ptr<FSEQFile::FrameData> frame(seq->getFrame(f));
  }
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, ReadingAndCopyingStayWithinTheMemoryBound) {
  const HostileCase& c = GetParam();
  seqtest::writeBytesToFile("hostile.fseq", c.make());
  const testsupport::PeakMemory peak;
  readAndCopy("hostile.fseq");
  // One file is read at a time; each holds at most two frames that its data fills.
  const uint64_t bound = seqtest::readingMemory() + 2 * c.filledWidth;
  // The reader's frame buffer has the declared width, made of zero pages that cost nothing
  // until written. Taken from the heap (below 64 MiB) it still counts there in full under
  // the sanitizer, and its shadow for a moment in the resident peak: allowed for.
  const uint64_t buffer = (c.declaredWidth + 3) / 4 * 4;
  const uint64_t shadow =
      testsupport::PeakMemory::heapMeasured() ? buffer / 8 + seqtest::readingMemoryShadow() : 0;
  EXPECT_LE(uint64_t(peak.residentGrownKiB()), (bound + shadow) / 1024);
  if (testsupport::PeakMemory::heapMeasured()) {
    EXPECT_LE(uint64_t(peak.heapGrownKiB()), (bound + buffer) / 1024);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileFile,
    ::testing::Values(
        HostileCase{"ClaimedFramesInOneSmallBlock", claimedFramesInOneSmallBlock, 16, 16},
        HostileCase{"HugeDecodedBlock", hugeBlock, kHugeChannels, kHugeChannels},
        HostileCase{"LargeWindowNamedByABlock", largeWindowBlock, kHugeChannels, kHugeChannels},
        HostileCase{"WideVersion1Frames", wideVersion1Frames, 64, 0xFFFFFFFCu},
        HostileCase{"ExtendedRecordsClaimingTheFile", extendedRecordsClaimingTheFile, 4, 4},
        HostileCase{"FramesWithoutChannels", framesWithoutChannels, 0, 0}),
    seqtest::CaseName());

TEST(HostileFile, SmallBlockClaimingEndlessFramesGivesItsRealFrames) {
  const Bytes file = claimedFramesInOneSmallBlock();
  EXPECT_EQ(file.size(), 50u);
  seqtest::writeBytesToFile("h.fseq", file);
  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("h.fseq"));
  for (uint32_t f = 0; f < 64; ++f) {
    ASSERT_TRUE(reader.readNextFrame()) << f;
    EXPECT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + 16), Bytes(16, 7));
  }
  EXPECT_FALSE(reader.readNextFrame());
  EXPECT_TRUE(seqtest::logHas("ERROR - Block 0 ends before frame 64 could be decompressed\n"));
}

TEST(HostileFile, HugeDecodedBlockGivesItsFramesInAnyOrder) {
  const Bytes file = hugeBlock();
  EXPECT_LT(file.size(), 62000u);
  seqtest::writeBytesToFile("h.fseq", file);
  auto seq = seqtest::open("h.fseq");
  ASSERT_TRUE(seq);
  for (uint32_t f : {0u, 1u, 1999u, 1u, 1234u, 1233u}) {
    bool ok = false;
    EXPECT_EQ(seqtest::frameBytes(*seq, f, kHugeChannels, &ok), hugeBlockFrame(f)) << f;
    EXPECT_TRUE(ok) << f;
  }
}

TEST(HostileFile, ABlockNamingAWindowOf128MiBDecodesAndOneNamingMoreIsRefused) {
  seqtest::writeBytesToFile("h27.fseq", largeWindowBlock(27));
  seqtest::writeBytesToFile("h28.fseq", largeWindowBlock(28));
  auto fits = seqtest::open("h27.fseq");
  auto tooLarge = seqtest::open("h28.fseq");
  ASSERT_TRUE(fits && tooLarge);
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*fits, 299, kHugeChannels, &ok), hugeBlockFrame(299));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(seqtest::logHas("ERROR - "));
  for (uint32_t f : {0u, 1u}) {
    seqtest::frameBytes(*tooLarge, f, kHugeChannels, &ok);
    EXPECT_FALSE(ok) << f;
  }
  // The block lies at the channel-data offset, 40; the line comes once, for the block.
  const std::vector<std::string> log = seqtest::logEntries();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "ERROR - ZSTD block at offset 40 needs a window of 268435456 bytes; the "
                       "limit is 134217728\n"),
            1);
  EXPECT_FALSE(seqtest::logHas("ERROR - ZSTD decompression of block"));
}

TEST(HostileFile, ExtendedDataHeldStaysWithinTheFileLength) {
  const Bytes file = extendedRecordsClaimingTheFile();
  seqtest::writeBytesToFile("h.fseq", file);
  auto seq = seqtest::open("h.fseq");
  ASSERT_TRUE(seq);
  ASSERT_EQ(seq->variableHeaderList().size(), 1u);  // the first alone fits in the file
  EXPECT_EQ(seq->variableHeaderList()[0].payload, file);
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader 'FC' has out of bounds extended data"));
}

TEST(HostileFile, FramesWithoutChannelsAreNotCopied) {
  seqtest::writeBytesToFile("h.fseq", framesWithoutChannels());
  FSEQReader reader;
  EXPECT_TRUE(reader.openSequence("h.fseq"));
  EXPECT_EQ(reader.m_isOpen, 0);
  EXPECT_TRUE(seqtest::logHas(
      "ERROR - Error opening FSEQ file (h.fseq), 4294967295 frames of no channels\n"));
}

}  // namespace
