// Prompts: what each kind hands to the prompt service, and how the scripted service answers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "AfxDlgs.h"
#include "AfxWin.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ScriptedPrompts;

TEST(Prompts, MessageBoxesCarryTheirTitleIconAndButtons) {
  const std::string app = AfxGetApp()->m_pszAppName;
  CWnd owner;
  ScriptedPrompts prompts;
  // Answers are queued in order, and each prompt takes the next one, which must be of its own
  // kind.
  prompts.answer(PromptKind::AppMessageBox, IDOK)
      .answer(PromptKind::AppMessageBox, IDOK)
      .answer(PromptKind::WindowMessageBox, IDOK)
      .answer(PromptKind::WindowMessageBox, IDOK)
      .answer(PromptKind::WindowMessageBox, IDNO)
      .answer(PromptKind::WindowMessageBox, IDYES);

  // An AfxMessageBox that names no icon is recorded with MB_ICONEXCLAMATION, and its title is the
  // application's name.
  EXPECT_EQ(AfxMessageBox("Please Remove the comma (,) embedded in the Filename", MB_OK, 0), IDOK);
  AfxMessageBox("question", MB_YESNO | MB_ICONQUESTION);
  // A window MessageBox given no caption uses the application's name, while an explicit "" caption
  // is kept empty, as the expected rows show.
  owner.MessageBox("Does NOT Appear to be an Norvex Folder");
  owner.MessageBox("Some Error in Modifing FSEQ File", "", MB_OK);
  EXPECT_EQ(owner.MessageBox("Do You Wish to SAVE your Changes?", "", MB_YESNO), IDNO);
  EXPECT_EQ(owner.MessageBox("Go on?", "Caption", MB_YESNO), IDYES);

  struct Row {
    PromptKind kind;
    std::string title;
    std::string text;
    UINT icon;
    UINT buttons;
  };
  const Row expected[] = {
      {PromptKind::AppMessageBox, app, "Please Remove the comma (,) embedded in the Filename",
       MB_ICONEXCLAMATION, MB_OK},
      {PromptKind::AppMessageBox, app, "question", MB_ICONQUESTION, MB_YESNO},
      {PromptKind::WindowMessageBox, app, "Does NOT Appear to be an Norvex Folder", 0, MB_OK},
      {PromptKind::WindowMessageBox, "", "Some Error in Modifing FSEQ File", 0, MB_OK},
      {PromptKind::WindowMessageBox, "", "Do You Wish to SAVE your Changes?", 0, MB_YESNO},
      {PromptKind::WindowMessageBox, "Caption", "Go on?", 0, MB_YESNO},
  };
  // ASSERT is used because the loop below indexes six records.
  ASSERT_EQ(prompts.records().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const PromptRequest& seen = prompts.records()[i];
    EXPECT_EQ(seen.kind, expected[i].kind) << i;
    EXPECT_EQ(seen.title, expected[i].title) << i;
    EXPECT_EQ(seen.text, expected[i].text) << i;
    EXPECT_EQ(seen.icon, expected[i].icon) << i;
    EXPECT_EQ(seen.buttons, expected[i].buttons) << i;
  }
  // Record 2 is the first window MessageBox; it carries the window it was called on, whereas
  // AfxMessageBox has no owner to record.
  EXPECT_EQ(prompts.records()[2].owner, &owner);
}

