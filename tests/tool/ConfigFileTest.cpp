// Config.txt's text, with no window: the lines it is read as and the text Save writes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "ConfigFile.h"

namespace {

// Every string given to ReadConfigText in the first test begins with this line. The ConfigText
// tests expect it as the first line of every text written.
const char kHeader[] = "Ambrel Dimming Config\n";

// A line read as "X folder", "S path" or "M name percent" (the percent after the last blank).
std::vector<std::string> shown(const std::vector<ConfigLine>& lines) {
  // Turns each ConfigLine into one plain string, so EXPECT_EQ compares vectors of strings in read
  // order and prints readable text when a row fails.
  std::vector<std::string> all;
  for (const ConfigLine& line : lines) {
    switch (line.key) {
      case ConfigKey::Folder:
        all.push_back("X " + line.value);
        break;
      case ConfigKey::Sequence:
        all.push_back("S " + line.value);
        break;
      case ConfigKey::Model:
        // std::to_string writes the sign and every digit, so -5 shows as "M C -5". An empty name
        // with percent 0 gives "M  0", with two blanks.
        all.push_back("M " + line.value + " " + std::to_string(line.percent));
        break;
    }
  }
  return all;
}

}  // namespace

TEST(ReadConfigText, ReadsKeysQuotesAndPercentsLineByLine) {
  struct Row {
    const char* name;
    std::string text;  // after the header
    std::vector<std::string> lines;
  };
  // A name of 5000 characters checks that a line is not cut short at any fixed length below that.
  const std::string longName(5000, 'n');
  // Each row's text follows kHeader, and lines is what shown should return. The zero-byte row
  // builds its text with an explicit length of 39, because the char-pointer constructor would stop
  // at the first zero byte.
  const Row rows[] = {
      {"the header alone", "", {}},
      {"a folder, a model and a sequence",
       "XPATH:\"/shows/show one\"\nMODEL:\"Arch\",40\nSEQ:\"/a.fseq\"\n",
       {"X /shows/show one", "M Arch 40", "S /a.fseq"}},
      {"a comma inside the quotes", "MODEL:\"Candy, Cane\",45\n", {"M Candy, Cane 45"}},
      {"percents as written",
       "MODEL:\"A\",150\nMODEL:\"B\",0\nMODEL:\"C\",-5\nMODEL:\"A\",7\n",
       {"M A 150", "M B 0", "M C -5", "M A 7"}},
      {"percents read like atoi, held at the 32-bit limits",
       "MODEL:\"A\", +12abc\nMODEL:\"B\",abc\nMODEL:\"C\",99999999999\nMODEL:\"D\",-99999999999\n",
       {"M A 12", "M B 0", "M C 2147483647", "M D -2147483648"}},
      {"text around the quotes is passed over", "MODEL: x \"A\" y ,5\n", {"M A 5"}},
      {"the comma is looked for after the closing quote", "MODEL:\"A,5\"\n", {}},
      {"without a closing quote no comma is found", "MODEL:\"A,5\n", {}},
      {"without a closing quote a path or folder runs to the line's end",
       "SEQ:\"/a.fseq\nXPATH:\"/show\n",
       {"S /a.fseq", "X /show"}},
      {"without a quote the line is skipped", "MODEL:A,5\nSEQ:/a.fseq\nXPATH:/show\n", {}},
      {"blanks before a key",
       "   MODEL:\"A\",5\n  SEQ:\"/a.fseq\"\n XPATH:\"/show\"\n",
       {"M A 5", "S /a.fseq", "X /show"}},
      {"a tab before a key", "\tMODEL:\"A\",5\n\tSEQ:\"/a.fseq\"\n", {}},
      {"keys in lower case or longer",
       "model:\"A\",5\nseq:\"/a\"\nMODELS:\"B\",5\nSEQ :\"/b\"\nxpath:\"/c\"\n",
       {}},
      {"a line without ':'", "MODEL\"A\",5\n", {}},
      {"lines ending in \\r\\n",
       "MODEL:\"A\",5\r\nSEQ:\"/a.fseq\"\r\nSEQ:\"/b.fseq\r\n",
       {"M A 5", "S /a.fseq", "S /b.fseq"}},
      {"a last line without a line end", "SEQ:\"/a.fseq\"\nMODEL:\"A\",5", {"S /a.fseq", "M A 5"}},
      {"a zero byte ends its line there, and empty lines say nothing",
       std::string("SEQ:\"/a\0b\"\nMODEL:\"A\",5\0,9\n\n\nMODEL:\"B\",6", 39),
       {"S /a", "M A 5", "M B 6"}},
      {"a long line is read whole", "MODEL:\"" + longName + "\",7\n", {"M " + longName + " 7"}},
      // Its entry would read as dated, and a run would rewrite "/a.fseq" in its place.
      {"a path holding the entry's arrow is left out",
       "SEQ:\"/a.fseq  --> Mon Jan  1 00:00:00 2024\"\nSEQ:\"/b.fseq\"\n",
       {"S /b.fseq"}},
      {"every line in file order, a path twice when saved twice",
       "SEQ:\"/b.fseq\"\nXPATH:\"/one\"\nSEQ:\"/a.fseq\"\nXPATH:\"/two\"\nSEQ:\"/b.fseq\"\n",
       {"S /b.fseq", "X /one", "S /a.fseq", "X /two", "S /b.fseq"}},
  };
  for (const Row& row : rows) {
    // All rows share one EXPECT_EQ, so the trace names the row that failed.
    SCOPED_TRACE(row.name);
    // A char array plus a std::string gives a std::string, so the header and the row's text, zero
    // bytes included, reach the reader as one string.
    EXPECT_EQ(shown(ReadConfigText(kHeader + row.text)), row.lines);
  }
}

