// List boxes: sorted insertion, bytes kept, lines added in bulk, removal, and the two kinds of
// selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDialog.h"
#include "testing/ControlDriver.h"

using platformtesting::ControlDriver;

TEST(ListBox, ASortedListPlacesEachLineInCaseFoldingOrder) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  struct Row {
    const char* line;
    int index;  // where AddString puts it
  };
  const Row rows[] = {{"b.fseq", 0},  {"A.fseq", 0}, {"a.fseq", 1},  // equal lines keep their order
                      {"_x.fseq", 0}, {"B.fseq", 4}, {"Tree 2", 5}, {"Tree", 5}};
  // Each index is where the line lands among the lines already present, and letters compare
  // case-folded. "A" goes before "b" at 0. "a" equals "A" and goes after it at 1. "_x" goes to 0,
  // ahead of every letter, as '_' does when letters compare as lower case. "B" equals "b" and
  // follows it at 4. "Tree" goes before "Tree 2" at 5, since a line that is the start of a longer
  // one sorts first.
  for (const Row& row : rows) EXPECT_EQ(dlg.m_sorted.AddString(row.line), row.index) << row.line;
  const std::vector<std::string> expected = {"_x.fseq", "A.fseq", "a.fseq", "b.fseq",
                                             "B.fseq",  "Tree",   "Tree 2"};
  // lines() reads the stored bytes in index order, so this checks the whole resulting order and
  // not just the returned indices.
  EXPECT_EQ(driver.lines(IDC_SORTED), expected);

  // An unsorted list keeps the order of adding.
  EXPECT_EQ(dlg.m_multiple.AddString("b"), 0);
  EXPECT_EQ(dlg.m_multiple.AddString("A"), 1);
  EXPECT_EQ(driver.lines(IDC_MULTIPLE), (std::vector<std::string>{"b", "A"}));
}

TEST(ListBox, LinesGiveBackTheBytesTheyWereGiven) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  const std::string latin1 = "C:\\Shows\\caf\xE9.fseq  --> Wed Jan 02 02:03:55 1980\n";
  const std::string broken = "\xFF\xFE\x80 lights";
  dlg.m_sorted.AddString(latin1.c_str());
  dlg.m_sorted.AddString(broken.c_str());
  CString text;
  dlg.m_sorted.GetText(0, text);
  // The byte that is not UTF-8 and the trailing line end both come back unchanged; only the
  // displayed text is decoded.
  EXPECT_EQ(std::string(text), latin1);
  dlg.m_sorted.GetText(1, text);
  EXPECT_EQ(std::string(text), broken);
  // Shown decoded, with a replacement for what is not UTF-8.
  EXPECT_EQ(driver.shownLines(IDC_SORTED)[1], "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD lights");
}

TEST(ListBox, DeleteAndResetRemoveLinesAndBadIndicesChangeNothing) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  for (const char* line : {"a", "b", "c"}) dlg.m_multiple.AddString(line);
  // DeleteString returns the number of lines left: three minus one is two.
  EXPECT_EQ(dlg.m_multiple.DeleteString(1), 2);
  EXPECT_EQ(driver.lines(IDC_MULTIPLE), (std::vector<std::string>{"a", "c"}));
  // Index 2 no longer exists once two lines remain, so the call fails and the list is untouched.
  EXPECT_EQ(dlg.m_multiple.DeleteString(2), LB_ERR);
  CString text("old");
  // An out-of-range index, high or negative, empties the text rather than leaving "old" in it.
  dlg.m_multiple.GetText(5, text);
  EXPECT_TRUE(text.IsEmpty());
  dlg.m_multiple.GetText(-1, text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(dlg.m_multiple.GetCount(), 2);
  dlg.m_multiple.ResetContent();
  EXPECT_EQ(dlg.m_multiple.GetCount(), 0);
}

TEST(ListBox, AClickTogglesALineInAMultipleSelectionList) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  for (const char* line : {"30 :  Arch", "30 :  Bush", "30 :  Tree"}) {
    dlg.m_multiple.AddString(line);
  }
  EXPECT_EQ(dlg.m_multiple.GetSelCount(), 0);
  driver.clickLine(IDC_MULTIPLE, 0);
  driver.clickLine(IDC_MULTIPLE, 2);
  EXPECT_EQ(dlg.m_multiple.GetSelCount(), 2);
  int indices[3] = {-1, -1, -1};
  // GetSelItems fills the buffer in ascending index order and returns how many it wrote.
  EXPECT_EQ(dlg.m_multiple.GetSelItems(3, indices), 2);
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 2);
  // With room for only one index, the count is capped at the buffer size.
  EXPECT_EQ(dlg.m_multiple.GetSelItems(1, indices), 1);

  driver.clickLine(IDC_MULTIPLE, 0);
  EXPECT_EQ(driver.selectedLines(IDC_MULTIPLE), std::vector<int>{2});
  EXPECT_EQ(dlg.m_multiple.GetSelCount(), 1);
}

