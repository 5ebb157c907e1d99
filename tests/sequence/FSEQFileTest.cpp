// The file object: factories and their failures, the variable-header parser, byte output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "FSEQBytes.h"
#include "SeqTestUtil.h"
#include "V2FSEQFile.h"
#include "WorkDir.h"

using seqtest::Bytes;

namespace {

// --- openForReading failures: exact ERROR line and dump ---

struct OpenFailure {
  // The case's name, which PrintTo prints and which names the instantiated test.
  const char* name;
  Bytes content;    // written to "in.fseq"
  const char* log;  // expected log, "%s" standing for the file name
};

// GoogleTest calls PrintTo to show a parameter, so a failing case is named rather than shown as a
// dump of its bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

// Pads b with zeros up to size bytes; for example, the eight identifier and version bytes resized
// to 16 give eight zero bytes after them.
Bytes withHeader(Bytes b, size_t size) {
  b.resize(size, 0);
  return b;
}

// Each pass replaces the first "%s" still in the text with the file name, until none is left.
std::string expand(const std::string& pattern, const std::string& file) {
  std::string out = pattern;
  for (size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, file);
  return out;
}

// The fixture for the table of failing files below; each case is one OpenFailure.
class OpenForReadingFailure : public ::testing::TestWithParam<OpenFailure> {};

// The files this process holds open.
size_t openFiles() {
  // Each entry of /proc/self/fd is one open descriptor; the iterator's own descriptor is counted
  // in both calls of a test, so comparing them still works.
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Writes the case's bytes, then checks three things: the open fails, it leaves no descriptor open
// behind it, and the whole log matches the case's text exactly.
TEST_P(OpenForReadingFailure, LogsClosesAndReturnsNull) {
  seqtest::writeBytesToFile("in.fseq", GetParam().content);
  const size_t before = openFiles();
  EXPECT_EQ(FSEQFile::openForReading("in.fseq"), nullptr);
  // An equal count means a failed open closed whatever it had opened.
  EXPECT_EQ(openFiles(), before);
  EXPECT_EQ(seqtest::logText(), expand(GetParam().log, "in.fseq"));
}

// A version 1.0 header with channel data at offset length, 4 channels, 1 frame, a 50 ms step and
// variable headers from byte 28; later tests write records into bytes 28 to length.
Bytes v1Header(uint32_t length) { return seqtest::fixedHeader(1, 0, length, 4, 1, 50, 28); }

// The expected log is matched byte for byte, titles included. Byte 4 is the header length: 0x20
// asks for 32 bytes where the file has 10. Bytes 6 and 7 give minor 1 and major 3, logged as
// "3.1". With a header length of 4, the dump shows only those 4 bytes. An ESEQ header has no
// length field, so its dump holds 20 bytes, and its channel count at byte 8 is zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenForReadingFailure,
    ::testing::Values(
        OpenFailure{"FiveBytes",
                    {'P', 'S', 'E', 'Q', 0x1c},
                    "\n\nERROR - Error pre-reading FSEQ file (%s) header, required 8 bytes but "
                    "read 5\n"
                    "\n\nINFO - File hader peek:: (5 bytes)\n"
                    "\n\nINFO - 000000: 50 53 45 51 1c \n"},
        OpenFailure{"EmptyFile",
                    {},
                    "\n\nERROR - Error pre-reading FSEQ file (%s) header, required 8 bytes but "
                    "read 0\n"
                    "\n\nINFO - File hader peek:: (0 bytes)\n"},
        OpenFailure{"BadIdentifier",
                    {'X', 'S', 'E', 'Q', 0x1c, 0, 0, 1, 9, 9},
                    "\n\nERROR - Error pre-reading FSEQ file (%s) header, invalid identifier\n"
                    "\n\nINFO - File header peek:: (8 bytes)\n"
                    "\n\nINFO - 000000: 58 53 45 51 1c 00 00 01 \n"},
        OpenFailure{"LowerCaseIdentifier",
                    {'P', 's', 'e', 'q', 0x1c, 0, 0, 1},
                    "\n\nERROR - Error pre-reading FSEQ file (%s) header, invalid identifier\n"
                    "\n\nINFO - File header peek:: (8 bytes)\n"
                    "\n\nINFO - 000000: 50 73 65 71 1c 00 00 01 \n"},
        OpenFailure{"HeaderLongerThanFile",
                    {'P', 'S', 'E', 'Q', 0x20, 0, 0, 1, 0xAA, 0xBB},
                    "\n\nERROR - Error reading FSEQ file (%s) header, length is 32 bytes but "
                    "read 10\n"
                    "\n\nINFO - File header:: (10 bytes)\n"
                    "\n\nINFO - 000000: 50 53 45 51 20 00 00 01 aa bb \n"},
        OpenFailure{"MajorVersion3",
                    {'P', 'S', 'E', 'Q', 0x08, 0, 1, 3},
                    "\n\nERROR - Error opening FSEQ file (%s), unknown version 3.1\n"
                    "\n\nINFO - File header:: (8 bytes)\n"
                    "\n\nINFO - 000000: 50 53 45 51 08 00 01 03 \n"},
        OpenFailure{"MajorVersion3WithShortHeader",
                    {'P', 'S', 'E', 'Q', 0x04, 0, 1, 3},
                    "\n\nERROR - Error opening FSEQ file (%s), unknown version 3.1\n"
                    "\n\nINFO - File header:: (4 bytes)\n"
                    "\n\nINFO - 000000: 50 53 45 51 \n"},
        OpenFailure{"Version1HeaderTooShortForItsFields",
                    withHeader({'F', 'S', 'E', 'Q', 0x10, 0, 0, 1}, 16),
                    "\n\nERROR - Error opening FSEQ file (%s), header is 16 bytes but needs at "
                    "least 20\n"
                    "\n\nINFO - File header:: (16 bytes)\n"
                    "\n\nINFO - 000000: 46 53 45 51 10 00 00 01 00 00 00 00 00 00 00 00 \n"},
        OpenFailure{"ESeqWithoutChannels", withHeader({'E', 'S', 'E', 'Q'}, 24),
                    "\n\nERROR - Error opening FSEQ file (%s), channel count is 0\n"
                    "\n\nINFO - File header:: (20 bytes)\n"
                    "\n\nINFO - 000000: 45 53 45 51 00 00 00 00 00 00 00 00 00 00 00 00 \n"
                    "\n\nINFO - 000010: 00 00 00 00 \n"}),
    seqtest::CaseName());

// A missing path, a folder and a pipe must all give the same fopen line. A pipe with no writer
// must be refused without waiting on it, or the test would hang.
TEST(OpenForReading, MissingPathFolderAndPipeFailLikeAnUnopenableFile) {
  ASSERT_TRUE(std::filesystem::create_directory("folder.fseq"));
  ASSERT_EQ(mkfifo("pipe.fseq", 0600), 0);
  for (const char* path : {"missing.fseq", "folder.fseq", "pipe.fseq"}) {
    // Cleared so that each path's log is compared on its own.
    seqtest::clearLog();
    EXPECT_EQ(FSEQFile::openForReading(path), nullptr) << path;
    EXPECT_EQ(seqtest::logText(), "\n\nERROR - Error pre-reading FSEQ file (" + std::string(path) +
                                      "), fopen returned NULL\n");
  }
}

TEST(OpenForReading, FSeqReadsLikePSeqAndLogsItsInformation) {
  // The 28-byte header followed by 8 bytes of value 7.
  Bytes p = v1Header(28);
  Bytes frames(8, 7);
  p.insert(p.end(), frames.begin(), frames.end());
  Bytes f = p;
  // The two files differ only in the first identifier byte.
  f[0] = 'F';
  seqtest::writeBytesToFile("p.fseq", p);
  seqtest::writeBytesToFile("f.fseq", f);
  auto a = seqtest::open("p.fseq");
  auto b = seqtest::open("f.fseq");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->getSeqChannelCount(), b->getSeqChannelCount());
  EXPECT_EQ(seqtest::frameBytes(*a, 1, 4), seqtest::frameBytes(*b, 1, 4));
  // Searched for anywhere in the log; the block names f.fseq because that file was opened last.
  EXPECT_NE(seqtest::logText().find("\n\nDEBUG - Sequence File Information\n"
                                    "\n\nDEBUG - seqFilename           : f.fseq\n"
                                    "\n\nDEBUG - seqVersion            : 1.0\n"
                                    "\n\nDEBUG - seqChanDataOffset     : 28\n"
                                    "\n\nDEBUG - seqChannelCount       : 4\n"
                                    "\n\nDEBUG - seqNumPeriods         : 1\n"
                                    "\n\nDEBUG - seqStepTime           : 50ms\n"),
            std::string::npos)
      << seqtest::logText();
}

