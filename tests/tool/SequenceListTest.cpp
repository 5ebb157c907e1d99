// The sequence list: Add Sequence, Remove Sequence From List, and the entry text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <string>
#include <vector>

#include "AfxDlgs.h"
#include "Norvex_DimmingDlg.h"
#include "ProgramState.h"
#include "TimeZone.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::ScriptedPrompts;
using testsupport::workingFolder;

namespace {

// 2021-03-04 05:06:07 UTC; five hours behind UTC it is Thursday, just after midnight.
const time_t kModified = 1614834367;
const char kModifiedText[] = "Thu Mar 04 00:06:07 2021\n";

// A file under the working folder with the known modification time; gives its full path.
std::string makeFile(const std::string& relative) {
  testsupport::writeFile(relative, "PSEQ");
  const timeval times[2] = {{kModified, 0}, {kModified, 0}};
  EXPECT_EQ(utimes(relative.c_str(), times), 0);
  return workingFolder() + "/" + relative;
}

class SequenceList : public ::testing::Test {
 protected:
  SequenceList() : m_zone("EST5"), m_driver(m_dlg) { EXPECT_EQ(mkdir("shows", 0755), 0); }

  void add(const std::string& chosen) {
    m_prompts.answer(PromptKind::FileOpen, IDOK, chosen);
    m_driver.click(IDC_ADD_SEQUENCE);
  }
  std::vector<std::string> lines() const { return m_driver.lines(IDC_SEQUENCE_LIST); }
  int changes() const { return g_nChangeCount; }

  testsupport::FreshProgramState m_fresh;
  testsupport::TimeZone m_zone;
  CNorvexDimmingDlg m_dlg;
  ControlDriver m_driver;
  ScriptedPrompts m_prompts;
};

}  // namespace

TEST_F(SequenceList, AddAsksForASequenceFileAndListsItWithItsModificationTime) {
  const std::string path = makeFile("shows/Show1.fseq");
  // Read before the file dialog and written back after it: " 45abc" comes back as "45".
  m_driver.replaceText(IDC_ALL_INTENSITY, " 45abc");
  add(path);

  ASSERT_EQ(m_prompts.records().size(), 1u);
  const PromptRequest& dialog = m_prompts.records()[0];
  EXPECT_EQ(dialog.kind, PromptKind::FileOpen);
  EXPECT_EQ(
      dialog.filters,
      (std::vector<std::pair<std::string, std::string>>{{"Sequence FSEQ (*.fseq)", "*.fseq"}}));
  EXPECT_EQ(dialog.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR |
                              OFN_NOTESTFILECREATE | OFN_EXPLORER);
  EXPECT_EQ(lines(), std::vector<std::string>{path + "  --> " + kModifiedText});
  EXPECT_EQ(changes(), 1);
  EXPECT_EQ(m_dlg.m_nAllIntensity, 45u);
  EXPECT_EQ(m_driver.shownText(IDC_ALL_INTENSITY), "45");
  EXPECT_EQ(m_dlg.m_bBusy, 0);
}

TEST_F(SequenceList, EntriesStandInTextOrderAndAPathIsListedOnceByItsExactBytes) {
  const std::string b = makeFile("shows/b.fseq");
  const std::string a = makeFile("shows/a.fseq");
  const std::string missing = workingFolder() + "/shows/C.fseq";
  for (const std::string& path : {b, missing, a}) add(path);
  const std::string dated = std::string("  --> ") + kModifiedText;
  EXPECT_EQ(lines(), (std::vector<std::string>{a + dated, b + dated, missing}));
  EXPECT_EQ(changes(), 3);

  // The same paths again: the path part decides.
  m_driver.replaceText(IDC_ALL_INTENSITY, "50x");
  add(a);
  add(missing);
  EXPECT_EQ(lines().size(), 3u);
  EXPECT_EQ(changes(), 3);
  EXPECT_EQ(m_driver.shownText(IDC_ALL_INTENSITY), "50");  // written back after a duplicate too

  // Names that differ only in case are two files here, and both are listed; the list still
  // sorts without regard to case, so those of equal text apart from case stand in the order
  // of adding.
  const std::string upper = makeFile("shows/Show.fseq");
  const std::string lower = makeFile("shows/show.fseq");
  const std::string otherCase = workingFolder() + "/shows/c.fseq";
  for (const std::string& path : {upper, lower, otherCase, lower, upper}) add(path);
  EXPECT_EQ(lines(), (std::vector<std::string>{a + dated, b + dated, missing, otherCase,
                                               upper + dated, lower + dated}));
  EXPECT_EQ(changes(), 6);
}

