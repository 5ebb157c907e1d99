// Test entry point for the tests that show windows: one QApplication, offscreen when unset.
#include <gtest/gtest.h>

#include "WorkDir.h"
#include "testing/GuiSession.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest does it before every run) needs no window system.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  platformtesting::GuiSession session(argc, argv);
  testsupport::installFreshWorkDir();
  return RUN_ALL_TESTS();
}
