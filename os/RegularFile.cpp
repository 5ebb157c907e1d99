// Opening and reading a file by a fixed name without waiting on what the name holds.
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace os {

int openRegularFile(const char* path, int flags, mode_t mode) {
  // O_NOCTTY keeps a terminal device of that name from becoming the process's controlling terminal
  // while it is checked.
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat status;
  int error = 0;
  if (fstat(fd, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  } else {
    // Only a regular file gets here; blocking is restored so that later reads and writes wait as
    // usual.
    const int fileFlags = fcntl(fd, F_GETFL);
    if (fileFlags < 0 || fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0) return fd;
  close(fd);
  // The saved reason is restored, since close could overwrite errno.
  errno = error;
  return -1;
}

FILE* openRegularStream(const char* path, int flags, const char* streamMode, mode_t mode) {
  const int fd = openRegularFile(path, flags, mode);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, streamMode);
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

bool readRegularFile(const char* path, std::string& bytes) {
  bytes.clear();
  const int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried rather than taken as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      close(fd);
      errno = error;
      // A zero return is end of file and success; a negative one is a read error.
      return n == 0;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace os
