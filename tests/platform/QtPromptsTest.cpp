// The prompts people see: real message boxes and file dialogs, answered from the event loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AfxDlgs.h"
#include "AfxWin.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ModalAnswer;
using platformtesting::ModalInput;
using platformtesting::PromptInput;
using platformtesting::RealPrompts;
using testsupport::workingFolder;

namespace {
const int kBound = 20000;
}  // namespace

TEST(QtPrompts, MessageBoxesShowTheirTitleTextAndIconAndGiveTheButtonPressed) {
  RealPrompts real;
  {
    // ModalAnswer presses the button with this text once the box is open from the event loop, and
    // records what the box showed.
    ModalAnswer answer("OK", kBound);
    EXPECT_EQ(AfxMessageBox("Enter a positive integer."), IDOK);
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(answer.shown().title, AfxGetApp()->m_pszAppName);
    EXPECT_EQ(answer.shown().text, "Enter a positive integer.");
    // With no icon given, AfxMessageBox shows the warning icon.
    EXPECT_EQ(answer.shown().icon, "warning");
    EXPECT_EQ(answer.shown().buttons, std::vector<std::string>{"OK"});
  }
  CWnd owner;
  for (const char* button : {"Yes", "No"}) {
    ModalAnswer answer(button, kBound);
    const int result = owner.MessageBox("Do You Wish to SAVE your Changes?", "", MB_YESNO);
    EXPECT_EQ(result, std::string(button) == "Yes" ? IDYES : IDNO);
    // What the window system gets: a blank, not the application's name in place of "".
    EXPECT_EQ(answer.shown().title, " ");
    EXPECT_EQ(answer.shown().icon, "");
    EXPECT_EQ(answer.shown().buttons, (std::vector<std::string>{"Yes", "No"}));
  }
}

// Esc and close requests would answer No, the escape button Qt gives a Yes/No box: the question
// stays until Yes or No is chosen. An OK box still closes on either.
TEST(QtPrompts, AYesNoBoxIsAnsweredOnlyByItsButtonsAndTheirKeys) {
  RealPrompts real;
  using In = PromptInput;
  struct Row {
    const char* what;
    UINT buttons;
    std::vector<PromptInput> inputs;  // the last answers
    int result;
  };
  const Row rows[] = {
      {"Esc and close requests, then Return",
       MB_YESNO,
       {In::Escape, In::CloseRequest, In::Escape, In::CloseRequest, In::Return},
       IDYES},
      {"a close request, then Y", MB_YESNO, {In::CloseRequest, In::Y}, IDYES},
      {"Esc, then N", MB_YESNO, {In::Escape, In::N}, IDNO},
      {"an OK box closes on Esc", MB_OK, {In::Escape}, IDOK},
      {"an OK box closes on a close request", MB_OK, {In::CloseRequest}, IDOK},
  };
  CWnd owner;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // ModalInput sends the row's inputs in order to the open box. openAfter records, for each
    // input but the last, whether the box was still open after it.
    ModalInput input(row.inputs, kBound);
    EXPECT_EQ(owner.MessageBox("Do You Wish to SAVE your Changes?", "", row.buttons), row.result);
    EXPECT_TRUE(input.delivered());
    // Every input before the last must leave the box open, so only the final input decides the
    // result.
    EXPECT_EQ(input.openAfter(), std::vector<bool>(row.inputs.size() - 1, true));
  }
}

TEST(QtPrompts, TheFileDialogGivesTheChosenFileAndLeavesTheWorkingFolder) {
  RealPrompts real;
  const std::string home = workingFolder();
  ASSERT_EQ(mkdir("shows", 0755), 0);
  testsupport::writeFile("shows/Show1.fseq", "PSEQ");
  const std::string chosen = home + "/shows/Show1.fseq";

  // The flags and filter go into GetOFN before DoModal, which is when the dialog reads them.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
  dialog.GetOFN().lpstrFilter = "Sequence FSEQ (*.fseq)\0*.fseq\0\0";
  dialog.GetOFN().Flags |= 0x9000A;
  ModalAnswer answer(chosen, kBound);
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::string(dialog.GetPathName()), chosen);
  // The working folder is the same after the dialog closes, so relative paths used later still
  // resolve against home.
  EXPECT_EQ(workingFolder(), home);
  EXPECT_EQ(answer.shown().nameFilters, std::vector<std::string>{"Sequence FSEQ (*.fseq)"});
  // The dialog is an open dialog, not a save dialog, and it does not insist that the chosen file
  // already exist.
  EXPECT_FALSE(answer.shown().existingFilesOnly);
  EXPECT_FALSE(answer.shown().save);

  CFileDialog cancelled(TRUE);
  // An empty answer cancels, and the cancelled dialog leaves GetPathName empty.
  ModalAnswer cancel("", kBound);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancelled.GetPathName().IsEmpty());
}

TEST(QtPrompts, TheFolderPickerGivesTheChosenFolder) {
  RealPrompts real;
  ASSERT_EQ(mkdir("show folder", 0755), 0);
  const std::string chosen = workingFolder() + "/show folder";
  CFolderPickerDialog picker;
  ModalAnswer answer(chosen, kBound);
  ASSERT_EQ(picker.DoModal(), IDOK);
  EXPECT_EQ(std::string(picker.GetPathName()), chosen);
  // The picker is set to show folders only.
  EXPECT_TRUE(answer.shown().foldersOnly);
}
