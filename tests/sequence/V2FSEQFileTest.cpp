// Version-2 files: header writing (index, ranges, extended records), header reading, the
// 'E' variant, read ranges and frames.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "FSEQBytes.h"
#include "SeqTestUtil.h"
#include "SystemClock.h"
#include "SystemTime.h"
#include "UncompressedFrameData.h"
#include "V2FSEQFile.h"
#include "V2Handler.h"
#include "WorkDir.h"

using seqtest::Bytes;

namespace {

// Every byte of this id differs, so comparing the written bytes checks their little-endian order.
const uint64_t kClock = 0x0123456789ABCDEFull;

VariableHeader header(const char* code, const Bytes& data, bool extended = false) {
  VariableHeader vh;
  vh.headerCode[0] = code[0];
  vh.headerCode[1] = code[1];
  vh.payload = data;
  vh.isExtended = extended;
  return vh;
}

// Defaults: uncompressed, minor 0, 4 channels, no frames, step 50, and id 0, which makes the
// writer take the clock.
struct V2Spec {
  int compression = NoCompression;
  int minor = 0;
  uint32_t channels = 4;
  uint32_t frames = 0;
  uint32_t stepTime = 50;
  uint64_t uniqueId = 0;
  std::vector<ChannelRange> ranges;
  std::vector<VariableHeader> headers;
};

// Creates "v2.fseq" as the spec says and writes its header; the object stays open.
std::unique_ptr<V2FSEQFile> create(const V2Spec& s) {
  // Version 2 at compression level 1; the compression type comes from the spec.
  std::unique_ptr<FSEQFile> seq(
      FSEQFile::createForWriting("v2.fseq", 2, static_cast<CompressionType>(s.compression), 1));
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  // If the factory gives null or another type, seq still owns the object and deletes it on return.
  if (v2 == nullptr) return nullptr;
  // release hands the object over to out without deleting it, since v2 points at the same object.
  seq.release();
  std::unique_ptr<V2FSEQFile> out(v2);
  // Every setting, the minor version included, is made before writeFileHeader, which lays the
  // header out from them.
  out->setMinorVersion(static_cast<uint8_t>(s.minor));
  out->setSeqChannelCount(s.channels);
  out->setSeqNumPeriods(s.frames);
  out->setSeqStepTime(s.stepTime);
  out->setSeqUniqueId(s.uniqueId);
  out->setSparseRanges(s.ranges);
  for (const auto& vh : s.headers) out->appendVariableHeader(vh);
  out->writeFileHeader();
  return out;
}

Bytes writeFile(const V2Spec& s, const std::vector<Bytes>& frames) {
  // The header is already written by create, so only the frames and finishWriting remain.
  auto seq = create(s);
  EXPECT_TRUE(seq);
  for (uint32_t f = 0; f < frames.size(); ++f) seq->appendFrame(f, frames[f].data());
  seq->finishWriting();
  seq.reset();
  return seqtest::readBytesOfFile("v2.fseq");
}

// --- writing the header ---

TEST(V2WriteHeader, UncompressedWithoutRangesStartsRecordsAt32) {
  seqtest::FixedClock clock(kClock);
  V2Spec s;
  s.frames = 2;
  s.stepTime = 25;
  s.headers = {header("sp", {'a', 0})};
  const Bytes f = writeFile(s, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // The header is offset 40 (32 + 6, rounded up), minor 0, major 2, record start 32, 4 channels, 2
  // frames and step 25. Bytes 20 to 23 are zero for no compression, slots or ranges, and id 0
  // takes kClock in bytes 24 to 31.
  Bytes expected = {'P', 'S', 'E', 'Q', 40, 0, 0,  2, 32, 0, 4, 0,
                    0,   0,   2,   0,   0,  0, 25, 0, 0,  0, 0, 0};
  for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(kClock >> (8 * i)));
  // The 6-byte sp record ends at 38, and two zeros pad it to the frames at 40.
  const Bytes rest = {6, 0, 's', 'p', 'a', 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(f, expected);
}

TEST(V2WriteHeader, ThreeHundredSlotsSetTheHighNibble) {
  // 6554 channels x 2970 frames plan 297 blocks of 10 frames: 298 needed, 300 reserved.
  V2Spec s;
  s.compression = ZstdCompression;
  s.minor = 1;
  s.channels = 6554;
  s.frames = 2970;
  auto seq = create(s);
  ASSERT_TRUE(seq);
  seq.reset();
  const Bytes f = seqtest::readBytesOfFile("v2.fseq");
  // The file holds only the header, and all 300 index slots are zero until blocks are written.
  ASSERT_EQ(f.size(), 32u + 8 * 300);
  // 300 is 0x12C: its bits 8 to 11 give the 0x10 in byte 20 next to compression type 1, and byte
  // 21 holds 0x2C.
  EXPECT_EQ(f[20], 0x11);
  EXPECT_EQ(f[21], 0x2C);
  EXPECT_EQ(readUInt16LE(&f[8]), 32u + 8 * 300);
  EXPECT_EQ(Bytes(f.begin() + 32, f.end()), Bytes(8 * 300, 0));
}

// With 100 channels, {0,50} stays, {90,20} is cut to {90,10} and {120,5} is dropped, so 2 ranges
// describe 60 stored channels.
TEST(V2WriteHeader, SparseRangesAreClippedAndSetTheChannelCount) {
  V2Spec s;
  s.channels = 100;
  s.ranges = {{0, 50}, {90, 20}, {120, 5}};
  auto seq = create(s);
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->getSeqChannelCount(), 60u);
  seq.reset();
  const Bytes f = seqtest::readBytesOfFile("v2.fseq");
  EXPECT_EQ(f[22], 2);
  EXPECT_EQ(readUInt32LE(&f[10]), 60u);
  EXPECT_EQ(readUInt16LE(&f[8]), 44u);
  // Each range entry takes 6 bytes, a 3-byte start and a 3-byte count, so the records start at 32
  // + 12 = 44.
  EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 44), (Bytes{0, 0, 0, 50, 0, 0, 90, 0, 0, 10, 0, 0}));

  // When every range starts at or beyond the channel count, none is kept: the range count is 0 and
  // the channel count stays 100.
  s.ranges = {{100, 5}, {120, 1}};
  seq = create(s);
  EXPECT_EQ(seq->getSeqChannelCount(), 100u);
  seq.reset();
  EXPECT_EQ(seqtest::readBytesOfFile("v2.fseq")[22], 0);
}

