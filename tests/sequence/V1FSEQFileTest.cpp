// Version-1 files: header bytes, range clipping, frame offsets, round trips and damage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "SeqTestUtil.h"
#include "UncompressedFrameData.h"
#include "V1FSEQFile.h"
#include "WorkDir.h"

using seqtest::Bytes;

namespace {

// Only the two code characters and the payload are set; isExtended keeps its default.
VariableHeader header(const char* code, const Bytes& data) {
  VariableHeader vh;
  vh.headerCode[0] = code[0];
  vh.headerCode[1] = code[1];
  vh.payload = data;
  return vh;
}

// Writes a version-1 file of the given frames and returns its bytes.
Bytes writeV1(const std::vector<VariableHeader>& headers, uint32_t channels,
              const std::vector<Bytes>& frames, uint32_t stepTime = 25) {
  // Version 1 is asked for with zstd at level 9, yet the header test below finds the frames stored
  // raw right after the header. An EXPECT is used because ASSERT cannot return from a function
  // that returns Bytes.
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("v1.fseq", 1, ZstdCompression, 9));
  EXPECT_TRUE(seq);
  seq->setSeqChannelCount(channels);
  seq->setSeqNumPeriods(static_cast<uint32_t>(frames.size()));
  seq->setSeqStepTime(stepTime);
  seq->setMinorVersion(2);  // has no effect on a version-1 file
  for (const auto& vh : headers) seq->appendVariableHeader(vh);
  seq->writeFileHeader();
  for (uint32_t f = 0; f < frames.size(); ++f) seq->appendFrame(f, frames[f].data());
  seq->finishWriting();
  // Resetting destroys the writer before the file is read back, so everything it wrote is on disk.
  seq.reset();
  return seqtest::readBytesOfFile("v1.fseq");
}

TEST(V1Write, HeaderWithoutRecordsIs28Bytes) {
  const Bytes f = writeV1({}, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  // Offset 28 at bytes 4 to 5, minor 0, major 1, record start 28, 4 channels, 2 frames and step
  // 25. Bytes 19 to 23 are zero, bytes 24 and 25 are 1 and 2, and both frames follow raw from byte
  // 28.
  const Bytes expected = {'P', 'S', 'E', 'Q', 28, 0, 0, 1, 28, 0, 4, 0, 0, 0, 2, 0, 0, 0,
                          25,  0,   0,   0,   0,  0, 1, 2, 0,  0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(f, expected);
}

TEST(V1Write, OneSpRecordIsPaddedToTheFrames) {
  Bytes text(15, 'a');
  text[14] = 0;
  // A 15-byte payload plus the 4-byte length-and-code prefix makes a 19-byte record at 28. It ends
  // at 47, so one zero pads the frames to 48: 48 + 2 frame bytes = 50.
  const Bytes f = writeV1({header("sp", text)}, 2, {{9, 8}});
  ASSERT_EQ(f.size(), 50u);
  EXPECT_EQ(f[4], 48);  // channel-data offset
  EXPECT_EQ(f[8], 28);  // variable-header start
  EXPECT_EQ(Bytes(f.begin() + 28, f.begin() + 32), (Bytes{19, 0, 's', 'p'}));
  EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 47), text);
  EXPECT_EQ(f[47], 0);
  EXPECT_EQ(Bytes(f.begin() + 48, f.end()), (Bytes{9, 8}));
  EXPECT_EQ(Bytes(f.begin() + 20, f.begin() + 28), (Bytes{0, 0, 0, 0, 1, 2, 0, 0}));
}

TEST(V1Write, RecordsEndingOnAMultipleOf4AreNotPadded) {
  // The mf record is 4 + 4 bytes and the FE record 4 + 0, so 28 + 12 = 40 is already a multiple of
  // 4. The single frame byte lands at 40, giving 41 bytes in all.
  const Bytes f = writeV1({header("mf", {'a', 'b', 'c', 0}), header("FE", {})}, 1, {{0x77}});
  ASSERT_EQ(f.size(), 41u);
  EXPECT_EQ(f[4], 40);
  EXPECT_EQ(f[40], 0x77);
}

