// File attributes and the error codes behind them, for every kind of file-system object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "WinFile.h"
#include "WorkDir.h"

TEST(WinFile, AttributesTellFilesFoldersAndOtherObjectsApart) {
  testsupport::writeFile("show.xml", "<a/>");
  testsupport::writeFile("locked.xml", "<a/>");
  // Mode 0444 removes every write bit, which is what yields FILE_ATTRIBUTE_READONLY instead of
  // NORMAL.
  ASSERT_EQ(chmod("locked.xml", 0444), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);

  struct Row {
    const char* path;
    DWORD attributes;
  };
  // A folder is reported as a folder with or without a trailing slash. A named pipe and a device
  // node both come back as FILE_ATTRIBUTE_DEVICE.
  const Row rows[] = {
      {"show.xml", FILE_ATTRIBUTE_NORMAL},  {"locked.xml", FILE_ATTRIBUTE_READONLY},
      {"folder", FILE_ATTRIBUTE_DIRECTORY}, {"folder/", FILE_ATTRIBUTE_DIRECTORY},
      {"pipe", FILE_ATTRIBUTE_DEVICE},      {"/dev/null", FILE_ATTRIBUTE_DEVICE},
  };
  for (const Row& row : rows) EXPECT_EQ(GetFileAttributesA(row.path), row.attributes) << row.path;
}

TEST(WinFile, AFailedQueryLeavesItsReasonInTheLastError) {
  testsupport::writeFile("show.xml", "<a/>");
  struct Row {
    const char* path;
    DWORD error;
  };
  // An empty name counts as a missing file. A null path and a path through a missing folder or a
  // plain file both give ERROR_PATH_NOT_FOUND.
  const Row rows[] = {
      {"missing.xml", ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND},
      {"missing/show.xml", ERROR_PATH_NOT_FOUND},
      {"show.xml/inner.xml", ERROR_PATH_NOT_FOUND},  // a file where a folder should be
      {nullptr, ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    // The last error is cleared first, so a code left over from an earlier row cannot pass for
    // this row's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetFileAttributesA(row.path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), row.error) << (row.path != nullptr ? row.path : "(null)");
  }
}