TEST(V2WriteHeader, PresetUniqueIdIsKeptAndZeroTakesTheClock) {
  seqtest::FixedClock clock(kClock);
  V2Spec s;
  s.uniqueId = 42;
  // Each create rewrites v2.fseq, so the second read sees the file with id 0, which the writer
  // replaced by the fixed clock.
  create(s).reset();
  EXPECT_EQ(readUInt64LE(&seqtest::readBytesOfFile("v2.fseq")[24]), 42u);
  s.uniqueId = 0;
  create(s).reset();
  EXPECT_EQ(readUInt64LE(&seqtest::readBytesOfFile("v2.fseq")[24]), kClock);
}

// The system clock, read between two readings of its own.
TEST(GetSystemTime64, CountsHundredNanosecondsSince1601) {
  struct timespec before;
  struct timespec after;
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
  const uint64_t t = GetSystemTime64();
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);
  // os::intervalsSince1601 turns each timespec into the same units, and the library's reading must
  // lie between the two.
  EXPECT_LE(os::intervalsSince1601(before), t);
  EXPECT_LE(t, os::intervalsSince1601(after));
}

struct ExtendedCase {
  const char* name;
  int minor;
  uint32_t bigData;       // data bytes of the large header
  uint32_t offset;        // expected channel-data offset
  bool bigExtended;       // large header in the extended form
  bool nineteenExtended;  // the 19-byte header (15 data bytes) in the extended form
};

void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << c.name; }

class V2ExtendedSwitch : public ::testing::TestWithParam<ExtendedCase> {};

// FC is 4 + 14 = 18 bytes and FE is 4 + 15 = 19. In the 65535 case the FE and mf records take the
// extended form while the 18-byte FC stays inline, giving 32 + 3 × 18 = 86, rounded to 88.
TEST_P(V2ExtendedSwitch, LongRecordsMoveBehindTheFramesAtTheThreshold) {
  const ExtendedCase& c = GetParam();
  V2Spec s;
  s.minor = c.minor;
  s.frames = 1;
  // 32 + 18 + 19 + (bigData + 4): the inline size.
  s.headers = {header("FC", Bytes(14, 1)), header("FE", Bytes(15, 2)),
               header("mf", Bytes(c.bigData, 3))};
  const Bytes f = writeFile(s, {{9, 9, 9, 9}});
  ASSERT_EQ(readUInt16LE(&f[4]), c.offset);
  auto seq = seqtest::open("v2.fseq");
  ASSERT_TRUE(seq);
  const auto& vhs = seq->variableHeaderList();
  ASSERT_EQ(vhs.size(), 3u);
  EXPECT_FALSE(vhs[0].isExtended);
  EXPECT_EQ(vhs[1].isExtended, c.nineteenExtended);
  EXPECT_EQ(vhs[2].isExtended, c.bigExtended);
  EXPECT_EQ(vhs[0].payload, Bytes(14, 1));
  EXPECT_EQ(vhs[1].payload, Bytes(15, 2));
  EXPECT_EQ(vhs[2].payload, Bytes(c.bigData, 3));
  EXPECT_EQ(seqtest::frameBytes(*seq, 0, 4), (Bytes{9, 9, 9, 9}));
}

