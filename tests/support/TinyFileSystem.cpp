// A tmpfs of the test's own, mounted in a private mount namespace, and filling it up.
#include "TinyFileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

bool writeText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string mountPrivateTmpfs(const std::string& folder, const std::string& options) {
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return failure("mkdir");
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return failure("a mount namespace");
  } else {
    // The user keeps its own numbers inside, so that its files stay its own.
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failure("a user namespace");
    if (!writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/uid_map", uid + " " + uid + " 1") ||
        !writeText("/proc/self/gid_map", gid + " " + gid + " 1")) {
      return failure("the user namespace's numbers");
    }
  }
  // Nothing mounted from here on reaches the namespace this one was copied from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failure("private mounts");
  }
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return failure("mounting a tmpfs");
  }
  return std::string();
}

void unmountPrivateTmpfs(const std::string& folder) { umount2(folder.c_str(), MNT_DETACH); }

bool fillFileSystem(const std::string& folder) {
  int error = 0;
  for (int i = 0; error == 0; ++i) {
    const std::string name = folder + "/inode." + std::to_string(i);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) error = errno;
    if (fd >= 0) close(fd);
  }
  if (error != ENOSPC) return false;
  // The first of them takes the bytes.
  const std::string last = folder + "/inode.0";
  const int fd = open(last.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string block(4096, 'x');
  ssize_t n = 0;
  while ((n = write(fd, block.data(), block.size())) > 0) {
  }
  error = errno;
  close(fd);
  return n < 0 && error == ENOSPC;
}

}  // namespace testsupport