TEST(OpenForReading, ESeqIsVersion2WhateverBytes4To7Hold) {
  // A 20-byte ESEQ header, then 3 frames of 97 channels, then 5 spare bytes: 316 bytes in all.
  Bytes e(20 + 3 * 97 + 5, 0);
  e[0] = 'E';
  e[1] = 'S';
  e[2] = 'E';
  e[3] = 'Q';
  // Bytes 4 and 7 hold the header length and major version in a PSEQ header; these values must not
  // change how an ESEQ header is read.
  e[4] = 0xFF;
  e[7] = 9;
  // Byte 8 holds the channel count, 97.
  seqtest::putU32(e, 8, 97);
  seqtest::writeBytesToFile("e.fseq", e);
  auto seq = seqtest::open("e.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->isVersion2(), 1);
  EXPECT_EQ(seq->getSeqMinorVersion(), 0);
  // The channel data starts right after the 20-byte header.
  EXPECT_EQ(seq->getSeqChanDataOffset(), 20u);
  EXPECT_EQ(seq->getSeqNumPeriods(), 3u);  // the 5 bytes left over are ignored
  EXPECT_EQ(seq->getSeqStepTime(), 50u);
}

// --- the variable-header parser, through a small file class that exposes it ---

class ProbeFile : public FSEQFile {
 public:
  // Gives a concrete subclass whose only use is to expose the protected variable-header parser.
  ProbeFile(const std::string& name, FILE* f, const Bytes& header)
      : FSEQFile(name, f, header, false) {}
  using FSEQFile::readVariableHeaders;
  // These overrides do nothing, since only header parsing is used here.
  FrameData* getFrame(uint32_t) override { return nullptr; }
  void writeFileHeader() override {}
  void appendFrame(uint32_t, const uint8_t*) override {}
  uint32_t highestChannel() const override { return 0; }
};

// A copy of one parsed variable header's code, payload and extended flag, kept so results can be
// compared after the probe is gone.
struct Record {
  std::string code;
  Bytes data;
  bool extended;
};

// Parses header bytes (and a file that holds them followed by extra bytes).
std::vector<Record> parse(const Bytes& header, const Bytes& extra = {}, uint32_t start = 28) {
  // The header bytes plus any extra bytes are written to a file, because extended records read
  // their data from the file. The parser itself is given the header bytes and the offset where
  // records begin.
  Bytes file = header;
  file.insert(file.end(), extra.begin(), extra.end());
  seqtest::writeBytesToFile("vh.fseq", file);
  FILE* f = std::fopen("vh.fseq", "rb");
  ProbeFile probe("vh.fseq", f, header);
  probe.readVariableHeaders(header, start);
  std::vector<Record> out;
  // Results are copied out before the probe goes out of scope.
  for (const VariableHeader& vh : probe.variableHeaderList()) {
    out.push_back({std::string(vh.headerCode, 2), vh.payload, vh.isExtended});
  }
  return out;
}

// Record layout: a little-endian u16 length that counts the 4-byte head plus the data, then two
// code bytes, then the data. For example, length 7 is "mf" followed by 3 data bytes. at() throws
// if the head would land outside b.
void putRecord(Bytes& b, size_t at, uint32_t length, const char* code, const Bytes& data) {
  seqtest::putU16(b, at, length);
  b.at(at + 2) = static_cast<uint8_t>(code[0]);
  b.at(at + 3) = static_cast<uint8_t>(code[1]);
  std::copy(data.begin(), data.end(), b.begin() + static_cast<long>(at + 4));
}

// An 18-byte extended record: an "ED" head, the real code at +4, a u64 file offset at +6 and a u32
// data length at +14.
void putExtended(Bytes& b, size_t at, const char* code, uint64_t offset, uint32_t length) {
  putRecord(b, at, 0x1234, "ED", {});  // the length field is not looked at
  b.at(at + 4) = static_cast<uint8_t>(code[0]);
  b.at(at + 5) = static_cast<uint8_t>(code[1]);
  seqtest::putU64(b, at + 6, offset);
  seqtest::putU32(b, at + 14, length);
}

// Records at 28, 35 and 41 end at 45. The 3 bytes from 45 to 48 are too few for another record.
TEST(ReadVariableHeaders, ReadsPlainRecordsAndLogsEach) {
  Bytes h = v1Header(48);
  putRecord(h, 28, 7, "mf", {'a', 'b', 0});
  putRecord(h, 35, 6, "Zz", {1, 2});
  putRecord(h, 41, 4, "FC", {});
  const auto r = parse(h);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].code, "mf");
  EXPECT_EQ(r[0].data, (Bytes{'a', 'b', 0}));
  EXPECT_EQ(r[1].code, "Zz");
  EXPECT_EQ(r[1].data, (Bytes{1, 2}));
  EXPECT_EQ(r[2].code, "FC");
  EXPECT_TRUE(r[2].data.empty());
  // An unknown code is still kept after its DEBUG line. A zero-length record gets only an INFO
  // line, with no line end.
  EXPECT_EQ(seqtest::logText(),
            "\n\nDEBUG - Read VariableHeader: mf, length: 3 bytes\n"
            "\n\nDEBUG - Unrecognized VariableHeader code: Zz, length: 2 bytes\n"
            "\n\nDEBUG - Read VariableHeader: Zz, length: 2 bytes\n"
            "\n\nINFO - VariableHeader has 0 length data: FC");
}

