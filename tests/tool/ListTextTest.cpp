// The lists' line texts, with no window: the model-list line and the sequence-list entry, and
// what their parsers take from them.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "ListText.h"
#include "TimeZone.h"
#include "WorkDir.h"

TEST(ModelListLine, ShowsThePercentSignedAndTheNameWhichItsParserTakesBackAfterTheFirstColon) {
  struct Row {
    const char* what;
    uint32_t intensity;
    const char* name;
    const char* line;
    const char* parsed;  // the name the line gives back
  };
  // ModelListLine prints the percent signed, then " :  " and the name; the parser skips the first
  // colon and every blank after it, so a name's own leading blanks are lost, while a tab, a later
  // colon and trailing blanks stay.
  const Row rows[] = {
      {"a plain name", 100, "Arch", "100 :  Arch", "Arch"},
      {"the empty name", 30, "", "30 :  ", ""},
      {"a percent above 100 as stored", 250, "Tree", "250 :  Tree", "Tree"},
      {"a percent read as signed", static_cast<uint32_t>(-5), "Bush", "-5 :  Bush", "Bush"},
      {"a name holding a colon is taken whole", 40, "Arch:1", "40 :  Arch:1", "Arch:1"},
      {"leading blanks are lost", 3, "  Lead", "3 :    Lead", "Lead"},
      {"only blanks are passed over, not a tab", 3, "\tTab", "3 :  \tTab", "\tTab"},
      {"trailing blanks stay", 3, "Wide  ", "3 :  Wide  ", "Wide  "},
      {"bytes that are no UTF-8 pass as they are", 75, "Caf\xe9", "75 :  Caf\xe9", "Caf\xe9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CString line = ModelListLine(row.intensity, row.name);
    EXPECT_EQ(std::string(line), row.line);
    EXPECT_EQ(std::string(ModelListLineName(line)), row.parsed);
  }
  // A line without ':' names no model.
  EXPECT_EQ(std::string(ModelListLineName("100 Arch")), "");
}

// 2021-03-04 05:06:07 UTC.
TEST(SequenceEntry, ADatedEntryHasThePathTheMarkerAndTheLocalTimeWithItsLineEnd) {
  // Set below as both the access and the modification time of the new file.
  const time_t modified = 1614834367;
  testsupport::writeFile("Show1.fseq", "PSEQ");
  const timeval times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(utimes("Show1.fseq", times), 0);
  struct Row {
    const char* zone;
    const char* text;
  };
  // POSIX zone strings: EST5 is five hours behind UTC, so 05:06:07 becomes 00:06:07; JST-9 is nine
  // hours ahead, giving 14:06:07.
  const Row rows[] = {{"UTC0", "Show1.fseq  --> Thu Mar 04 05:06:07 2021\n"},
                      {"EST5", "Show1.fseq  --> Thu Mar 04 00:06:07 2021\n"},
                      {"JST-9", "Show1.fseq  --> Thu Mar 04 14:06:07 2021\n"}};
  for (const Row& row : rows) {
    // The zone holds for this iteration only, so each entry is made under its own zone.
    testsupport::TimeZone zone(row.zone);
    const CString entry = MakeSequenceEntry("Show1.fseq");
    EXPECT_EQ(std::string(entry), row.text) << row.zone;
    EXPECT_TRUE(SequenceEntryIsDated(entry));
    EXPECT_EQ(std::string(SequenceEntryPath(entry)), "Show1.fseq");
  }
  // A path that names no file gets no time and no marker: the entry is the path alone, which still
  // parses back whole.
  const CString bare = MakeSequenceEntry("/no/such/Show.fseq");
  EXPECT_EQ(std::string(bare), "/no/such/Show.fseq");
  EXPECT_FALSE(SequenceEntryIsDated(bare));
  EXPECT_EQ(std::string(SequenceEntryPath(bare)), "/no/such/Show.fseq");
}

TEST(SequenceEntry, ThePathPartEndsAtTheFirstMarker) {
  struct Row {
    const char* entry;
    const char* path;
    bool dated;
  };
  // Only the first marker splits: "/a  --> b  --> c" keeps "/a"; an arrow without the two blanks
  // before it, as in "/a-->b.fseq" or "/a -->b.fseq", stays part of the path; the empty entry is
  // undated with an empty path.
  const Row rows[] = {
      {"/a.fseq  --> Thu Mar 04 05:06:07 2021\n", "/a.fseq", true},
      {"/a  --> b  --> c", "/a", true},
      {"  --> x", "", true},
      {"/a-->b.fseq", "/a-->b.fseq", false},
      {"/a -->b.fseq", "/a -->b.fseq", false},
      {"", "", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(std::string(SequenceEntryPath(row.entry)), row.path) << row.entry;
    EXPECT_EQ(SequenceEntryIsDated(row.entry), row.dated) << row.entry;
  }
}