TEST(ListBox, ASingleSelectionListHasOneSelectedLineOrNone) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  for (const char* line : {"a", "b", "c"}) dlg.m_sorted.AddString(line);
  // A fresh single-selection list has no current line, so LB_ERR comes back.
  EXPECT_EQ(dlg.m_sorted.GetCurSel(), LB_ERR);
  driver.clickLine(IDC_SORTED, 1);
  EXPECT_EQ(dlg.m_sorted.GetCurSel(), 1);
  driver.clickLine(IDC_SORTED, 2);
  // Clicking the selected line again keeps it selected; a single-selection list never toggles.
  driver.clickLine(IDC_SORTED, 2);
  EXPECT_EQ(dlg.m_sorted.GetCurSel(), 2);
  EXPECT_EQ(driver.selectedLines(IDC_SORTED), std::vector<int>{2});
  // The counts of a multiple selection mean nothing here.
  EXPECT_EQ(dlg.m_sorted.GetSelCount(), LB_ERR);
  int index = 0;
  EXPECT_EQ(dlg.m_sorted.GetSelItems(1, &index), LB_ERR);
}

TEST(ListBox, RemovingTheSelectedLineLeavesNoLineSelected) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  for (const char* line : {"a", "b", "c", "d"}) dlg.m_sorted.AddString(line);
  driver.clickLine(IDC_SORTED, 1);
  // The selected "b" is removed and three lines remain; ASSERT stops here because the checks below
  // assume that removal.
  ASSERT_EQ(dlg.m_sorted.DeleteString(static_cast<UINT>(dlg.m_sorted.GetCurSel())), 3);
  EXPECT_EQ(driver.lines(IDC_SORTED), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_TRUE(driver.selectedLines(IDC_SORTED).empty());
  EXPECT_EQ(dlg.m_sorted.GetCurSel(), LB_ERR);  // a second Remove finds nothing to take

  // Another line's removal keeps the selection on the line that was chosen.
  driver.clickLine(IDC_SORTED, 2);
  dlg.m_sorted.DeleteString(0);
  EXPECT_EQ(driver.selectedLines(IDC_SORTED), std::vector<int>{1});
  CString text;
  dlg.m_sorted.GetText(dlg.m_sorted.GetCurSel(), text);
  EXPECT_EQ(std::string(text), "d");

  for (const char* line : {"1", "2", "3"}) dlg.m_multiple.AddString(line);
  driver.clickLine(IDC_MULTIPLE, 0);
  driver.clickLine(IDC_MULTIPLE, 2);
  dlg.m_multiple.DeleteString(0);
  EXPECT_EQ(driver.selectedLines(IDC_MULTIPLE), std::vector<int>{1});
  // For a multiple-selection list, GetCurSel reports the caret, the last clicked line. That was
  // index 2, which is 1 after the removal.
  EXPECT_EQ(dlg.m_multiple.GetCurSel(), 1);  // the caret stays on its line
}

TEST(ListBox, ALineShowsWithoutItsLineEndAndKeepsItsBytes) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  const std::string dated = "/shows/a.fseq  --> Wed Jan 02 02:03:55 1980\n";
  dlg.m_sorted.AddString(dated.c_str());
  dlg.m_sorted.AddString("/shows/b.fseq\r\n");
  dlg.m_sorted.AddString("/shows/c.fseq");
  // shownLines drops a trailing "\n" or "\r\n", while lines() and GetText keep it, as the checks
  // below show.
  EXPECT_EQ(driver.shownLines(IDC_SORTED),
            (std::vector<std::string>{"/shows/a.fseq  --> Wed Jan 02 02:03:55 1980",
                                      "/shows/b.fseq", "/shows/c.fseq"}));
  EXPECT_EQ(driver.lines(IDC_SORTED)[0], dated);
  CString text;
  dlg.m_sorted.GetText(1, text);
  EXPECT_EQ(std::string(text), "/shows/b.fseq\r\n");
}

