// The log's exact bytes, the hex dump, and the little-endian byte helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "SeqTestUtil.h"
#include "WorkDir.h"

namespace {

// Each message is "\n\n", its level, " - ", then the formatted text, with no line end added; "one
// %d\n" gives "\n\nDEBUG - one 1\n".
TEST(FSEQLog, WritesPrefixAndTextWithNoLineEndAdded) {
  logDebugMessage(1, "one %d\n", 1);
  logErrorMessage(1, "two %s", "x");
  // An empty text still writes the prefix.
  logInfoMessage(1, "%s", "");
  EXPECT_EQ(seqtest::logText(), "\n\nDEBUG - one 1\n\n\nERROR - two x\n\nINFO - ");
}

// The cut applies to the text only: 300 characters become 254, and the prefix is added in full.
TEST(FSEQLog, CutsTextTo254Characters) {
  const std::string text(300, 'a');
  logErrorMessage(1, "%s", text.c_str());
  EXPECT_EQ(seqtest::logText(), "\n\nERROR - " + std::string(254, 'a'));
}

// Text from an earlier run is kept, and the new message goes after it.
TEST(FSEQLog, AppendsToAnExistingLog) {
  testsupport::writeFile("FSEQ_LOG.txt", "earlier run");
  logInfoMessage(1, "next");
  EXPECT_EQ(seqtest::logText(), "earlier run\n\nINFO - next");
}

// What is no regular file in the log's place takes no message, and is not waited on: opening a
// pipe that nobody reads would hang, and one that is read would carry the log elsewhere.
TEST(FSEQLog, GoesOnWhenTheLogIsNoFileItCanWrite) {
  // Each row names the kind of blocker and makes it at the log's path.
  struct Row {
    const char* what;
    bool (*make)();
  };
  const Row rows[] = {
      {"a folder", [] { return std::filesystem::create_directory("FSEQ_LOG.txt"); }},
      {"a pipe", [] { return mkfifo("FSEQ_LOG.txt", 0644) == 0; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(row.make());
    // Must return at once and write nothing.
    logErrorMessage(1, "lost");
    if (std::filesystem::is_fifo("FSEQ_LOG.txt")) {
      // A nonblocking reader lets a writer open the pipe, so the next message could reach it if
      // logging did write to pipes.
      const int reader = open("FSEQ_LOG.txt", O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      logErrorMessage(1, "lost while read");
      char byte;
      EXPECT_EQ(read(reader, &byte, 1), 0);  // no writer ever held it: end of file at once
      close(reader);
    }
    // Once the blocker is gone, the next message creates a regular file that holds only that
    // message; the earlier messages were dropped.
    ASSERT_TRUE(std::filesystem::remove("FSEQ_LOG.txt"));
    logErrorMessage(1, "next");
    EXPECT_EQ(seqtest::logText(), "\n\nERROR - next");
    // Removed so the next row starts with no log.
    ASSERT_TRUE(std::filesystem::remove("FSEQ_LOG.txt"));
  }
}

struct DumpCase {
  const char* name;
  int length;
  const char* expected;
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class HexDump : public ::testing::TestWithParam<DumpCase> {};

// The data runs 0xa0 to 0xb0. The title is written unformatted, so "%s" stays, followed by ": (n
// bytes)". Each line gives a 6-digit hex offset and 16 values, each followed by a space.
TEST_P(HexDump, WritesTitleAndLinesOf16Values) {
  uint8_t data[17];
  for (int i = 0; i < 17; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  logHexDump("Title %s:", data, GetParam().length);
  EXPECT_EQ(seqtest::logText(), GetParam().expected);
}

// 16 bytes fill exactly one line. The 17th byte starts a second line at offset 000010, which is 16
// in hex.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HexDump,
    ::testing::Values(
        DumpCase{"Empty", 0, "\n\nINFO - Title %s:: (0 bytes)\n"},
        DumpCase{"Eight", 8,
                 "\n\nINFO - Title %s:: (8 bytes)\n"
                 "\n\nINFO - 000000: a0 a1 a2 a3 a4 a5 a6 a7 \n"},
        DumpCase{"Sixteen", 16,
                 "\n\nINFO - Title %s:: (16 bytes)\n"
                 "\n\nINFO - 000000: a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af \n"},
        DumpCase{"Seventeen", 17,
                 "\n\nINFO - Title %s:: (17 bytes)\n"
                 "\n\nINFO - 000000: a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af \n"
                 "\n\nINFO - 000010: b0 \n"}),
    seqtest::CaseName());

// Values are written in lower case, as in the open failures' dumps.
TEST(HexDump, DumpsAHeaderPeekInLowerCase) {
  const uint8_t peek[8] = {0x50, 0x53, 0x45, 0x51, 0x1c, 0x00, 0x00, 0x01};
  logHexDump("File header peek:", peek, 8);
  EXPECT_EQ(seqtest::logText(),
            "\n\nINFO - File header peek:: (8 bytes)\n"
            "\n\nINFO - 000000: 50 53 45 51 1c 00 00 01 \n");
}

TEST(ByteHelpers, ReadLittleEndianFields) {
  const uint8_t b[] = {0x01, 0x02, 0x00, 0xFF, 0x80, 0x7F, 0x10, 0x20, 0x30};
  // Bytes 01 02 give 0x0201. Read as 24 bits, the added 00 still gives 0x000201, which is 513.
  EXPECT_EQ(readUInt16LE(b), 0x0201u);
  EXPECT_EQ(readUInt24LE(b), 513u);
  EXPECT_EQ(readUInt32LE(b + 2), 0x7F80FF00u);
  EXPECT_EQ(readUInt24LE(b + 3), 0x7F80FFu);
  // The bytes 02 00 ff 80 7f 10 20 30, least significant first.
  EXPECT_EQ(readUInt64LE(b + 1), 0x3020107F80FF0002ull);
}

// Each writer sets only its width of bytes, starting at buf + 1, and the 0xEE guard bytes on both
// sides stay.
TEST(ByteHelpers, WritersTouchExactlyTheirBytes) {
  struct Case {
    int width;
    uint32_t value;
    uint8_t expected[6];
  };
  // 70000 is 0x11170: 16 bits keep 0x1170, and 24 bits drop the 0xAB of 0xAB123456.
  const Case cases[] = {
      {2, 70000, {0xEE, 0x70, 0x11, 0xEE, 0xEE, 0xEE}},
      {3, 0xAB123456, {0xEE, 0x56, 0x34, 0x12, 0xEE, 0xEE}},
      {4, 0xAB123456, {0xEE, 0x56, 0x34, 0x12, 0xAB, 0xEE}},
  };
  for (const Case& c : cases) {
    uint8_t buf[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    if (c.width == 2) writeUInt16LE(buf + 1, c.value);
    if (c.width == 3) writeUInt24LE(buf + 1, c.value);
    if (c.width == 4) writeUInt32LE(buf + 1, c.value);
    EXPECT_EQ(std::string(buf, buf + 6), std::string(c.expected, c.expected + 6)) << c.width;
  }
}

TEST(ByteHelpers, RoundTo4) {
  // Rounds up to a multiple of 4. 2147483645 comes back unchanged, because rounding it would give
  // 2147483648, past the int32 maximum.
  const int32_t cases[][2] = {{0, 0},
                              {1, 4},
                              {3, 4},
                              {4, 4},
                              {5, 8},
                              {12, 12},
                              {65533, 65536},
                              {2147483644, 2147483644},
                              {2147483645, 2147483645}};
  for (const auto& c : cases) EXPECT_EQ(roundTo4(c[0]), c[1]) << c[0];
  // The 64-bit form rounds 4294967295 up past 32 bits.
  EXPECT_EQ(roundTo4(uint64_t{4294967295u}), uint64_t{4294967296u});
}

}  // namespace