TEST(ReadVariableHeaders, ShortLengthsAreEmptyRecordsFourBytesLong) {
  // A length under 4 is read as 4, so the next record is found at 32 in each case. An "ED" code
  // with such a length stays a plain, empty record.
  for (uint32_t len : {0u, 1u, 4u}) {
    Bytes h = v1Header(40);
    putRecord(h, 28, len, "ED", {});  // also for the extended code
    putRecord(h, 32, 6, "sp", {'x', 0});
    const auto r = parse(h);
    ASSERT_EQ(r.size(), 2u) << len;
    EXPECT_EQ(r[0].code, "ED");
    EXPECT_FALSE(r[0].extended);
    EXPECT_TRUE(r[0].data.empty());
    EXPECT_EQ(r[1].code, "sp");
  }
}

// The missing NUL is logged, but the data is stored as written.
TEST(ReadVariableHeaders, StringWithoutNulIsReportedAndKept) {
  Bytes h = v1Header(36);
  putRecord(h, 28, 7, "sp", {'a', 'b', 'c'});
  const auto r = parse(h);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].data, (Bytes{'a', 'b', 'c'}));
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader sp data is not NULL terminated!\n"));
}

// The "mf" record ends at 34. The "sp" record claims 20 bytes, so it would end at 54, past the
// header's 44, and parsing stops there.
TEST(ReadVariableHeaders, RecordPastTheHeaderEndsTheList) {
  Bytes h = v1Header(44);
  putRecord(h, 28, 6, "mf", {'a', 0});
  putRecord(h, 34, 20, "sp", {});
  const auto r = parse(h);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, "mf");
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader 'sp' has out of bounds data length"));
}

