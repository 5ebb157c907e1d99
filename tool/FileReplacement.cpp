// Replacing a file's content all or nothing: the file is written beside its target and renamed
// over it once whole.
#include "FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "RegularFile.h"

namespace {

// The file that a chain of symbolic links ends at (it need not exist); the path itself when it
// is no link; empty when the chain cannot be followed.
std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::string();
    std::string next(target, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return std::string();  // a loop of links
}

}  // namespace

WriteProbe ProbeForWriting(const char* path, struct stat* status) {
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? WriteProbe::Absent : WriteProbe::Refused;
  const bool regular = fstat(fd, status) == 0 && S_ISREG(status->st_mode);
  close(fd);
  return regular ? WriteProbe::Writable : WriteProbe::Refused;
}

int CreateUniqueFile(const std::string& prefix, const char* suffix, std::string& name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = prefix + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + suffix;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

CReplacementFile::~CReplacementFile() { Discard(); }

void CReplacementFile::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
}

// Keeps the first reason only: what follows a failure is mostly its consequence.
bool CReplacementFile::Failed(int error) {
  if (m_error == 0) m_error = error != 0 ? error : EIO;
  m_failed = true;
  return false;
}

bool CReplacementFile::Open(const char* path, NoTemporary fallback) {
  Discard();
  m_failed = false;
  m_error = 0;
  m_target = LinkTarget(path);
  if (m_target.empty()) return Failed(ELOOP);

  // A file that fopen's "w" could not open stays as it is. A probe that opened something that
  // is no regular file leaves errno as it was.
  struct stat status;
  errno = 0;
  const WriteProbe probe = ProbeForWriting(m_target.c_str(), &status);
  if (probe == WriteProbe::Refused) return Failed(errno != 0 ? errno : EINVAL);

  m_fd = CreateUniqueFile(m_target, ".tmp", m_temporary);
  if (m_fd < 0) {
    const int error = errno;
    if (probe != WriteProbe::Writable || fallback != NoTemporary::WriteInPlace) {
      return Failed(error);
    }
    m_fd = OpenRegularFile(m_target.c_str(), O_WRONLY | O_TRUNC);
    return m_fd >= 0 || Failed(errno);
  }
  if (probe == WriteProbe::Writable && fchmod(m_fd, status.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();
    return Failed(error);
  }
  return true;
}

bool CReplacementFile::Write(const std::string& bytes) {
  if (m_fd < 0 || m_failed) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CReplacementFile::Commit() {
  if (m_fd < 0) return false;
  bool ok = !m_failed && (fsync(m_fd) == 0 || Failed(errno));
  ok = (close(m_fd) == 0 || Failed(errno)) && ok;
  m_fd = -1;
  if (ok && !m_temporary.empty()) {
    ok = rename(m_temporary.c_str(), m_target.c_str()) == 0 || Failed(errno);
  }
  if (ok) m_temporary.clear();
  Discard();
  return ok;
}