TEST(V1RoundTrip, RecordsAndFramesReadBackThroughTheFactory) {
  const uint32_t channels = 37;
  std::vector<Bytes> frames;
  // Each frame gets its own seed, so frames differ and a frame read from the wrong offset would
  // not match.
  for (uint32_t f = 0; f < 9; ++f) frames.push_back(seqtest::noise(channels, f));
  const std::vector<VariableHeader> headers = {header("mf", {'s', '.', 'm', 'p', '3', 0}),
                                               header("sp", {'t', 0}), header("Qx", {1, 2, 3})};
  writeV1(headers, channels, frames, 50);
  auto seq = seqtest::open("v1.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->getSeqMajorVersion(), 1);
  EXPECT_EQ(seq->getSeqChannelCount(), channels);
  EXPECT_EQ(seq->getSeqNumPeriods(), 9u);
  EXPECT_EQ(seq->getSeqStepTime(), 50u);
  ASSERT_EQ(seq->variableHeaderList().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seq->variableHeaderList()[i].payload, headers[i].payload);
    EXPECT_EQ(std::string(seq->variableHeaderList()[i].headerCode, 2),
              std::string(headers[i].headerCode, 2));
  }
  // The "mf" record's payload ends in a zero byte, and mediaFileName gives the text before it.
  EXPECT_EQ(seq->mediaFileName(), "s.mp3");
  // The frames are read out of order, 8 then 0 then 4, so each read must seek to its own offset
  // and cannot rely on the position of the previous read.
  for (uint32_t f : {8u, 0u, 4u}) EXPECT_EQ(seqtest::frameBytes(*seq, f, channels), frames[f]);
}

TEST(V1Read, UniqueIdIsTheModificationTime) {
  writeV1({}, 4, {{1, 2, 3, 4}});
  struct stat st;
  ASSERT_EQ(stat("v1.fseq", &st), 0);
  auto seq = seqtest::open("v1.fseq");
  ASSERT_TRUE(seq);
  // The version-1 unique id is compared with stat's st_mtime, which counts whole seconds.
  EXPECT_EQ(seq->getSeqUniqueId(), static_cast<uint64_t>(st.st_mtime));
}

TEST(V1Read, FrameIsReadFromItsOffset) {
  // Offset 48, 100 channels: frame 3 starts at 348.
  Bytes file = seqtest::fixedHeader(1, 0, 48, 100, 5, 50, 28);
  file.resize(48 + 500, 0);
  file[348] = 0xAB;
  file[447] = 0xCD;
  // Byte 447 is frame 3's last channel (348 + 99). Byte 347 is frame 2's last byte and must not
  // appear in frame 3.
  file[347] = 0xEE;
  seqtest::writeBytesToFile("f.fseq", file);
  auto seq = seqtest::open("f.fseq");
  ASSERT_TRUE(seq);
  const Bytes frame = seqtest::frameBytes(*seq, 3, 100);
  ASSERT_EQ(frame.size(), 100u);
  EXPECT_EQ(frame[0], 0xAB);
  EXPECT_EQ(frame[99], 0xCD);
  // The frame copy of a version-1 file is getFrame's frame, copied.
  Bytes copied(100, 0);
  // copyFrameTo returns true when the whole frame was copied.
  EXPECT_TRUE(seq->copyFrameTo(3, copied.data(), 100));
  EXPECT_EQ(copied, frame);
  EXPECT_EQ(seq->compressionType(), NoCompression);
}

// given is handed to selectReadRanges; kept and frameSize are the expected m_readRanges and
// m_frameDataSize afterwards.
struct ClipCase {
  const char* name;
  std::vector<ChannelRange> given;
  std::vector<ChannelRange> kept;
  uint32_t frameSize;
};

// Lets gtest print the case name instead of dumping the struct's bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class V1Clip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(V1Clip, RangesAreClippedToTheChannelCount) {
  std::vector<Bytes> frames = {seqtest::noise(60, 1), seqtest::noise(60, 2)};
  writeV1({}, 60, frames);
  auto seq = seqtest::open("v1.fseq");
  ASSERT_TRUE(seq);
  auto* v1 = dynamic_cast<V1FSEQFile*>(seq.get());
  ASSERT_NE(v1, nullptr);
  std::vector<ChannelRange> ranges = GetParam().given;
  v1->selectReadRanges(ranges, 0);
  EXPECT_EQ(v1->m_readRanges, GetParam().kept);
  EXPECT_EQ(v1->m_frameDataSize, GetParam().frameSize);
  // The frame holds the kept ranges' bytes at their channels.
  const Bytes got = seqtest::frameBytes(*seq, 1, 60);
  for (const ChannelRange& r : v1->m_readRanges) {
    // Ranges clipped to a count of 0 add no channels to this check.
    for (uint32_t c = r.first; c < r.first + r.second; ++c) EXPECT_EQ(got[c], frames[1][c]) << c;
  }
}