TEST(Prompts, PickersGiveTheChosenPathOnlyWhenConfirmed) {
  ScriptedPrompts prompts;
  prompts.answer(PromptKind::FolderPicker, IDOK, "/home/show/caf\xE9")
      .answer(PromptKind::FolderPicker, IDCANCEL, "/ignored")
      .answer(PromptKind::FileOpen, IDOK, "/home/show/Show1.fseq");

  // DoModal returns the queued code, and GetPathName gives the queued path byte for byte,
  // including the 0xE9 byte.
  CFolderPickerDialog folder;
  ASSERT_EQ(folder.DoModal(), IDOK);
  EXPECT_EQ(std::string(folder.GetPathName()), "/home/show/caf\xE9");
  // The second answer carries a path too, but with IDCANCEL the dialog hands back no path.
  CFolderPickerDialog cancelled;
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(cancelled.GetPathName().IsEmpty());

  CFileDialog file(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
  // The filter follows the zero-separated form: pairs of a description and a pattern, ended by an
  // empty string. It reaches the service split into pairs.
  file.GetOFN().lpstrFilter = "Sequence FSEQ (*.fseq)\0*.fseq\0\0";
  file.GetOFN().Flags |= 0x9000A;
  ASSERT_EQ(file.DoModal(), IDOK);
  EXPECT_EQ(std::string(file.GetPathName()), "/home/show/Show1.fseq");

  const PromptRequest& seen = prompts.records()[2];
  EXPECT_EQ(seen.kind, PromptKind::FileOpen);
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].first, "Sequence FSEQ (*.fseq)");
  EXPECT_EQ(seen.filters[0].second, "*.fseq");
  // The flags are compared as one whole word: the two constructor flags plus whatever the OR above
  // added.
  EXPECT_EQ(seen.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR |
                            OFN_NOTESTFILECREATE | OFN_EXPLORER);
}

TEST(Prompts, AFilterGivenToTheFileDialogsConstructorUsesBars) {
  ScriptedPrompts prompts;
  prompts.answer(PromptKind::FileOpen, IDCANCEL);
  // The constructor's filter uses '|' between fields and "||" at the end; it yields the same
  // pairs, here two.
  CFileDialog file(TRUE, "fseq", nullptr, 0, "Sequences (*.fseq)|*.fseq|All files|*.*||");
  EXPECT_EQ(file.DoModal(), IDCANCEL);
  ASSERT_EQ(prompts.records()[0].filters.size(), 2u);
  EXPECT_EQ(prompts.records()[0].filters[1].first, "All files");
  EXPECT_EQ(prompts.records()[0].filters[1].second, "*.*");
}

TEST(Prompts, BeepGoesThroughTheServiceWithItsToneAndLength) {
  ScriptedPrompts prompts;
  // Without expectBeep, a Beep counts as an unexpected prompt, as a test below shows.
  prompts.expectBeep();
  EXPECT_TRUE(Beep(1000, 200));
  ASSERT_EQ(prompts.records().size(), 1u);
  EXPECT_EQ(prompts.records()[0].kind, PromptKind::Beep);
  EXPECT_EQ(prompts.records()[0].frequency, 1000u);
  EXPECT_EQ(prompts.records()[0].duration, 200u);
}

TEST(Prompts, AnUnexpectedPromptFailsTheTestAtOnce) {
  // With nothing queued, the first prompt is a failure that does not stop the test.
  // EXPECT_NONFATAL_FAILURE checks the failure message contains this text, and the inner
  // expectation shows the value the box still returns.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompts prompts;
        EXPECT_EQ(AfxMessageBox("surprise"), IDOK);
      },
      "unexpected AfxMessageBox \"surprise\"");
  // The queue holds a folder picker, so the MessageBox of another kind is reported by both kinds.
  // The call still returns the value the inner expectation names.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompts prompts;
        prompts.answer(PromptKind::FolderPicker, IDOK, "/x");
        CWnd owner;
        EXPECT_EQ(owner.MessageBox("Save?", "", MB_YESNO), IDNO);
      },
      "a folder picker was expected, but a MessageBox \"Save?\" came");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompts prompts;
        Beep(1000, 200);
      },
      "unexpected Beep");
}

TEST(Prompts, AnAnswerLeftUnusedFailsTheTestAtTheEnd) {
  // The unused answer is reported only when prompts goes out of scope at the end of the block.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedPrompts prompts;
        prompts.answer(PromptKind::FileOpen, IDOK, "/a.fseq");
      },
      "a file-open dialog was expected but never came");
}
