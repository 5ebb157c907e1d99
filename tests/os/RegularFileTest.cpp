// Opening a file by a fixed name: only a regular file opens, nothing waits on what the name
// holds, and the whole content is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "RegularFile.h"
#include "WorkDir.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Names of every kind in the working folder: a file, a link to it, a folder and a pipe.
void makeNames() {
  writeFile("file", "content");
  ASSERT_EQ(symlink("file", "link"), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
}

}  // namespace

// A pipe that nobody writes, or reads, would hold a blocking open; a device or a pipe opened
// would be read or written as if it were the file.
TEST(RegularFile, OpensOnlyARegularFileAndSaysWhatElseTheNameHolds) {
  makeNames();
  struct Row {
    const char* what;
    const char* path;
    int flags;
    int error;  // 0: it opens
  };
  const Row rows[] = {
      {"a file", "file", O_RDONLY, 0},
      {"a file, for writing", "file", O_WRONLY, 0},
      {"a link to a file", "link", O_RDONLY, 0},
      {"a file made", "new", O_WRONLY | O_CREAT | O_EXCL, 0},
      {"a missing file", "missing", O_RDONLY, ENOENT},
      {"a folder", "folder", O_RDONLY, EISDIR},
      {"a pipe nobody writes", "pipe", O_RDONLY, EINVAL},
      {"a pipe nobody reads", "pipe", O_WRONLY, ENXIO},
      {"a device", "/dev/null", O_RDWR, EINVAL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    errno = 0;
    const int fd = os::openRegularFile(row.path, row.flags, 0600);
    if (row.error != 0) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, row.error);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads and writes wait as usual
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // no program it starts inherits it
    close(fd);
  }
  struct stat status;
  ASSERT_EQ(stat("new", &status), 0);
  EXPECT_EQ(status.st_mode & 0077, 0u);  // made with the mode given, less the umask
}

TEST(RegularFile, AStreamReadsOrAppendsAsFopenWould) {
  makeNames();
  FILE* appended = os::openRegularStream("file", O_WRONLY | O_APPEND, "a");
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(std::fputs(" more", appended), 1);
  EXPECT_EQ(std::fclose(appended), 0);
  FILE* read = os::openRegularStream("link", O_RDONLY, "rb");
  ASSERT_NE(read, nullptr);
  char text[32] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, read), 12u);
  EXPECT_STREQ(text, "content more");
  std::fclose(read);

  for (const char* path : {"missing", "folder", "pipe"}) {
    errno = 0;
    EXPECT_EQ(os::openRegularStream(path, O_RDONLY, "rb"), nullptr) << path;
    EXPECT_NE(errno, 0) << path;
  }
}

TEST(RegularFile, ReadsTheWholeContentOrSaysWhyNot) {
  makeNames();
  std::string large;
  for (int i = 0; i < 200000; ++i) large += static_cast<char>('a' + i % 26);
  writeFile("large", large);  // more than one read
  writeFile("empty", "");
  std::string bytes = "earlier";
  ASSERT_TRUE(os::readRegularFile("large", bytes));
  EXPECT_EQ(bytes, large);
  ASSERT_TRUE(os::readRegularFile("empty", bytes));
  EXPECT_EQ(bytes, "");

  struct Row {
    const char* path;
    int error;
  };
  const Row rows[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"pipe", EINVAL}};
  for (const Row& row : rows) {
    bytes = "earlier";
    errno = 0;
    EXPECT_FALSE(os::readRegularFile(row.path, bytes)) << row.path;
    EXPECT_EQ(errno, row.error) << row.path;
    EXPECT_EQ(bytes, "") << row.path;
  }
  EXPECT_EQ(readFile("file"), "content");
}