TEST(ListBox, AddStringsAddsEachLineAsAddStringWould) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  dlg.m_multiple.AddString("first");
  const ListLines lines = {"b", "\xFF lights", "a.fseq  --> Wed Jan 02 02:03:55 1980\n", ""};
  // AddStrings returns the count after adding: one existing line plus four new ones makes 5. The
  // empty line counts too.
  EXPECT_EQ(dlg.m_multiple.AddStrings(lines), 5);
  EXPECT_EQ(driver.lines(IDC_MULTIPLE),
            (std::vector<std::string>{"first", "b", "\xFF lights",
                                      "a.fseq  --> Wed Jan 02 02:03:55 1980\n", ""}));
  EXPECT_EQ(driver.shownLines(IDC_MULTIPLE),
            (std::vector<std::string>{"first", "b", "\xEF\xBF\xBD lights",
                                      "a.fseq  --> Wed Jan 02 02:03:55 1980", ""}));
  CString text;
  dlg.m_multiple.GetText(2, text);
  EXPECT_EQ(std::string(text), "\xFF lights");
  // An empty batch adds nothing and still returns the current count.
  EXPECT_EQ(dlg.m_multiple.AddStrings(ListLines()), 5);
  // The lines are lines like any other: a click selects one.
  driver.clickLine(IDC_MULTIPLE, 3);
  EXPECT_EQ(driver.selectedLines(IDC_MULTIPLE), std::vector<int>{3});

  // A sorted list places each at its place in the case-folding order.
  dlg.m_sorted.AddString("B");
  // "B" was already present, so the new "b" sorts after it. "A" comes before the new "a" for the
  // same reason of arrival order, and "_" goes first.
  EXPECT_EQ(dlg.m_sorted.AddStrings({"b", "A", "a", "_"}), 5);
  EXPECT_EQ(driver.lines(IDC_SORTED), (std::vector<std::string>{"_", "A", "a", "B", "b"}));
}

// The lines of a long list are its bytes, decoded only where they are shown: every line reads
// back as it went in, a click far down selects that line by its index, and a refill drops the
// selection along with the lines.
TEST(ListBox, ALongListKeepsItsLinesAndSelectsByIndexUntilItIsRefilled) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  const int count = 100000;
  ListLines lines;
  // Each line goes in through c_str(), so it ends at its zero byte, and the 0xE9 byte is stored as
  // is.
  for (int i = 0; i < count; ++i) lines.push_back(("100 :  Prop \xE9" + std::to_string(i)).c_str());
  EXPECT_EQ(dlg.m_multiple.AddStrings(lines), count);
  const std::vector<std::string> read = driver.lines(IDC_MULTIPLE);
  ASSERT_EQ(read.size(), static_cast<size_t>(count));
  // A stride of 9973 samples eleven indices, 0 through 99730, comparing lines() with GetText
  // without reading all hundred thousand twice.
  for (int i = 0; i < count; i += 9973) {
    EXPECT_EQ(read[static_cast<size_t>(i)], "100 :  Prop \xE9" + std::to_string(i));
    CString text;
    dlg.m_multiple.GetText(i, text);
    EXPECT_EQ(std::string(text), read[static_cast<size_t>(i)]);
  }

  driver.clickLine(IDC_MULTIPLE, count - 1);
  driver.clickLine(IDC_MULTIPLE, 5);
  EXPECT_EQ(dlg.m_multiple.GetSelCount(), 2);
  int selected[2] = {-1, -1};
  EXPECT_EQ(dlg.m_multiple.GetSelItems(2, selected), 2);
  EXPECT_EQ(selected[0], 5);
  EXPECT_EQ(selected[1], count - 1);
  EXPECT_EQ(dlg.m_multiple.GetCurSel(), 5);  // the caret

  // ResetContent clears selection and caret with the lines, so the refill starts with nothing
  // selected and GetCurSel returns LB_ERR.
  dlg.m_multiple.ResetContent();
  EXPECT_EQ(dlg.m_multiple.AddStrings({"30 :  Arch", "30 :  Bush"}), 2);
  EXPECT_EQ(dlg.m_multiple.GetSelCount(), 0);
  EXPECT_EQ(dlg.m_multiple.GetCurSel(), LB_ERR);
  EXPECT_EQ(driver.lines(IDC_MULTIPLE), (std::vector<std::string>{"30 :  Arch", "30 :  Bush"}));
  EXPECT_EQ(driver.shownLines(IDC_MULTIPLE),
            (std::vector<std::string>{"30 :  Arch", "30 :  Bush"}));
  driver.clickLine(IDC_MULTIPLE, 1);
  EXPECT_EQ(driver.selectedLines(IDC_MULTIPLE), std::vector<int>{1});
}