// A record is read only while more than 4 bytes remain. From 32, exactly 4 are left before 36, so
// "FC" is skipped.
TEST(ReadVariableHeaders, NoRecordInTheLastFourBytes) {
  Bytes h = v1Header(36);
  putRecord(h, 28, 4, "FE", {});
  putRecord(h, 32, 4, "FC", {});  // 4 bytes before the end: not looked at
  const auto r = parse(h);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, "FE");
}

// The extended record fills 28 to 46, and "sp" follows at 46. The file is 56 header bytes plus 9
// extra, so offset 59 with length 5 picks the bytes 1 to 5.
TEST(ReadVariableHeaders, ExtendedRecordReadsItsDataAndTheNextStarts18BytesOn) {
  Bytes h = v1Header(56);
  putExtended(h, 28, "FC", 56 + 3, 5);
  putRecord(h, 46, 6, "sp", {'q', 0});
  // File offsets 56 to 58 hold 9, offsets 59 to 63 hold 1 to 5, and 64 holds 9.
  const Bytes extra = {9, 9, 9, 1, 2, 3, 4, 5, 9};
  const auto r = parse(h, extra);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].code, "FC");
  EXPECT_TRUE(r[0].extended);
  EXPECT_EQ(r[0].data, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(r[1].code, "sp");
  EXPECT_FALSE(r[1].extended);
}

