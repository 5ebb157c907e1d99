// Test entry point for the tests that need no user interface.
#include <gtest/gtest.h>

#include "WorkDir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::installFreshWorkDir();
  return RUN_ALL_TESTS();
}
