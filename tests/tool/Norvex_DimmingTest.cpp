// The application's start-up and shut-down around the real modal loop.
#include <gtest/gtest.h>

#include "AfxWin.h"
#include "Norvex_Dimming.h"
#include "Norvex_DimmingDlg.h"
#include "testing/ControlDriver.h"

TEST(NorvexDimmingApp, RunsTheDialogModallyAndEndsThroughCancel) {
  // Bounded: should the click not end the loop, the dialog is ended and the test fails.
  platformtesting::ModalClick cancel(IDCANCEL, 20000);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_TRUE(cancel.clicked());
  EXPECT_STREQ(theApp.m_pszRegistryKey, "Local AppWizard-Generated Applications");
  // The ended dialog was the main window; its pointer is kept, though nothing uses it.
  EXPECT_NE(theApp.m_pMainWnd, nullptr);
  EXPECT_EQ(static_cast<CWnd*>(g_pDlg), theApp.m_pMainWnd);
}

TEST(NorvexDimmingApp, IsNamedAfterItsProgram) { EXPECT_STREQ(theApp.m_pszAppName, "tool_tests"); }