// The limit comes from the header, not the file: the file is 74 bytes, yet a record must still fit
// in 44.
TEST(ReadVariableHeaders, ExtendedRecordOutsideTheHeaderEndsTheList) {
  Bytes h = v1Header(44);
  putRecord(h, 28, 4, "FE", {});
  putRecord(h, 32, 18, "ED", {'F', 'C'});  // needs 18 bytes, only 12 are left
  // The file holds 30 bytes past the header, so the refusal cannot come from the file's size.
  const auto r = parse(h, Bytes(30, 0));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader 'ED' has out of bounds data length"));
}

// The file is 72 + 3 = 75 bytes. Both extended records are skipped, and parsing goes on 18 bytes
// after each, so "sp" at 64 is still read.
TEST(ReadVariableHeaders, ExtendedDataOutsideTheFileIsSkipped) {
  Bytes h = v1Header(72);
  putExtended(h, 28, "FC", 70, 10);                       // runs past the file's 75 bytes
  putExtended(h, 46, "FE", 0xFFFFFFFFFFFFFFF0ull, 0x20);  // offset + length wraps
  putRecord(h, 64, 6, "sp", {'q', 0});
  const auto r = parse(h, Bytes(3, 0));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, "sp");
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader 'FC' has out of bounds extended data"));
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader 'FE' has out of bounds extended data"));
}

// The file is 84 + 16 = 100 bytes. The extended data kept so far must stay within that length: 60
// is kept, 60 + 50 is refused, and 60 + 40 = 100 is kept.
TEST(ReadVariableHeaders, ExtendedDataHeldInAllStaysWithinTheFileLength) {
  Bytes h = v1Header(84);
  putExtended(h, 28, "FC", 0, 60);  // the file is 100 bytes long
  putExtended(h, 46, "FE", 0, 50);  // 110 bytes held: refused
  putExtended(h, 64, "mf", 20, 40);
  const auto r = parse(h, Bytes(16, 7));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].code, "FC");
  EXPECT_EQ(r[0].data.size(), 60u);
  EXPECT_EQ(r[1].code, "mf");
  EXPECT_EQ(r[1].data.size(), 40u);
  EXPECT_TRUE(seqtest::logHas("ERROR - VariableHeader 'FE' has out of bounds extended data"));
}

// Each version and compression type is tried. A frame given before writeFileHeader puts the file
// in error, is logged once, and leaves the file empty.
TEST(AppendFrame, FramesBeforeTheHeaderAreRefused) {
  for (uint32_t version : {1u, 2u}) {
    for (CompressionType type : {NoCompression, ZstdCompression}) {
      seqtest::clearLog();
      std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("early.fseq", version, type, 1));
      ASSERT_TRUE(seq);
      seq->setSeqChannelCount(4);
      seq->setSeqNumPeriods(2);
      const uint8_t frame[4] = {1, 2, 3, 4};
      seq->appendFrame(0, frame);
      EXPECT_TRUE(seq->hasError()) << version << type;
      EXPECT_TRUE(
          seqtest::logHas("\n\nERROR - Error writing FSEQ file (early.fseq), frame 0 appended "
                          "before the header\n"))
          << seqtest::logText();
      seq->appendFrame(1, frame);  // refused without another line
      // Apart from the refusal, the only line allowed is an optional "Prepared to read" line; the
      // second refusal must log nothing.
      EXPECT_EQ(seqtest::logEntries().size(), seqtest::logHas("Prepared to read") ? 2u : 1u);
      seq->finishWriting();
      seq.reset();
      // Nothing reached the disk, not even once finishWriting has run.
      EXPECT_EQ(std::filesystem::file_size("early.fseq"), 0u) << version << type;
    }
  }
}

