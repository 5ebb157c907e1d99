// CString: bytes kept as given, search, and the two comparisons.
#include <gtest/gtest.h>

#include <string>

#include "CString.h"

namespace {
// Reduces a comparison result to -1, 0 or 1, because CompareNoCase is checked only for its sign:
// sign(-32) is -1.
int sign(int value) { return (value > 0) - (value < 0); }
}  // namespace

TEST(CString, KeepsEveryByteOfAText) {
  // Six bytes in, six out: the bytes above 0x7F are counted and kept, not dropped or converted.
  const CString latin1("caf\xE9 \xFF");
  EXPECT_EQ(latin1.GetLength(), 6);
  EXPECT_EQ(std::string(latin1.GetString()), "caf\xE9 \xFF");

  // The explicit length lets the text hold a zero byte; "a\0c" differs only after that zero, so
  // inequality shows the comparison reads past it.
  const CString withZero("a\0b", 3);
  EXPECT_EQ(withZero.GetLength(), 3);
  EXPECT_NE(withZero, CString("a\0c", 3));

  CString joined = CString("C:") + "\\" + CString("x\x80");
  joined += '/';
  EXPECT_EQ(std::string(joined), "C:\\x\x80/");
  EXPECT_EQ(CString(nullptr), "");
}

TEST(CString, FindGivesThePositionOrMinusOne) {
  // "song,1|a,b" has ten bytes: commas at 4 and 8, '|' at 6; a start of 5 skips the first comma,
  // and a start of 11 or -1 gives -1.
  const CString path("song,1|a,b");
  EXPECT_EQ(path.Find(","), 4);
  EXPECT_EQ(path.Find('|'), 6);
  EXPECT_EQ(path.Find(",", 5), 8);
  EXPECT_EQ(path.Find(";"), -1);
  EXPECT_EQ(path.Find(",", 11), -1);
  EXPECT_EQ(path.Find(",", -1), -1);
  EXPECT_EQ(CString("abc  --> t").Find("  -->"), 3);
}

TEST(CString, CompareNoCaseFoldsOnlyTheLettersAToZ) {
  struct Row {
    const char* a;
    const char* b;
    int expected;
  };
  const Row rows[] = {
      {"Tree", "Tree 2", -1},  // a prefix is the smaller
      {"_Arch", "arch", -1},   // '_' lies below every lower-case letter
      {"_Arch", "Bush", -1},
      {"ARCH", "arch", 0},
      {"a", "B", -1},
      {"Z", "a", 1},
      {"\xC9", "\xE9", -1},  // bytes beyond ASCII are not folded
      {"\xE9", "z", 1},      // and compare as unsigned values
      {"", "", 0},
      {"", "a", -1},
  };
  for (const Row& row : rows) {
    // Each pair is checked both ways, so swapping the operands must flip the sign.
    EXPECT_EQ(sign(CString(row.a).CompareNoCase(row.b)), row.expected) << row.a << " / " << row.b;
    EXPECT_EQ(sign(CString(row.b).CompareNoCase(row.a)), -row.expected) << row.b << " / " << row.a;
  }
  // Compare does not fold: 'A' lies below 'a', so "ARCH" is the smaller.
  EXPECT_LT(CString("ARCH").Compare("arch"), 0);
}
