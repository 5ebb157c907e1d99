// The version-2 frame handlers: block plan, uncompressed frames, index and extended data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "FSEQBytes.h"
#include "SeqTestUtil.h"
#include "UncompressedFrameData.h"
#include "V2CompressedHandler.h"
#include "V2FSEQFile.h"
#include "V2NoneCompressionHandler.h"
#include "WorkDir.h"

using seqtest::Bytes;

namespace {

// Tests for the version-2 frame handlers that V2FSEQFile creates for writing or reading. newV2
// builds an in-memory or on-disk writer whose handler is then reached through m_frameHandler.
// Writers call writeFileHeader, appendFrame for each frame, then finishWriting; readers are
// reopened with seqtest::open and read by getFrame or frameBytes. The checks cover the zstd
// handler's block plan and index slots, packed read ranges and sparse writes in the uncompressed
// handler, truncated or oversized frames, extended-header data appended at the end, and the base
// class's frame copy.
std::unique_ptr<V2FSEQFile> newV2(const char* name, int compression, uint32_t channels,
                                  uint32_t frames) {
  std::unique_ptr<FSEQFile> seq(
      FSEQFile::createForWriting(name, 2, static_cast<CompressionType>(compression), 1));
  // Ownership moves into out; if the created file is not a V2FSEQFile, out is null and the counts
  // are not set.
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.release());
  std::unique_ptr<V2FSEQFile> out(v2);
  if (out) {
    // The counts are set here, before any header is written or plan made, because planBlocks sizes
    // blocks from them.
    out->setSeqChannelCount(channels);
    out->setSeqNumPeriods(frames);
  }
  return out;
}

struct PlanCase {
  // Test name printed by PrintTo and used by CaseName for the instance.
  const char* name;
  uint32_t channels;
  uint32_t frames;
  // Limit passed to planBlocks; slots is the count it must return.
  int maxBlocks;
  uint32_t slots;
  uint32_t framesInBlock;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanBlocks : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanBlocks, ReservesSlotsAndSizesBlocks) {
  const PlanCase& c = GetParam();
  auto seq = newV2("-memory-", ZstdCompression, c.channels, c.frames);
  ASSERT_TRUE(seq);
  auto* h = dynamic_cast<V2CompressedHandler*>(seq->m_frameHandler.get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->planBlocks(c.maxBlocks), c.slots);
  EXPECT_EQ(h->m_framesInBlock, c.framesInBlock);
  EXPECT_EQ(h->m_curBlock, 0u);
  EXPECT_EQ(h->m_framesDone, 0u);
  // The first plan holds, whatever a later call allows.
  EXPECT_EQ(h->planBlocks(c.maxBlocks == 255 ? 4095 : 255), c.slots);
}

// 512 channels by 1000 frames gives 10 slots of 142 frames; with no frames or only a few, 3 slots
// of 10 frames. 2048 by 20000 hits the 255 cap with 79 frames a block, while a 4095 limit gives
// 628 slots of 32.
INSTANTIATE_TEST_SUITE_P(Table, PlanBlocks,
                         ::testing::Values(PlanCase{"ShowSized", 512, 1000, 255, 10, 142},
                                           PlanCase{"NoFrames", 4, 0, 255, 3, 10},
                                           PlanCase{"FewFrames", 1000, 5, 255, 3, 10},
                                           PlanCase{"ManyNarrowFrames", 4, 100000, 255, 9, 16666},
                                           PlanCase{"CappedAt255", 2048, 20000, 255, 255, 79},
                                           PlanCase{"Within4095", 2048, 20000, 4095, 628, 32}),
                         seqtest::CaseName());

