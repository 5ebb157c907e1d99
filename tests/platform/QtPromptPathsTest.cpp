// The real file dialogs hand back the chosen path's own bytes, also where a name is not UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "AfxDlgs.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ModalAnswer;
using platformtesting::RealPrompts;
using testsupport::workingFolder;

namespace {
const int kBound = 20000;
const char kShownForAByte[] = "\xef\xbf\xbd";  // U+FFFD in UTF-8: how Qt shows a stray byte

// What the file-open dialog gives when the user takes the path as the dialog shows it.
std::string chosenFile(const std::string& shown) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
  ModalAnswer answer(shown, kBound);
  if (dialog.DoModal() != IDOK) return "(cancelled)";
  return dialog.GetPathName().GetString();
}
}  // namespace

TEST(QtPromptPaths, TheFileDialogGivesBackBytesThatAreNotUtf8AsTheyStandOnDisk) {
  RealPrompts real;
  const std::string home = workingFolder();
  const std::string shownFolder = home + "/caf" + kShownForAByte;
  ASSERT_EQ(mkdir("caf\xe9", 0755), 0);
  testsupport::writeFile("caf\xe9/Show1.fseq", "PSEQ");
  testsupport::writeFile("caf\xe9/Show\xe8.fseq", "PSEQ");
  // Two folders that Qt shows alike: which one was meant cannot be told.
  ASSERT_EQ(mkdir("two\xe9", 0755), 0);
  ASSERT_EQ(mkdir("two\xe8", 0755), 0);

  struct Row {
    const char* what;
    std::string shown;
    std::string bytes;
  };
  const Row rows[] = {
      {"a file in a Latin-1 folder", shownFolder + "/Show1.fseq", home + "/caf\xe9/Show1.fseq"},
      {"a Latin-1 file in a Latin-1 folder", shownFolder + "/Show" + kShownForAByte + ".fseq",
       home + "/caf\xe9/Show\xe8.fseq"},
      {"a new file in a Latin-1 folder", shownFolder + "/New.fseq", home + "/caf\xe9/New.fseq"},
      {"a folder that Qt shows like another", home + "/two" + kShownForAByte + "/Show1.fseq",
       home + "/two" + kShownForAByte + "/Show1.fseq"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(chosenFile(row.shown), row.bytes);
  }
}

TEST(QtPromptPaths, TheFolderPickerGivesBackAUtf8NameUnchanged) {
  RealPrompts real;
  const std::string name = "Caf\xc3\xa9 \xe2\x98\x85 show";  // "Café ★ show"
  ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
  const std::string chosen = workingFolder() + "/" + name;
  CFolderPickerDialog picker;
  ModalAnswer answer(chosen, kBound);
  ASSERT_EQ(picker.DoModal(), IDOK);
  EXPECT_EQ(std::string(picker.GetPathName()), chosen);
}

// Qt tests a chosen folder under the name it shows before it closes the picker; a Latin-1
// name must not look missing there (nor give back the folder above it).
TEST(QtPromptPaths, TheFolderPickerGivesBackALatin1FolderAsItStandsOnDisk) {
  RealPrompts real;
  ASSERT_EQ(mkdir("caf\xe9", 0755), 0);
  CFolderPickerDialog picker;
  ModalAnswer answer(workingFolder() + "/caf" + kShownForAByte, kBound);
  ASSERT_EQ(picker.DoModal(), IDOK);
  EXPECT_EQ(std::string(picker.GetPathName()), workingFolder() + "/caf\xe9");
}