// Uses a "-memory-" file, so nothing is written to disk.
TEST(MediaFileName, TakesTheFirstMfTextWithoutReadingPastItsData) {
  FSEQFile* seq = FSEQFile::createForWriting("-memory-", 1, NoCompression, 0);
  ASSERT_NE(seq, nullptr);
  // There is no "mf" record yet, so the name is empty.
  EXPECT_EQ(seq->mediaFileName(), "");
  VariableHeader vh;
  vh.headerCode[0] = 'm';
  vh.headerCode[1] = 'f';
  vh.payload = {'s', 'o', 'n', 'g'};  // no NUL
  seq->appendVariableHeader(vh);
  vh.payload = {'x', 0};
  seq->appendVariableHeader(vh);
  // The first record gives the name, and its text ends at the payload's end because there is no
  // NUL. The second "mf" is not used.
  EXPECT_EQ(seq->mediaFileName(), "song");
  // The factory returns a raw pointer, so it is deleted here.
  delete seq;
}

// The "mf" record fills 28 to 40. Its text stops at the first NUL, giving "a.mp3". A file that
// does not exist gives an empty name.
TEST(MediaFileName, OfAFileOpensAndReadsIt) {
  Bytes h = v1Header(40);
  putRecord(h, 28, 12, "mf", {'a', '.', 'm', 'p', '3', 0, 'z', 0});
  seqtest::writeBytesToFile("m.fseq", h);
  EXPECT_EQ(FSEQFile::mediaFileNameOf("m.fseq"), "a.mp3");
  EXPECT_EQ(FSEQFile::mediaFileNameOf("missing.fseq"), "");
}

// --- writing side of the file object ---

TEST(CreateForWriting, UnknownVersionAndUncreatableFile) {
  // The version is checked before anything is created: a log line is written and no file appears.
  EXPECT_EQ(FSEQFile::createForWriting("out.fseq", 3, NoCompression, 0), nullptr);
  EXPECT_EQ(seqtest::logText(),
            "\n\nERROR - Error creating FSEQ file (out.fseq), unknown version 3\n");
  EXPECT_FALSE(std::filesystem::exists("out.fseq"));
  seqtest::clearLog();
  // A file that cannot be created gives null without any log line.
  EXPECT_EQ(FSEQFile::createForWriting("no/such/folder/out.fseq", 2, NoCompression, 0), nullptr);
  EXPECT_EQ(seqtest::logText(), "");
}

// Memory mode writes to a byte buffer. seekTo takes fseek's whence values: 0 from the start, 1
// from the current position, 2 from the end.
TEST(MemoryMode, WritesGrowAndSeeksMove) {
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("-memory-", 2, NoCompression, 0));
  ASSERT_TRUE(seq);
  EXPECT_FALSE(seq->isFileOpen());
  // At least 1 MiB is reserved up front.
  EXPECT_GE(seq->memoryBuffer().capacity(), 1048576u);
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(seq->writeBytes(abc, 3), 3u);
  EXPECT_EQ(seq->seekTo(6, 0), 0);
  // "ab" at 6 makes the buffer 8 bytes long, with bytes 3 to 5 zero.
  EXPECT_EQ(seq->writeBytes(abc, 2), 2u);  // past the end: the gap is zero-filled
  EXPECT_EQ(seq->seekTo(1, 0), 0);
  EXPECT_EQ(seq->seekTo(1, 1), 0);
  EXPECT_EQ(seq->filePosition(), 2u);
  // Written at position 2, replacing 'c' with 'a'.
  EXPECT_EQ(seq->writeBytes(abc, 1), 1u);
  EXPECT_EQ(seq->seekTo(0, 2), 0);
  EXPECT_EQ(seq->filePosition(), 8u);
  EXPECT_EQ(seq->memoryBuffer(), (Bytes{'a', 'b', 'a', 0, 0, 0, 'a', 'b'}));
  EXPECT_FALSE(seq->hasError());
}

TEST(ErrorState, AFailedFlushIsStickyAndLoggedOnce) {
  // Every write to /dev/full fails, so the error appears when buffered data is flushed.
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("/dev/full", 1, NoCompression, 0));
  ASSERT_TRUE(seq);
  seq->setSeqChannelCount(4);
  seq->writeFileHeader();
  const uint8_t frame[4] = {1, 2, 3, 4};
  seq->appendFrame(0, frame);
  seq->finishWriting();
  EXPECT_TRUE(seq->hasError());
  // A second finishWriting and a closeFile must not log the error again.
  seq->finishWriting();
  seq->closeFile();
  EXPECT_TRUE(seq->hasError());
  size_t lines = 0;
  for (const std::string& e : seqtest::logEntries()) {
    // rfind(..., 0) == 0 is a starts-with test.
    if (e.rfind("ERROR - Error writing FSEQ file (/dev/full)", 0) == 0) ++lines;
  }
  EXPECT_EQ(lines, 1u) << seqtest::logText();
}