TEST(PlanBlocks, AboveTwoTo32TheProductDoesNotWrap) {
  // 2^20 channels x 2^13 frames = 2^33: 4095 blocks, never the 1 block a wrapped product gives.
  auto seq = newV2("-memory-", ZstdCompression, 1u << 20, 1u << 13);
  auto* h = dynamic_cast<V2CompressedHandler*>(seq->m_frameHandler.get());
  ASSERT_NE(h, nullptr);
  // 822 slots of 10 frames, far from what a wrapped product would give.
  EXPECT_EQ(h->planBlocks(4095), 822u);
  EXPECT_EQ(h->m_framesInBlock, 10u);
}

TEST(PlanBlocks, HandlerOfAFileReadKeepsItsBlockCount) {
  auto seq = seqtest::open(testsupport::dataPath("samples/v2_zstd_custom_37ch.fseq"));
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  // A handler read from a file keeps that file's 4 blocks instead of planning with the limit of
  // 255.
  EXPECT_EQ(v2->m_frameHandler->planBlocks(255), 4u);
}

TEST(NoneHandler, NamesAndCode) {
  auto seq = newV2("-memory-", NoCompression, 4, 1);
  EXPECT_EQ(seq->m_frameHandler->compressionCode(), 0);
  EXPECT_EQ(seq->m_frameHandler->compressionName(), "No Compression");
  // The uncompressed handler reserves no index slots.
  EXPECT_EQ(seq->m_frameHandler->planBlocks(255), 0u);
  auto z = newV2("-memory-", ZstdCompression, 4, 1);
  EXPECT_EQ(z->m_frameHandler->compressionCode(), 1);
  EXPECT_EQ(z->m_frameHandler->compressionName(), "Compressed ZSTD");
}

TEST(NoneHandler, ReadsOnlyTheSelectedRangesPacked) {
  auto seq = newV2("n.fseq", NoCompression, 16, 2);
  seq->writeFileHeader();
  const Bytes f0 = seqtest::noise(16, 1), f1 = seqtest::noise(16, 2);
  seq->appendFrame(0, f0.data());
  seq->appendFrame(1, f1.data());
  seq->finishWriting();
  seq.reset();
  auto r = seqtest::open("n.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(r.get());
  ASSERT_NE(v2, nullptr);
  std::vector<ChannelRange> ranges = {{0, 4}, {10, 2}};
  // Channels 0-3 and 10-11 are selected, so getFrame returns those 6 bytes back to back.
  v2->selectReadRanges(ranges, 0);
  std::unique_ptr<FSEQFile::FrameData> frame(v2->getFrame(1));
  auto* plain = dynamic_cast<UncompressedFrameData*>(frame.get());
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->m_byteCount, 6u);
  const Bytes expected = {f1[0], f1[1], f1[2], f1[3], f1[10], f1[11]};
  EXPECT_EQ(Bytes(plain->m_bytes, plain->m_bytes + 6), expected);
}

TEST(NoneHandler, WritesOnlyTheSparseRanges) {
  auto seq = newV2("-memory-", NoCompression, 200, 1);
  // Only the 5 channels of the two ranges are stored per frame; start is taken after the header so
  // the size difference is the frame alone.
  seq->setSparseRanges({{0, 3}, {100, 2}});
  seq->writeFileHeader();
  const size_t start = seq->memoryBuffer().size();
  const Bytes data = seqtest::noise(200, 3);
  seq->appendFrame(0, data.data());
  const Bytes& mem = seq->memoryBuffer();
  ASSERT_EQ(mem.size(), start + 5);
  EXPECT_EQ(Bytes(mem.begin() + static_cast<long>(start), mem.end()),
            (Bytes{data[0], data[1], data[2], data[100], data[101]}));
}

