// FileExists: true for regular files only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Norvex_DimmingDlg.h"
#include "WorkDir.h"

TEST(FileExists, IsTrueForRegularFilesOnly) {
  testsupport::writeFile("norvex_rgbeffects.xml", "<zorb/>");
  testsupport::writeFile("locked.xml", "<Networks/>");
  ASSERT_EQ(chmod("locked.xml", 0444), 0);
  ASSERT_EQ(mkdir("show", 0755), 0);
  ASSERT_EQ(mkdir("show/norvex_networks.xml", 0755), 0);
  ASSERT_EQ(mkfifo("pipe.xml", 0644), 0);

  struct Row {
    const char* path;
    int exists;
  };
  const Row rows[] = {
      {"norvex_rgbeffects.xml", 1},
      {"locked.xml", 1},  // read-only is still a file to load
      {"missing.xml", 0},
      {"", 0},
      {"show", 0},                      // a folder
      {"show/norvex_networks.xml", 0},  // a folder named like the file
      {"show/missing/norvex_rgbeffects.xml", 0},
      {"pipe.xml", 0},   // a pipe would block the reader
      {"/dev/null", 0},  // so would a device
  };
  for (const Row& row : rows) EXPECT_EQ(FileExists(row.path) != 0, row.exists != 0) << row.path;
}