TEST(CopySettingsFrom, TakesValuesAndTheHighestSparseChannel) {
  // A version-2 header with channel data at 52, 15 channels, 3 frames, a 25 ms step, and variable
  // headers from 44.
  Bytes h = seqtest::fixedHeader(2, 0, 52, 15, 3, 25, 44);
  // Byte 22 gives the number of sparse ranges, 2. They follow the 32-byte fixed header as (0, 5)
  // and (100, 10).
  h[22] = 2;
  seqtest::putU24(h, 32, 0);
  seqtest::putU24(h, 35, 5);
  seqtest::putU24(h, 38, 100);
  seqtest::putU24(h, 41, 10);
  putRecord(h, 44, 8, "FC", {1, 2, 3, 4});
  // Bytes 24 to 31 hold the unique id.
  seqtest::putU64(h, 24, 777);
  Bytes file = h;
  // 3 frames of 15 channels follow the header.
  file.resize(52 + 3 * 15, 0);
  seqtest::writeBytesToFile("s.fseq", file);
  auto src = seqtest::open("s.fseq");
  ASSERT_TRUE(src);
  std::unique_ptr<FSEQFile> dst(FSEQFile::createForWriting("-memory-", 1, NoCompression, 0));
  dst->copySettingsFrom(*src);
  EXPECT_EQ(dst->getSeqNumPeriods(), 3u);
  EXPECT_EQ(dst->getSeqStepTime(), 25u);
  // 110 is 100 + 10, the end of the highest sparse range, not the stored 15 channels.
  EXPECT_EQ(dst->getSeqChannelCount(), 110u);
  EXPECT_EQ(dst->getSeqUniqueId(), 777u);
  ASSERT_EQ(dst->variableHeaderList().size(), 1u);
  // The destination keeps its own major version, 1.
  EXPECT_EQ(dst->getSeqMajorVersion(), 1);
}

}  // namespace

namespace {

TEST(LargeFiles, PositionsBeyond4GiBReadAndWrite) {
  // A sparse file: a version-1 header, then frames of 1,000,000 channels up to 5 GB. A
  // position held in 32 bits, signed or not, would miss the frame.
  const uint32_t channels = 1000000;
  Bytes h = seqtest::fixedHeader(1, 0, 28, channels, 5000, 50, 28);
  seqtest::writeBytesToFile("big.fseq", h);
  const uint64_t frame = 4500;
  // 28 + 4500 × 1,000,000 = 4,500,000,028, which is past 2^32 = 4,294,967,296.
  const uint64_t at = 28 + frame * channels;  // about 4.5 GB
  {
    FILE* f = std::fopen("big.fseq", "r+b");
    ASSERT_NE(f, nullptr);
    // Grows the file to 5,000,000,028 bytes without writing frames; fseeko with off_t reaches the
    // 64-bit offset.
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(28 + 5000ull * channels)), 0);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
    // "abc" becomes channels 0 to 2 of frame 4500.
    std::fputs("abc", f);
    std::fclose(f);
  }
  auto seq = seqtest::open("big.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->getSeqFileLength(), 28 + 5000ull * channels);
  // Reads channels 0 to 3 only. Channel 3 reads as the zero left by ftruncate.
  std::vector<ChannelRange> ranges{{0, 4}};
  seq->selectReadRanges(ranges, 0);
  EXPECT_EQ(seqtest::frameBytes(*seq, 4500, 4), (Bytes{'a', 'b', 'c', 0}));

  std::unique_ptr<FSEQFile> out(FSEQFile::createForWriting("big-out.fseq", 1, NoCompression, 0));
  ASSERT_TRUE(out);
  // A seek past 4 GiB on a new file must keep its full position.
  ASSERT_EQ(out->seekTo(at, 0), 0);
  EXPECT_EQ(out->filePosition(), at);
  EXPECT_EQ(out->writeBytes("z", 1), 1u);
  out->finishWriting();
  EXPECT_FALSE(out->hasError());
  out.reset();
  // The one byte at offset at makes the file at + 1 bytes long.
  EXPECT_EQ(std::filesystem::file_size("big-out.fseq"), at + 1);
}

}  // namespace
