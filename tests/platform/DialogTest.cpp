// Dialogs: keys, close requests, the message map's routing, and the data exchange's bytes.
#include <gtest/gtest.h>

#include <string>

#include "TestDialog.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::Key;
using platformtesting::ScriptedPrompts;

// Enter and Space on IDC_COUNT each raise m_counts, to 2 with no OK; Enter on each of the four
// other controls sends OK instead, and the OK handler leaves the dialog open.
TEST(Dialog, EnterClicksTheFocusedPushButtonAndSendsOkElsewhere) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  ASSERT_TRUE(driver.created());

  driver.focus(IDC_COUNT);
  driver.press(Key::Enter);
  driver.press(Key::Space);
  EXPECT_EQ(dlg.m_counts, 2);
  EXPECT_EQ(dlg.m_oks, 0);

  for (int id : {IDC_TEXT, IDC_SORTED, IDC_MULTIPLE, IDC_NUMBER}) {
    driver.focus(id);
    driver.press(Key::Enter);
  }
  EXPECT_EQ(dlg.m_oks, 4);
  EXPECT_EQ(dlg.m_counts, 2);
  EXPECT_EQ(dlg.m_cancels, 0);
  EXPECT_FALSE(driver.ended());
}

// Escape, a close request and a click on IDCANCEL make three cancels without ending the dialog;
// once m_endOnCancel is set, the next Escape ends it with IDCANCEL.
TEST(Dialog, EscapeAndCloseRequestsSendCancelWhoseHandlerAloneEndsTheDialog) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  driver.focus(IDC_TEXT);
  driver.press(Key::Escape);
  driver.requestClose();
  driver.click(IDCANCEL);
  EXPECT_EQ(dlg.m_cancels, 3);
  EXPECT_FALSE(driver.ended());

  dlg.m_endOnCancel = true;
  driver.focus(IDC_SORTED);
  driver.press(Key::Escape);
  EXPECT_TRUE(driver.ended());
  EXPECT_EQ(driver.result(), IDCANCEL);
}

TEST(Dialog, WithoutHandlersOfItsOwnTheBaseMapAnswersOkAndCancel) {
  {
    CPlainDialog dlg;
    ControlDriver driver(dlg);
    driver.focus(IDC_TEXT);
    driver.press(Key::Enter);
    EXPECT_TRUE(driver.ended());
    EXPECT_EQ(driver.result(), IDOK);
  }
  {
    CPlainDialog dlg;
    ControlDriver driver(dlg);
    driver.requestClose();
    EXPECT_TRUE(driver.ended());
    EXPECT_EQ(driver.result(), IDCANCEL);
  }
}

TEST(Dialog, TheFirstControlWithATabStopTakesTheFocusAndTabFollowsTheTemplate) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  // The focus starts on IDC_COUNT, and Tab visits the controls in template order, ending at
  // IDCANCEL.
  EXPECT_EQ(driver.focusedId(), IDC_COUNT);
  const std::vector<int> expected = {IDC_COUNT,    IDC_TEXT,   IDC_SORTED,
                                     IDC_MULTIPLE, IDC_NUMBER, IDCANCEL};
  EXPECT_EQ(driver.tabOrder(), expected);
}

TEST(Dialog, ATemplateThatDoesNotExistGivesMinusOne) {
  CDialog dlg(999);
  EXPECT_EQ(dlg.DoModal(), -1);
}

TEST(Dialog, TextsGoThroughTheExchangeByteForByte) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  const std::string bytes = "/shows/caf\xE9/\xFF\xFE";  // not UTF-8
  dlg.m_strText = bytes.c_str();
  // 4294967295 is the largest 32-bit unsigned value; it must reach the control as that decimal
  // text and come back as that number.
  dlg.m_nNumber = 4294967295u;
  ASSERT_TRUE(dlg.UpdateData(FALSE));
  EXPECT_EQ(driver.text(IDC_TEXT), bytes);
  EXPECT_EQ(driver.text(IDC_NUMBER), "4294967295");

  // Clearing the members first means what UpdateData(TRUE) leaves in them can only come from the
  // controls.
  dlg.m_strText = "";
  dlg.m_nNumber = 0;
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(std::string(dlg.m_strText), bytes);
  EXPECT_EQ(dlg.m_nNumber, 4294967295u);

  // What the user types comes back as the bytes of its text.
  driver.replaceText(IDC_TEXT, "Tree 2");
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(std::string(dlg.m_strText), "Tree 2");
}

TEST(Dialog, AControlObjectLetsGoOfItsControlWhenTheWindowGoes) {
  CTestDialog dlg;
  {
    ControlDriver driver(dlg);
    ASSERT_NE(dlg.m_sorted.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_sorted.GetDlgCtrlID(), IDC_SORTED);
  }
  // Destroying the window at the driver's end sets both handles to null, so AddString fails with
  // LB_ERR until a new window binds the control again.
  EXPECT_EQ(dlg.m_sorted.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_sorted.AddString("x"), LB_ERR);
  // A second window of the same object binds the controls anew.
  ControlDriver again(dlg);
  EXPECT_EQ(dlg.m_sorted.AddString("x"), 0);
}

TEST(Dialog, UpdateWindowPaintsAControlAtOnceAndSettingItsTextDoesNot) {
  CTestDialog dlg;
  ControlDriver driver(dlg);
  CWnd* field = dlg.GetDlgItem(IDC_NUMBER);
  ASSERT_NE(field, nullptr);
  // Counts taken first: SetWindowText alone paints nothing, and UpdateWindow paints IDC_NUMBER
  // once, showing "17".
  const int before = driver.paints(IDC_NUMBER);
  const int otherBefore = driver.paints(IDC_TEXT);
  field->SetWindowText("17");
  EXPECT_EQ(driver.paints(IDC_NUMBER), before);
  field->UpdateWindow();
  EXPECT_EQ(driver.paints(IDC_NUMBER), before + 1);
  EXPECT_EQ(driver.shownText(IDC_NUMBER), "17");
  EXPECT_EQ(driver.paints(IDC_TEXT), otherBefore);  // only the one control
}