TEST(NoneHandler, TruncatedFrameIsIncomplete) {
  auto seq = newV2("n.fseq", NoCompression, 8, 2);
  seq->writeFileHeader();
  const Bytes f = seqtest::noise(8, 1);
  seq->appendFrame(0, f.data());
  seq->appendFrame(1, f.data());
  seq->finishWriting();
  seq.reset();
  Bytes file = seqtest::readBytesOfFile("n.fseq");
  // Cutting 3 bytes leaves 5 of frame 1's 8 bytes, which gives the "read 5" message, while frame 0
  // stays whole.
  file.resize(file.size() - 3);
  seqtest::writeBytesToFile("n.fseq", file);
  auto r = seqtest::open("n.fseq");
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*r, 0, 8, &ok), f);
  EXPECT_TRUE(ok);
  seqtest::frameBytes(*r, 1, 8, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(
      seqtest::logHas("ERROR - Failed to read channel data!   Needed to read 8 but read 5\n"));
}

TEST(NoneHandler, FrameThatTheFileCannotHoldIsNotAllocated) {
  // Runs once with no sparse range and once with one range of 6 bytes after the 32-byte header.
  for (uint32_t sparseRanges : {0u, 1u}) {
    Bytes file = seqtest::fixedHeader(2, 0, 40, 0x7FFFFFF0u, 4, 50, 32 + 6 * sparseRanges);
    file[22] = static_cast<uint8_t>(sparseRanges);
    seqtest::putU24(file, 32, 0);
    // The range starts at channel 0 and spans 0xFFFFFF channels, far more than the 100-byte file
    // holds.
    seqtest::putU24(file, 35, 0xFFFFFF);
    file.resize(100, 5);
    seqtest::writeBytesToFile("n.fseq", file);
    auto seq = seqtest::open("n.fseq");
    ASSERT_TRUE(seq);
    std::unique_ptr<FSEQFile::FrameData> frame(seq->getFrame(2));
    auto* plain = dynamic_cast<UncompressedFrameData*>(frame.get());
    ASSERT_NE(plain, nullptr);
    // The frame comes back empty and incomplete instead of an allocation sized to the header's
    // claim.
    EXPECT_EQ(plain->m_byteCount, 0u) << sparseRanges;
    EXPECT_TRUE(plain->isIncomplete());
    EXPECT_TRUE(seqtest::logHas("ERROR - Failed to read channel data!   Needed to read "));
  }
}

TEST(CompressedHandler, IndexHoldsOneEntryPerBlock) {
  // 25 frames: blocks at frames 0 and 10; the lengths are the distances between offsets.
  auto seq = newV2("c.fseq", ZstdCompression, 512, 25);
  seq->writeFileHeader();
  for (uint32_t f = 0; f < 25; ++f) seq->appendFrame(f, seqtest::noise(512, f).data());
  // Copied before finishWriting, which writes the index from these offsets.
  const std::vector<std::pair<uint32_t, uint64_t>> offsets = seq->m_frameOffsets;
  seq->finishWriting();
  const uint64_t end = seq->filePosition();
  seq.reset();
  ASSERT_EQ(offsets.size(), 2u);
  const Bytes f = seqtest::readBytesOfFile("c.fseq");
  ASSERT_EQ(f.size(), end);
  // Each index entry is 8 bytes from offset 32: first frame, then compressed length; the plan's 4
  // slots end at 64.
  EXPECT_EQ(readUInt32LE(&f[32]), 0u);
  EXPECT_EQ(readUInt32LE(&f[36]), offsets[1].second - offsets[0].second);
  EXPECT_EQ(readUInt32LE(&f[40]), 10u);
  EXPECT_EQ(readUInt32LE(&f[44]), end - offsets[1].second);
  EXPECT_EQ(Bytes(f.begin() + 48, f.begin() + 64), Bytes(16, 0));  // two reserved slots stay 0
}