TEST_F(SequenceList, PathsThatCouldNotComeBackAsTheyWentAreRefusedWithTheirMessage) {
  struct Row {
    const char* name;
    const char* path;
    const char* message;
  };
  const Row rows[] = {
      {"comma", "/shows/song,1.fseq", "Please Remove the comma (,) embedded in the Filename"},
      {"bar", "/shows/a|b.fseq", "Please Remove the bar (|) embedded in the Filename"},
      {"comma before bar", "/shows/a|b,c.fseq",
       "Please Remove the comma (,) embedded in the Filename"},
      {"quote", "/shows/\"best\".fseq", "Please Remove the quote (\") embedded in the Filename"},
      {"arrow", "/shows/a  --> b.fseq", "Please Remove the arrow (-->) embedded in the Filename"},
      {"line feed", "/shows/a\nb.fseq", "Please Remove the line break embedded in the Filename"},
      {"carriage return", "/shows/a\rb.fseq",
       "Please Remove the line break embedded in the Filename"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = m_prompts.records().size();
    m_prompts.answer(PromptKind::FileOpen, IDOK, row.path).answer(PromptKind::AppMessageBox, IDOK);
    m_driver.click(IDC_ADD_SEQUENCE);
    ASSERT_EQ(m_prompts.records().size(), before + 2);
    const PromptRequest& shown = m_prompts.records().back();
    EXPECT_EQ(shown.kind, PromptKind::AppMessageBox);
    EXPECT_EQ(shown.text, row.message);
    EXPECT_EQ(shown.title, AfxGetApp()->m_pszAppName);
    EXPECT_EQ(shown.buttons, MB_OK);
    EXPECT_EQ(m_dlg.m_bBusy, 0);
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(changes(), 0);
  // A "-->" without the two blanks before it is an ordinary name.
  add("/shows/a-->b.fseq");
  EXPECT_EQ(lines(), std::vector<std::string>{"/shows/a-->b.fseq"});
}

TEST_F(SequenceList, ACancelledOrBusyChoiceAddsNothing) {
  const std::string path = makeFile("shows/a.fseq");
  // A percent field that does not read shows its message, and the file dialog still comes.
  m_driver.replaceText(IDC_SELECTED_INTENSITY, "abc");
  m_prompts.answer(PromptKind::AppMessageBox).answer(PromptKind::FileOpen, IDCANCEL);
  m_driver.click(IDC_ADD_SEQUENCE);
  EXPECT_TRUE(lines().empty());
  ASSERT_EQ(m_prompts.records().size(), 2u);
  EXPECT_EQ(m_prompts.records()[0].text, "Enter a positive integer.");
  m_driver.replaceText(IDC_SELECTED_INTENSITY, "30");

  m_dlg.m_bBusy = 1;
  add(path);  // the dialog still comes, its choice is dropped
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(m_dlg.m_bBusy, 1);
  EXPECT_EQ(changes(), 0);
  m_dlg.m_bBusy = 0;
}

TEST_F(SequenceList, AnyLengthOfPathGetsItsTime) {
  std::string relative = "shows";
  while (relative.size() < 400) {
    relative += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(relative.c_str(), 0755), 0);
  }
  const std::string path = makeFile(relative + "/Show.fseq");
  add(path);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], path + "  --> " + kModifiedText);
  EXPECT_EQ(std::string(SequenceEntryPath(lines()[0].c_str())), path);
}

TEST_F(SequenceList, RemoveTakesTheSelectedEntryOnly) {
  for (const char* path : {"/shows/a.fseq", "/shows/b.fseq", "/shows/c.fseq"}) add(path);
  const int added = changes();

  m_driver.click(IDC_REMOVE_SEQUENCE);  // nothing selected
  EXPECT_EQ(lines().size(), 3u);
  EXPECT_EQ(changes(), added);

  m_driver.clickLine(IDC_SEQUENCE_LIST, 1);
  m_dlg.m_bBusy = 1;
  m_driver.click(IDC_REMOVE_SEQUENCE);
  EXPECT_EQ(lines().size(), 3u);
  m_dlg.m_bBusy = 0;

  m_driver.replaceText(IDC_ALL_INTENSITY, "60%");
  m_driver.click(IDC_REMOVE_SEQUENCE);
  EXPECT_EQ(lines(), (std::vector<std::string>{"/shows/a.fseq", "/shows/c.fseq"}));
  EXPECT_EQ(changes(), added + 1);
  EXPECT_EQ(m_driver.shownText(IDC_ALL_INTENSITY), "60");
  // Nothing is selected now, so a second press removes nothing.
  m_driver.click(IDC_REMOVE_SEQUENCE);
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_EQ(changes(), added + 1);
}