// With 60 channels: {0,100} becomes {0,60}; {50,20} becomes {50,10}; {70,10} starts past the end
// and keeps count 0, so 10 bytes are read. An empty list selects {0,60}. A start of 0xFFFFFFF0
// plus 0x20 wraps past 2^32 and is kept with count 0.
INSTANTIATE_TEST_SUITE_P(
    Table, V1Clip,
    ::testing::Values(
        ClipCase{"WholeRangeCut", {{0, 100}}, {{0, 60}}, 60},
        ClipCase{"PartlyAndWhollyOutside", {{50, 20}, {70, 10}}, {{50, 10}, {70, 0}}, 10},
        ClipCase{"EmptyListChoosesAllChannels", {}, {{0, 60}}, 60},
        ClipCase{"WrappingRange", {{0xFFFFFFF0u, 0x20}, {5, 1}}, {{0xFFFFFFF0u, 0}, {5, 1}}, 1}),
    seqtest::CaseName());

TEST(V1Read, FramesOfATruncatedFileAreIncomplete) {
  std::vector<Bytes> frames = {seqtest::noise(10, 1), seqtest::noise(10, 2), seqtest::noise(10, 3)};
  Bytes file = writeV1({}, 10, frames);
  // The 28-byte header and three 10-byte frames make 58 bytes, cut to 43. Frame 0 (28 to 37) stays
  // whole, frame 1 keeps only 5 of its bytes, and frame 2 is gone.
  file.resize(file.size() - 15);  // frame 1 is cut, frame 2 gone
  seqtest::writeBytesToFile("v1.fseq", file);
  auto seq = seqtest::open("v1.fseq");
  ASSERT_TRUE(seq);
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*seq, 0, 10, &ok), frames[0]);
  EXPECT_TRUE(ok);
  // Frame 7 lies past the frame count, yet the same read-failure message is expected for it as for
  // frames 1 and 2.
  for (uint32_t f : {1u, 2u, 7u}) {
    // The log is cleared before each frame so the message checked belongs to that frame.
    seqtest::clearLog();
    seqtest::frameBytes(*seq, f, 10, &ok);
    EXPECT_FALSE(ok) << f;
    EXPECT_TRUE(seqtest::logHas("ERROR - Failed to read channel data for frame " +
                                std::to_string(f) + "!   Needed to read 10 but read"))
        << seqtest::logText();
  }
}

TEST(V1Read, HostileChannelCountIsReportedNotCrashed) {
  // Channel and frame counts are both 0xFFFFFFFF, and the 36 bytes after the 28-byte header are
  // filled with 1.
  Bytes file = seqtest::fixedHeader(1, 0, 28, 0xFFFFFFFFu, 0xFFFFFFFFu, 50, 28);
  file.resize(64, 1);
  seqtest::writeBytesToFile("h.fseq", file);
  auto seq = seqtest::open("h.fseq");
  ASSERT_TRUE(seq);
  std::vector<ChannelRange> ranges{{0, 16}, {0xFFFFFFF0u, 0xFFFFFFFFu}};
  // selectReadRanges gets a range reaching past 2^32 and the largest value as its second argument;
  // the frame reads below must still only fail and log.
  seq->selectReadRanges(ranges, 0xFFFFFFFFu);
  bool ok = true;
  // Frame 1 would start at 28 + 0xFFFFFFFF, far beyond the 64-byte file.
  seqtest::frameBytes(*seq, 1, 16, &ok);  // lies past the file's end
  EXPECT_FALSE(ok);
  EXPECT_TRUE(seqtest::logHas("ERROR - Failed to read channel data for frame 1!"));
  // The position is computed in 64 bits: 28 + 0xFFFFFFFE × 0xFFFFFFFF = 2^64 − 3·2^32 + 30, the
  // number logged. The frame number is printed signed, as -2.
  seqtest::frameBytes(*seq, 0xFFFFFFFEu, 16, &ok);  // beyond any position a file can have
  EXPECT_FALSE(ok);
  EXPECT_TRUE(
      seqtest::logHas("ERROR - Failed to seek to proper offset for channel data for "
                      "frame -2! 18446744060824649758\n"))
      << seqtest::logText();
}

