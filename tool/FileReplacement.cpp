// Replacing a file's content all or nothing: the file is written beside its target and renamed
// over it once whole.
#include "FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

const char kPartialOutputBase[] = "Norvex_Dimming";
const char kPartialOutputSuffix[] = ".partial";
const char kTemporarySuffix[] = ".tmp";

// Makes a new, empty file of its own (0666 less the umask, as fopen makes one) named
// prefix.<process>.<n>suffix; gives its open descriptor and its name, or -1.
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

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
      if (length >= 0) errno = ENAMETOOLONG;
      return std::string();
    }
    std::string next(target, static_cast<size_t>(length));
    if (next[0] != '/') next = FolderOf(path) + next;
    path = next;
  }
  errno = ELOOP;
  return std::string();
}

WriteProbe ProbeForWriting(const char* path, struct stat* status) {
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? WriteProbe::Absent : WriteProbe::Refused;
  const bool regular = fstat(fd, status) == 0 && S_ISREG(status->st_mode);
  close(fd);
  errno = 0;
  return regular ? WriteProbe::Writable : WriteProbe::Refused;
}

CReplacementFile::~CReplacementFile() { Discard(); }

void CReplacementFile::Discard() {
  const int reason = errno;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
  errno = reason;
}

bool CReplacementFile::Open(const char* path, TemporaryName naming) {
  Discard();
  m_error = 0;
  m_target = LinkTarget(path);
  if (m_target.empty()) return false;

  // A file that fopen's "w" could not open stays as it is.
  struct stat status;
  const WriteProbe probe = ProbeForWriting(m_target.c_str(), &status);
  if (probe == WriteProbe::Refused) return false;

  if (naming == TemporaryName::PartialOutput) {
    m_fd = CreateUniqueFile(FolderOf(m_target) + kPartialOutputBase, kPartialOutputSuffix,
                            m_temporary);
  } else {
    m_fd = CreateUniqueFile(m_target, kTemporarySuffix, m_temporary);
  }
  if (m_fd < 0) return false;
  if (probe == WriteProbe::Writable && fchmod(m_fd, status.st_mode & 07777) != 0) {
    Discard();
    return false;
  }
  return true;
}

bool CReplacementFile::Write(const std::string& bytes) {
  if (m_fd < 0 || m_error != 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      m_error = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CReplacementFile::Commit() {
  if (m_fd < 0) return false;
  int reason = m_error;
  if (reason == 0 && fsync(m_fd) != 0) reason = errno;
  if (close(m_fd) != 0 && reason == 0) reason = errno;
  m_fd = -1;
  if (reason == 0 && rename(m_temporary.c_str(), m_target.c_str()) != 0) reason = errno;
  if (reason == 0) {
    m_temporary.clear();
    return true;
  }
  Discard();
  errno = reason;
  return false;
}