// At minor 2 the inline size 32 + 18 + 19 + 65466 = 65535 converts, but 65532 (bigData 65459) is
// kept inline and used unrounded as the offset. Minor 1 never converts.
INSTANTIATE_TEST_SUITE_P(
    Table, V2ExtendedSwitch,
    ::testing::Values(ExtendedCase{"Exactly65535Converts", 2, 65462, 88, true, true},
                      ExtendedCase{"Size65532StaysInline", 2, 65459, 65532, false, false},
                      ExtendedCase{"MinorOneNeverConverts", 1, 65459, 65532, false, false}),
    seqtest::CaseName());

TEST(V2WriteHeader, ExtendedDataFollowsTheFramesWithItsOffsetPatched) {
  V2Spec s;
  s.frames = 2;
  s.headers = {header("sp", {'x', 0}), header("FC", {1, 2, 3}, true), header("mf", {}, true)};
  const Bytes f = writeFile(s, {{1, 1, 1, 1}, {2, 2, 2, 2}});
  // 32 + 6 + 18 + 18 = 74 -> frames from 76, 8 frame bytes, then the 3 data bytes.
  ASSERT_EQ(f.size(), 76u + 8 + 3);
  // The FC record sits at 38, its 8-byte offset at 44 and its 4-byte length at 52. The empty mf
  // record's offset is at 56 + 6 = 62.
  EXPECT_EQ(readUInt16LE(&f[4]), 76u);
  EXPECT_EQ(Bytes(f.begin() + 38, f.begin() + 44), (Bytes{18, 0, 'E', 'D', 'F', 'C'}));
  // The extended data starts right after the two 4-byte frames: 76 + 8 = 84.
  EXPECT_EQ(readUInt64LE(&f[44]), 84u);
  EXPECT_EQ(readUInt32LE(&f[52]), 3u);
  // The empty record's offset is 87, the file's end, which is also where its zero bytes begin.
  EXPECT_EQ(readUInt64LE(&f[62]), 87u);  // the empty one starts at the end
  EXPECT_EQ(Bytes(f.begin() + 84, f.end()), (Bytes{1, 2, 3}));
  auto seq = seqtest::open("v2.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->variableHeaderList()[1].payload, (Bytes{1, 2, 3}));
  EXPECT_TRUE(seq->variableHeaderList()[2].isExtended);
}

struct RefusalCase {
  const char* name;
  V2Spec spec;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Builds a spec for the refusal table; channels defaults to 4 unless a range case needs more.
V2Spec refusal(int minor, uint32_t stepTime, std::vector<ChannelRange> ranges,
               std::vector<VariableHeader> headers, uint32_t channels = 4) {
  V2Spec s;
  s.minor = minor;
  s.stepTime = stepTime;
  s.ranges = std::move(ranges);
  s.headers = std::move(headers);
  s.channels = channels;
  return s;
}

class V2HeaderLimit : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(V2HeaderLimit, HeaderThatItsFieldsCannotHoldIsRefused) {
  auto seq = create(GetParam().spec);
  ASSERT_TRUE(seq);
  EXPECT_TRUE(seq->hasError());
  // The frame is 2^25 bytes, as large as the largest channel count in the table, so appendFrame
  // never reads past it.
  const Bytes frame(1 << 25, 1);
  seq->appendFrame(0, frame.data());
  seq->finishWriting();
  seq.reset();
  // Once the header is refused, nothing is written: not the header, nor the appended frame, nor
  // anything at finishWriting.
  EXPECT_EQ(std::filesystem::file_size("v2.fseq"), 0u);
  EXPECT_TRUE(seqtest::logHas("ERROR - Error writing FSEQ file (v2.fseq)")) << seqtest::logText();
}

// 256 one-channel ranges, one more than the one-byte range count at byte 22 can hold.
std::vector<ChannelRange> manyRanges() {
  std::vector<ChannelRange> r;
  for (uint32_t i = 0; i < 256; ++i) r.emplace_back(i, 1);
  return r;
}

// HeaderOver65535AtMinor1 is 32 + 65504 = 65536. AfterConversion has 13101 five-byte records, 32 +
// 65505 = 65537, which stay that long. Inline65534 is 32 + 65502 = 65534, kept inline but rounded
// to 65536. The range cases exceed the 3-byte start and count fields.
INSTANTIATE_TEST_SUITE_P(
    Table, V2HeaderLimit,
    ::testing::Values(
        RefusalCase{"StepTime256", refusal(0, 256, {}, {})},
        RefusalCase{"HeaderOver65535AtMinor1", refusal(1, 50, {}, {header("FC", Bytes(65500, 1))})},
        RefusalCase{"HeaderOver65535AfterConversion",
                    refusal(2, 50, {}, std::vector<VariableHeader>(13101, header("FC", {1})))},
        RefusalCase{"Inline65534NotConvertedRoundsTo65536",
                    refusal(2, 50, {}, {header("FC", Bytes(65498, 1))})},
        RefusalCase{"Over255Ranges", refusal(0, 50, manyRanges(), {}, 300)},
        RefusalCase{"RangeStartBeyond24Bits", refusal(0, 50, {{1u << 24, 2}}, {}, (1u << 24) + 10)},
        RefusalCase{"RangeCountBeyond24Bits", refusal(0, 50, {{0, 1u << 24}}, {}, 1u << 25)}),
    seqtest::CaseName());

TEST(V2WriteHeader, MinorZeroAfterTwoReturnsTo255Slots) {
  V2Spec s;
  s.compression = ZstdCompression;
  s.channels = 65536;
  s.frames = 5000;
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("v2.fseq", 2, ZstdCompression, 1));
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  v2->setMinorVersion(2);
  EXPECT_TRUE(v2->m_allow4095Blocks);
  // Setting minor 0 after minor 2 clears the flag again, so the last minor set decides the slot
  // limit.
  v2->setMinorVersion(0);
  EXPECT_FALSE(v2->m_allow4095Blocks);
  v2->setSeqChannelCount(s.channels);
  v2->setSeqNumPeriods(s.frames);
  v2->writeFileHeader();
  seq.reset();
  const Bytes f = seqtest::readBytesOfFile("v2.fseq");
  // The minor-version byte is written as 0.
  EXPECT_EQ(f[6], 0);
  // 5000 frames of 65536 channels: 253 slots within 255 (503 with 4095 allowed).
  EXPECT_EQ((f[20] >> 4) * 256 + f[21], 253);
}

TEST(V2WriteHeader, ZlibIsWrittenUncompressedWithItsTypeLogged) {
  V2Spec s;
  s.compression = ZlibCompression;
  s.frames = 1;
  const Bytes f = writeFile(s, {{1, 2, 3, 4}});
  // The written type byte is 0 and the frame follows raw, so a zlib request produces an
  // uncompressed file.
  EXPECT_EQ(f[20], 0);
  EXPECT_EQ(Bytes(f.end() - 4, f.end()), (Bytes{1, 2, 3, 4}));
  // The error and the fallback to a none handler appear back to back, and the handler's debug line
  // ends with the requested type.
  EXPECT_TRUE(
      seqtest::logHas("\n\nERROR - No support for zlib compression\n\nDEBUG - Creating a "
                      "default none compression handler. 2"));
  // The header information still reports the requested type 2, though byte 20 was written as 0.
  EXPECT_TRUE(seqtest::logHas("DEBUG -     compressionType       : 2\n"));
}

// --- reading the header ---

// A compressed 'P' header with the given index entries, frame count and frames area.
Bytes compressedFile(const std::vector<std::pair<uint32_t, uint32_t>>& index, uint32_t frames,
                     uint32_t channels, size_t dataBytes, uint8_t byte20 = 0x01) {
  const uint32_t start = 32 + 8 * static_cast<uint32_t>(index.size());
  // The data offset is the index end rounded up to 4: 4 slots give 64, and 1 slot gives 40.
  const uint32_t offset = static_cast<uint32_t>(roundTo4(static_cast<int32_t>(start)));
  Bytes h = seqtest::fixedHeader(2, 0, offset, channels, frames, 50, start);
  h[20] = byte20;
  // Only byte 21 holds the slot count here, so at most 255 entries can be named.
  h[21] = static_cast<uint8_t>(index.size());
  for (size_t i = 0; i < index.size(); ++i) {
    seqtest::putU32(h, 32 + 8 * i, index[i].first);
    seqtest::putU32(h, 36 + 8 * i, index[i].second);
  }
  // The frames area is dataBytes of zeros after the offset.
  h.resize(offset + dataBytes, 0);
  return h;
}

TEST(V2ReadHeader, EmptyIndexSlotsAddNoBlockAndMoveNoOffset) {
  seqtest::writeBytesToFile("c.fseq",
                            compressedFile({{0, 100}, {0, 0}, {10, 50}, {0, 0}}, 20, 8, 150));
  auto seq = seqtest::open("c.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  // Slots end at 64, so block 0 starts there. The empty slots are skipped, and block 1 starts at
  // 64 + 100 = 164. The end entry has frame 20 + 2 = 22 and offset 164 + 50 = 214.
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {{0, 64}, {10, 164}, {22, 214}};
  EXPECT_EQ(v2->m_frameOffsets, expected);
  // Only the two non-empty slots are counted as blocks.
  EXPECT_TRUE(seqtest::logHas("DEBUG - numBlocks             : 2\n"));
}

TEST(V2ReadHeader, AllZeroIndexOfACompressedFileIsReported) {
  seqtest::writeBytesToFile("c.fseq", compressedFile({{0, 0}, {0, 0}}, 7, 8, 10));
  auto seq = seqtest::open("c.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  // With no usable entry, one block is assumed from the offset 48. Its end entry has frame 7 + 2 =
  // 9 and offset 48 + 10 data bytes.
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {{0, 48}, {9, 58}};
  EXPECT_EQ(v2->m_frameOffsets, expected);
  EXPECT_TRUE(seqtest::logHas(
      "ERROR - FSEQ file corrupt: did not load any block references from header.\n"));
}

TEST(V2ReadHeader, UnknownCompressionTypeIsReadUncompressed) {
  seqtest::writeBytesToFile("c.fseq", compressedFile({{0, 30}}, 2, 4, 8, 0x05));
  auto seq = seqtest::open("c.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  EXPECT_TRUE(seqtest::logHas("ERROR - Unknown compression type: 5\n"));
  // After the unknown type is logged, the file is read as uncompressed.
  EXPECT_EQ(v2->m_compressionType, NoCompression);
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {{0, 40}, {0, 40}, {4, 48}};
  // Offsets start at 40 (one slot), and the last entry has frame 2 + 2 = 4 and ends at the 8-byte
  // area's end, 48.
  EXPECT_EQ(v2->m_frameOffsets, expected);
}

TEST(V2ReadHeader, TypeByteWithSlotBitsIsPrintedWhole) {
  // 0x15: type 5 and 256 slots more; the header holds them all.
  Bytes h = seqtest::fixedHeader(2, 0, 32 + 8 * 257, 4, 0, 50, 32 + 8 * 257);
  h[20] = 0x15;
  h[21] = 1;
  seqtest::writeBytesToFile("c.fseq", h);
  auto seq = seqtest::open("c.fseq");
  ASSERT_TRUE(seq);
  // The unknown-type message prints the whole byte 0x15 as 21, slot bits included.
  EXPECT_TRUE(seqtest::logHas("ERROR - Unknown compression type: 21\n"));
}

TEST(V2ReadHeader, MinorThreeIsReportedAndLoads) {
  Bytes h = seqtest::fixedHeader(2, 3, 32, 4, 1, 50, 32);
  h.insert(h.end(), {1, 2, 3, 4});
  seqtest::writeBytesToFile("c.fseq", h);
  auto seq = seqtest::open("c.fseq");
  ASSERT_TRUE(seq);
  EXPECT_TRUE(seqtest::logHas("ERROR - Unknown minor version: 3.  FSEQ may not load properly.\n"));
  // Even after the minor-version error, the file loads and its one frame reads correctly.
  EXPECT_EQ(seqtest::frameBytes(*seq, 0, 4), (Bytes{1, 2, 3, 4}));
}

TEST(V2ReadHeader, MismatchedVariableHeaderStartReadsFromTheComputedPosition) {
  Bytes h = seqtest::fixedHeader(2, 0, 40, 4, 0, 50, 40);
  // With no slots or ranges, the records begin at 32 while the header field says 40. The record
  // here is 6 bytes: length, "sp", then 'z' and a zero.
  seqtest::putU16(h, 32, 6);
  h[34] = 's';
  h[35] = 'p';
  h[36] = 'z';
  h[37] = 0;
  seqtest::writeBytesToFile("c.fseq", h);
  auto seq = seqtest::open("c.fseq");
  ASSERT_TRUE(seq);
  EXPECT_TRUE(
      seqtest::logHas("ERROR - Read position (32) does not match expected header size 40!\n"));
  ASSERT_EQ(seq->variableHeaderList().size(), 1u);
  // The record is taken from byte 32, where the reader actually is, not from the declared 40.
  EXPECT_EQ(seq->variableHeaderList()[0].payload, (Bytes{'z', 0}));
}

TEST(V2ReadHeader, HeaderTooShortForItsIndexOrRangesIsRefused) {
  // 3 slots and 2 ranges need 32 + 24 + 12 = 68 bytes; the header has 60.
  Bytes h = seqtest::fixedHeader(2, 0, 60, 4, 0, 50, 68);
  // 3 index slots with type 1, and 2 sparse ranges.
  h[20] = 0x01;
  h[21] = 3;
  h[22] = 2;
  // Bytes past the 60-byte header are 0xFF, so reading into them would yield nonsense rather than
  // zeros.
  h.resize(200, 0xFF);
  seqtest::writeBytesToFile("c.fseq", h);
  // The open refuses the file and returns null. The log names both sizes, then dumps the header.
  EXPECT_EQ(FSEQFile::openForReading("c.fseq"), nullptr);
  EXPECT_TRUE(seqtest::logHas(
      "ERROR - Error opening FSEQ file (c.fseq), header is 60 bytes but needs at least 68\n"
      "\n\nINFO - File header:: (60 bytes)\n"));
  // Shorter than the 32 fixed bytes.
  Bytes s = seqtest::fixedHeader(2, 0, 24, 4, 0, 50, 32);
  // This header's offset field is 24, below the 32 fixed bytes; the log is cleared first so only
  // this open's message is checked.
  seqtest::writeBytesToFile("s.fseq", s);
  seqtest::clearLog();
  EXPECT_EQ(FSEQFile::openForReading("s.fseq"), nullptr);
  EXPECT_TRUE(seqtest::logHas("header is 24 bytes but needs at least 32\n"));
}

TEST(V2ReadHeader, EndEntryOfTheLargestFrameCountDoesNotWrap) {
  seqtest::writeBytesToFile("c.fseq", compressedFile({{0, 4}}, 0xFFFFFFFFu, 1, 4));
  auto seq = seqtest::open("c.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  // Frame count plus 2 would wrap to 1, but the end entry stays at 0xFFFFFFFF.
  EXPECT_EQ(v2->m_frameOffsets.back().first, 0xFFFFFFFFu);
}

// --- the 'E' variant ---

Bytes eseq(uint32_t channels, uint32_t firstChannel, uint32_t stored, size_t bodyBytes) {
  // A 20-byte header: "ESEQ", channel count at 8, 1-based first channel at 12 and stored channel
  // count at 16, followed by bodyBytes of noise.
  Bytes e(20, 0);
  e[0] = 'E';
  e[1] = 'S';
  e[2] = 'E';
  e[3] = 'Q';
  seqtest::putU32(e, 8, channels);
  seqtest::putU32(e, 12, firstChannel);
  seqtest::putU32(e, 16, stored);
  const Bytes body = seqtest::noise(bodyBytes, 5);
  e.insert(e.end(), body.begin(), body.end());
  return e;
}

TEST(ESeq, FrameCountComesFromTheFileLength) {
  // After the 20-byte header, 980 bytes of 97-channel frames give 10 whole frames; the 10 leftover
  // bytes are not a frame.
  seqtest::writeBytesToFile("e.fseq", eseq(97, 1, 97, 980));  // 1,000 bytes in all
  auto seq = seqtest::open("e.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->getSeqNumPeriods(), 10u);
  // There is no block index for this form, the unique id stays 0 and the step time defaults to 50.
  EXPECT_TRUE(v2->m_frameOffsets.empty());
  EXPECT_EQ(v2->getSeqUniqueId(), 0u);
  EXPECT_EQ(v2->getSeqStepTime(), 50u);
  EXPECT_EQ(v2->m_compressionType, NoCompression);
  EXPECT_EQ(seq->compressionType(), NoCompression);
}

TEST(ESeq, StoredFirstChannelCountsFromOne) {
  for (uint32_t first : {1u, 0u}) {
    seqtest::writeBytesToFile("e.fseq", eseq(60, first, 60, 120));
    auto seq = seqtest::open("e.fseq");
    auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
    ASSERT_NE(v2, nullptr);
    ASSERT_EQ(v2->m_sparseRangeList.size(), 1u);
    // A stored first channel of 1 or of 0 both give a sparse range starting at channel 0.
    EXPECT_EQ(v2->m_sparseRangeList[0], ChannelRange(0, 60)) << first;
  }
}

TEST(ESeq, FrameIsHandedOutWholeAtItsChannels) {
  const Bytes file = eseq(6, 11, 6, 12);
  seqtest::writeBytesToFile("e.fseq", file);
  auto seq = seqtest::open("e.fseq");
  ASSERT_TRUE(seq);
  // First channel 11 becomes channel 10, and 6 channels reach 16.
  EXPECT_EQ(seq->highestChannel(), 16u);
  const Bytes got = seqtest::frameBytes(*seq, 1, 16);
  // Frame 1 is file bytes 26 to 31 (20 + 6), placed at channels 10 to 15. Channels 0 to 9 keep
  // frameBytes' zero fill.
  EXPECT_EQ(Bytes(got.begin() + 10, got.end()), Bytes(file.begin() + 26, file.end()));
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(10, 0));
}

// --- read ranges and frames ---

TEST(V2ReadRanges, WithoutSparseRangesTheyAreClippedOrDropped) {
  V2Spec s;
  s.channels = 100;
  s.frames = 2;
  std::vector<Bytes> frames = {seqtest::noise(100, 1), seqtest::noise(100, 2)};
  writeFile(s, frames);
  auto seq = seqtest::open("v2.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  std::vector<ChannelRange> ranges = {{0, 50}, {90, 20}, {120, 5}};
  v2->selectReadRanges(ranges, 0);
  // Like version 1, {90,20} is cut to {90,10}; unlike it, {120,5} is dropped rather than kept with
  // count 0. 60 bytes are read.
  EXPECT_EQ(v2->m_readRanges, (std::vector<ChannelRange>{{0, 50}, {90, 10}}));
  EXPECT_EQ(v2->m_frameDataSize, 60u);
  const Bytes got = seqtest::frameBytes(*seq, 1, 100);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 50), Bytes(frames[1].begin(), frames[1].begin() + 50));
  // Channels 50 to 89 are not read and keep frameBytes' zero fill.
  EXPECT_EQ(Bytes(got.begin() + 50, got.begin() + 90), Bytes(40, 0));
  EXPECT_EQ(Bytes(got.begin() + 90, got.end()), Bytes(frames[1].begin() + 90, frames[1].end()));

  ranges = {{100, 5}, {200, 1}};
  v2->selectReadRanges(ranges, 0);
  // When no range survives clipping, all 100 channels are selected.
  EXPECT_EQ(v2->m_readRanges, (std::vector<ChannelRange>{{0, 100}}));
  EXPECT_EQ(v2->m_frameDataSize, 100u);
}

TEST(V2ReadRanges, SparseFileHandsOutTheWholeStoredFrame) {
  seqtest::writeBytesToFile(
      "s.fseq", seqtest::readBytesOfFile(testsupport::dataPath("samples/v2_sparse_none.fseq")));
  auto seq = seqtest::open("s.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  std::vector<ChannelRange> ranges = {{0, 1}};
  v2->selectReadRanges(ranges, 0);
  // A sparse file ignores the requested ranges and reads all of its stored ranges instead, so each
  // frame is the full 15 stored bytes.
  EXPECT_EQ(v2->m_readRanges, v2->m_sparseRangeList);
  EXPECT_EQ(v2->m_frameDataSize, 15u);
  EXPECT_EQ(v2->highestChannel(), 102u);
}

TEST(V2GetFrame, FirstCallSelectsAllChannelsAndPastTheEndIsNull) {
  V2Spec s;
  s.frames = 3;
  writeFile(s, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
  auto seq = seqtest::open("v2.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  // This getFrame comes before any selectReadRanges, so the read ranges are expected to have
  // become the whole frame.
  EXPECT_EQ(seqtest::frameBytes(*seq, 2, 4), (Bytes{3, 3, 3, 3}));
  EXPECT_EQ(v2->m_readRanges, (std::vector<ChannelRange>{{0, 4}}));
  seqtest::clearLog();
  // Frame 3 is one past the last frame. It gives null and writes nothing to the log.
  EXPECT_EQ(v2->getFrame(3), nullptr);
  EXPECT_EQ(seqtest::logText(), "");
}

TEST(V2GetFrame, ZlibFileOpensButHandsOutAndCopiesNoFrames) {
  // Type byte 0x02 is zlib, with one 8-byte block of 2 four-channel frames.
  Bytes h = compressedFile({{0, 8}}, 2, 4, 8, 0x02);
  seqtest::writeBytesToFile("z.fseq", h);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->compressionType(), ZlibCompression);
  EXPECT_TRUE(seqtest::logHas("ERROR - No support for zlib compression"));
  EXPECT_EQ(seq->getFrame(0), nullptr);
  EXPECT_TRUE(seqtest::logHas("ERROR - No support for zlib compression: frame 0 cannot be read\n"));
  seqtest::clearLog();
  Bytes dst(4, 0xAB);
  EXPECT_FALSE(seq->copyFrameTo(1, dst.data(), 4));
  // copyFrameTo fails without touching the destination, and logs the same message as getFrame.
  EXPECT_EQ(dst, Bytes(4, 0xAB));
  EXPECT_TRUE(seqtest::logHas("ERROR - No support for zlib compression: frame 1 cannot be read\n"));
}

TEST(V2LogInformation, TitleLineAppearsTwice) {
  seqtest::writeBytesToFile("e.fseq", eseq(4, 1, 4, 8));
  auto seq = seqtest::open("e.fseq");
  ASSERT_TRUE(seq);
  // In the expected run the title line comes between the step-time line and the compression type,
  // block count and range count.
  EXPECT_TRUE(
      seqtest::logHas("\n\nDEBUG - seqStepTime           : 50ms\n"
                      "\n\nDEBUG - Sequence File Information\n"
                      "\n\nDEBUG - compressionType       : 0\n"
                      "\n\nDEBUG - numBlocks             : 0\n"
                      "\n\nDEBUG - numRanges             : 1\n"))
      << seqtest::logText();
}

TEST(V2Write, SparseFramesRoundTrip) {
  V2Spec s;
  s.channels = 110;
  s.frames = 2;
  // The ranges are given out of channel order, and 2 + 3 = 5 channels are stored.
  s.ranges = {{100, 2}, {0, 3}};
  std::vector<Bytes> frames = {seqtest::noise(110, 1), seqtest::noise(110, 2)};
  writeFile(s, frames);
  auto seq = seqtest::open("v2.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->getSeqChannelCount(), 5u);
  const Bytes got = seqtest::frameBytes(*seq, 1, 110);
  // Channels from both ranges come back at their own channel numbers, and channel 50, outside
  // both, reads 0.
  EXPECT_EQ(got[100], frames[1][100]);
  EXPECT_EQ(got[101], frames[1][101]);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), Bytes(frames[1].begin(), frames[1].begin() + 3));
  EXPECT_EQ(got[50], 0);
}

// --- compressed files with positions above 4 GiB (sparse files) ---

const uint64_t kGiB = uint64_t{1} << 30;
const uint32_t kBigChannels = 6560;  // with 30 frames the plan makes blocks of 10 frames

// Seeds start at 3, so these frames differ from the ones the other tests build with seeds 1 and 2.
std::vector<Bytes> bigFrames() {
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < 30; ++f) frames.push_back(seqtest::noise(kBigChannels, f + 3));
  return frames;
}

// Writes the 30 frames; before the frames named in holes the file position jumps ahead by
// the given bytes, leaving a hole in the file that the block before takes into its length.
std::unique_ptr<V2FSEQFile> writeWithHoles(const std::vector<Bytes>& frames,
                                           const std::vector<std::pair<uint32_t, uint64_t>>& holes,
                                           const Bytes& extended) {
  V2Spec s;
  s.compression = ZstdCompression;
  s.minor = 2;
  s.channels = kBigChannels;
  s.frames = 30;
  s.headers = {header("FC", extended, true)};
  auto seq = create(s);
  // A null from create is passed on, so the caller's ASSERT reports it.
  if (!seq) return seq;
  for (uint32_t f = 0; f < frames.size(); ++f) {
    for (const auto& hole : holes) {
      // Moving the write position on before appendFrame leaves the skipped bytes unwritten, so the
      // file grows without holding data there.
      if (hole.first == f) seq->seekTo(seq->filePosition() + hole.second, 0);
    }
    seq->appendFrame(f, frames[f].data());
  }
  seq->finishWriting();
  return seq;
}

// The first bytes of a file that may be too large to read whole.
Bytes fileStart(const char* path, size_t n) {
  // Returns fewer than n bytes when the file is shorter, and an empty result when it cannot be
  // opened.
  Bytes out(n);
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return Bytes();
  out.resize(std::fread(out.data(), 1, n, f));
  std::fclose(f);
  return out;
}

TEST(V2LargeFile, BlocksAndExtendedDataAbove4GiBAreWrittenAndRead) {
  const std::vector<Bytes> frames = bigFrames();
  const Bytes extended = seqtest::noise(300, 9);
  // Holes of 3 GiB come before frames 10 and 20, the first frames of blocks 1 and 2, so blocks 0
  // and 1 each grow by 3 GiB.
  auto written = writeWithHoles(frames, {{10, 3 * kGiB}, {20, 3 * kGiB}}, extended);
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->hasError());
  written.reset();

  // Blocks 0 and 1 take the holes into their lengths, above 2^31 but within 32 bits.
  const Bytes head = fileStart("v2.fseq", 32 + 8 * 6);
  ASSERT_EQ(head.size(), 80u);
  // 6 slots are reserved; the blocks start at frames 0, 10 and 20.
  EXPECT_EQ(head[21], 6);
  EXPECT_EQ(readUInt32LE(&head[40]), 10u);
  EXPECT_EQ(readUInt32LE(&head[48]), 20u);
  EXPECT_GT(readUInt32LE(&head[36]), 3 * kGiB);
  EXPECT_GT(readUInt32LE(&head[44]), 3 * kGiB);

  auto seq = seqtest::open("v2.fseq");
  ASSERT_TRUE(seq);
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_EQ(v2->m_frameOffsets.size(), 4u);
  // Three blocks plus the end entry give 4 offsets. Block 2 begins after both holes, past 6 GiB.
  EXPECT_GT(v2->m_frameOffsets[2].second, 6 * kGiB);
  // The order jumps between blocks, so each read must reload its block from an offset that may lie
  // past 4 GiB.
  for (uint32_t f : {25u, 29u, 0u, 9u, 15u, 20u}) {
    EXPECT_EQ(seqtest::frameBytes(*seq, f, kBigChannels), frames[f]) << f;
  }
  ASSERT_EQ(seq->variableHeaderList().size(), 1u);
  EXPECT_TRUE(seq->variableHeaderList()[0].isExtended);
  EXPECT_EQ(seq->variableHeaderList()[0].payload, extended);  // stored above 6 GiB
}

TEST(V2LargeFile, BlockLongerThanItsIndexEntryIsRefused) {
  // A hole inside block 1 (between frames 10 and 11) makes it end when frame 19 is appended;
  // one inside the last block makes it end in finishWriting.
  for (const auto& hole : {std::make_pair(11u, 5 * kGiB), std::make_pair(21u, 5 * kGiB)}) {
    // The log is cleared for each hole, so the block number is checked against this write alone.
    seqtest::clearLog();
    auto seq = writeWithHoles(bigFrames(), {hole}, Bytes{1, 2, 3});
    ASSERT_TRUE(seq);
    EXPECT_TRUE(seq->hasError()) << hole.first;
    // Blocks hold 10 frames each, so frame 11 lies in block 1 and frame 21 in block 2. A 5 GiB
    // hole makes either block longer than a 32-bit length can hold.
    const int block = hole.first < 20 ? 1 : 2;
    EXPECT_TRUE(seqtest::logHas("ERROR - Error writing FSEQ file (v2.fseq), block " +
                                std::to_string(block) + " of "))
        << seqtest::logText();
    EXPECT_TRUE(seqtest::logHas("bytes is longer than its index entry can hold\n"));
    seq.reset();
    const Bytes head = fileStart("v2.fseq", 80);
    ASSERT_EQ(head.size(), 80u);
    // The refused write leaves all 48 index bytes zero.
    EXPECT_EQ(Bytes(head.begin() + 32, head.end()), Bytes(48, 0)) << "no index was written";
  }
}

}  // namespace