TEST(V1Read, FrameThatTheFileCannotHoldIsNotAllocated) {
  // 0xFFFFFFFC channels make a frame of nearly 4 GiB, but the file holds only 64 bytes past offset
  // 28.
  Bytes file = seqtest::fixedHeader(1, 0, 28, 0xFFFFFFFCu, 10, 50, 28);
  file.resize(92, 5);  // 64 bytes of the 4 GiB frame 0
  seqtest::writeBytesToFile("h.fseq", file);
  auto seq = seqtest::open("h.fseq");
  ASSERT_TRUE(seq);
  for (uint32_t f : {0u, 3u}) {
    std::unique_ptr<FSEQFile::FrameData> frame(seq->getFrame(f));
    auto* plain = dynamic_cast<UncompressedFrameData*>(frame.get());
    ASSERT_NE(plain, nullptr);
    // For both frame 0 and frame 3, getFrame hands back an empty frame instead of allocating the
    // full frame size.
    EXPECT_EQ(plain->m_byteCount, 0u) << f;
    uint8_t dst[4] = {9, 9, 9, 9};
    // Copying from an empty frame fails and leaves the destination untouched.
    EXPECT_FALSE(plain->copyChannels(dst, 4));
    EXPECT_EQ(dst[0], 9);
  }
  // The needed count 0xFFFFFFFC is printed signed, as -4. The 64 bytes that were available are
  // reported as read.
  EXPECT_TRUE(
      seqtest::logHas("ERROR - Failed to read channel data for frame 0!   Needed to read "
                      "-4 but read 64\n"))
      << seqtest::logText();
}

struct LimitCase {
  const char* name;
  std::vector<VariableHeader> headers;
  uint32_t stepTime;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class V1HeaderLimit : public ::testing::TestWithParam<LimitCase> {};

// The header is refused at writeFileHeader. appendFrame and finishWriting must then write nothing,
// leaving an empty file and an error in the log.
TEST_P(V1HeaderLimit, HeaderThatItsFieldsCannotHoldIsRefused) {
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("v1.fseq", 1, NoCompression, 0));
  ASSERT_TRUE(seq);
  seq->setSeqChannelCount(4);
  seq->setSeqNumPeriods(1);
  seq->setSeqStepTime(GetParam().stepTime);
  for (const auto& vh : GetParam().headers) seq->appendVariableHeader(vh);
  seq->writeFileHeader();
  EXPECT_TRUE(seq->hasError());
  const uint8_t frame[4] = {1, 2, 3, 4};
  seq->appendFrame(0, frame);
  seq->finishWriting();
  seq.reset();
  EXPECT_EQ(std::filesystem::file_size("v1.fseq"), 0u);
  EXPECT_TRUE(seqtest::logHas("ERROR - Error writing FSEQ file (v1.fseq)")) << seqtest::logText();
}

// RecordTooLong has a 65532-byte payload plus a 4-byte prefix, 65536 in all, which its 16-bit
// length cannot hold. HeaderTooLong needs 28 + 40004 + 30004 bytes, over 65535. A step time of 256
// does not fit the one-byte field at 18.
INSTANTIATE_TEST_SUITE_P(
    Table, V1HeaderLimit,
    ::testing::Values(LimitCase{"RecordTooLong", {header("FC", Bytes(65532, 1))}, 50},
                      LimitCase{"HeaderTooLong",
                                {header("FC", Bytes(40000, 1)), header("FE", Bytes(30000, 1))},
                                50},
                      LimitCase{"StepTimeTooLong", {}, 256}),
    seqtest::CaseName());

TEST(V1HeaderLimit, LargestHeaderThatFitsIsWritten) {
  // 28 + 4 + 65500 = 65532 bytes: the channel-data offset field still holds it.
  const Bytes f = writeV1({header("FC", Bytes(65500, 3))}, 2, {{5, 6}});
  // The 65532-byte header is already a multiple of 4, so no padding comes before the 2 frame
  // bytes.
  ASSERT_EQ(f.size(), 65534u);
  EXPECT_EQ(f[4] + 256 * f[5], 65532);
  EXPECT_EQ(f[65532], 5);
}

}  // namespace