TEST(CompressedHandler, FileWithoutFramesGetsOneEmptyEntry) {
  auto seq = newV2("c.fseq", ZstdCompression, 4, 0);
  seq->writeFileHeader();
  // 3 slots of 8 bytes after the 32-byte fixed header give 56.
  ASSERT_EQ(seq->getSeqChanDataOffset(), 56u);  // 32 + 3 slots
  seq->finishWriting();
  EXPECT_EQ(seq->filePosition(), 56u);
  seq.reset();
  EXPECT_TRUE(seqtest::logHas("ERROR - Error writing fseq file.  No compressed blocks created.\n"));
  const Bytes f = seqtest::readBytesOfFile("c.fseq");
  ASSERT_EQ(f.size(), 56u);
  // With no block written, all three index entries stay zero and the file still opens with 0
  // frames.
  EXPECT_EQ(Bytes(f.begin() + 32, f.end()), Bytes(24, 0));
  auto r = seqtest::open("c.fseq");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getSeqNumPeriods(), 0u);
}

TEST(BaseHandler, OnlyExtendedHeadersGetTheirDataAppended) {
  auto seq = newV2("-memory-", NoCompression, 4, 1);
  VariableHeader a, b;
  a.headerCode[0] = 'm';
  a.headerCode[1] = 'f';
  a.payload = {'x', 0};
  b.headerCode[0] = 'F';
  b.headerCode[1] = 'E';
  b.payload = {7, 8, 9};
  // Only this header is extended, so only its payload is written after the frames.
  b.isExtended = true;
  seq->appendVariableHeader(a);
  seq->appendVariableHeader(b);
  seq->writeFileHeader();
  // 44 is where the extended header's 8-byte data offset sits; finishWriting fills it with the
  // position where the payload lands.
  ASSERT_EQ(seq->m_frameHandler->m_extendedDataSlots, (std::vector<uint64_t>{0, 44}));
  const uint8_t frame[4] = {1, 2, 3, 4};
  seq->appendFrame(0, frame);
  // Taken before finishWriting, so it is where the 3 payload bytes begin.
  const uint64_t end = seq->filePosition();
  seq->finishWriting();
  const Bytes& mem = seq->memoryBuffer();
  EXPECT_EQ(seq->filePosition(), end + 3);
  EXPECT_EQ(readUInt64LE(&mem[44]), end);
  EXPECT_EQ(Bytes(mem.end() - 3, mem.end()), (Bytes{7, 8, 9}));
}

// A handler with frame objects alone: the frame copy it inherits takes them.
class FrameObjectHandler : public V2Handler {
 public:
  explicit FrameObjectHandler(V2FSEQFile* file) : V2Handler(file) {}
  uint8_t compressionCode() override { return 0; }
  // Frame 0 is missing; any other holds "abcde", one byte short of its second range.
  FSEQFile::FrameData* getFrame(uint32_t frame) override {
    // A null frame makes copyFrameTo fail and leave the destination untouched.
    if (frame == 0) return nullptr;
    // Ranges of 4 and 2 channels need 6 bytes but only 5 are given.
    auto* data = new UncompressedFrameData(frame, 5, {{0, 4}, {10, 2}});
    std::copy_n("abcde", 5, data->m_bytes);
    return data;
  }
  // Writing is not used by these tests.
  void appendFrame(uint32_t, const uint8_t*) override {}
  std::string compressionName() override { return "Frame objects"; }
};

TEST(BaseHandler, FrameCopyIsGetFrameAndCopyChannels) {
  auto seq = newV2("-memory-", NoCompression, 16, 2);
  FrameObjectHandler handler(seq.get());
  std::string dst(16, '.');
  // Frame 0 has no frame object, so nothing is copied.
  EXPECT_FALSE(handler.copyFrameTo(0, reinterpret_cast<uint8_t*>(dst.data()), 16));
  EXPECT_EQ(dst, std::string(16, '.'));
  // Frame 1 fills channels 0-3 but reports failure because the second range is short; channels
  // 10-11 keep their dots.
  EXPECT_FALSE(handler.copyFrameTo(1, reinterpret_cast<uint8_t*>(dst.data()), 16));
  EXPECT_EQ(dst, "abcd............");  // as copyChannels leaves it
}

}  // namespace