TEST(ConfigText, WritesTheHeaderTheFolderEveryPercentInOrderAndEveryPath) {
  // The input includes a repeated "Arch", an empty name and INT32_MIN. The expected text keeps
  // every entry in the given order, with no merging or range check.
  const std::string text = ConfigText(
      "/shows/show one",
      {{"Wreath", 12}, {"", -3}, {"Candy, Cane", 100}, {"Arch", INT32_MIN}, {"Arch", 250}},
      {"/b.fseq", "/a b.fseq"});
  EXPECT_EQ(text,
            "Ambrel Dimming Config\nXPATH:\"/shows/show one\"\nMODEL:\"Wreath\",12\n"
            "MODEL:\"\",-3\nMODEL:\"Candy, Cane\",100\nMODEL:\"Arch\",-2147483648\n"
            "MODEL:\"Arch\",250\nSEQ:\"/b.fseq\"\nSEQ:\"/a b.fseq\"\n");
  // With an empty folder and no percents or paths, only the header and an XPATH line with empty
  // quotes are written.
  EXPECT_EQ(ConfigText("", {}, {}), "Ambrel Dimming Config\nXPATH:\"\"\n");
}

// The reader would end the first name at its quote, and take the second's line break for the
// start of a line of another key.
TEST(ConfigText, LeavesOutAModelNameThatALineCannotCarry) {
  // Only the two unreadable names are dropped. The folder line and the "ok" line after them are
  // still written.
  EXPECT_EQ(ConfigText("/show", {{"Say \"Hi\"", 1}, {"two\nXPATH:\"/etc", 2}, {"ok", 3}}, {}),
            "Ambrel Dimming Config\nXPATH:\"/show\"\nMODEL:\"ok\",3\n");
}

TEST(ConfigText, WhatItWritesReadsBackAsTheSameFolderPercentsAndPaths) {
  // Names with a comma, leading blanks, an empty string and a byte above 127 are paired with
  // percents at both 32-bit limits. This checks that the text between the quotes comes back byte
  // for byte.
  const std::vector<ConfigPercent> percents = {
      {"Caf\xe9, Left", 7}, {"", 0}, {"Star & Moon", INT32_MAX}, {"  Lead", -1}};
  const std::vector<CString> paths = {"/shows/song 1.fseq", "/shows/\xff.fseq"};
  // ConfigText's output already starts with the header, so it is read back without kHeader.
  const std::vector<ConfigLine> lines = ReadConfigText(ConfigText("/shows/a b", percents, paths));
  // The read order matches the write order: the folder, then each percent, then each path.
  EXPECT_EQ(shown(lines), (std::vector<std::string>{"X /shows/a b", "M Caf\xe9, Left 7", "M  0",
                                                    "M Star & Moon 2147483647", "M   Lead -1",
                                                    "S /shows/song 1.fseq", "S /shows/\xff.fseq"}));
}
