// Replacing a file's content all or nothing: the file is written beside its target and renamed
// over it once whole. A signal that ends the program removes the temporary first.
#include "ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <vector>

#include "RegularFile.h"

namespace os {

namespace {

// The temporaries being written, for the handler of the signals that end the program: a path
// is in place before its file is made and is taken back once the file is renamed or removed.
// The handler only reads them, so it needs nothing that is not async-signal-safe.
struct PendingTemporary {
  char path[PATH_MAX];
  std::atomic<bool> set{false};
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");
PendingTemporary s_pending[4];

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void EndAfterRemovingTemporaries(int signal) {
  for (PendingTemporary& pending : s_pending) {
    if (pending.set.load(std::memory_order_acquire)) unlink(pending.path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered with its default action as the handler returns
}

// Only where a signal has its default action: one that is ignored (a run under nohup) stays
// ignored. Without a temporary the handler ends the program as the default action would.
void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (const int signal : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = &EndAfterRemovingTemporaries;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

// The slot that now holds the path, or -1 when none is free (the temporary is then left to the
// next start's removal of strays).
int Pending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(s_pending)); ++i) {
    PendingTemporary& pending = s_pending[i];
    if (pending.set.load(std::memory_order_relaxed)) continue;
    std::memcpy(pending.path, path.c_str(), path.size() + 1);
    pending.set.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void NoLongerPending(int& slot) {
  if (slot >= 0) s_pending[slot].set.store(false, std::memory_order_release);
  slot = -1;
}

// Makes a new, empty file of its own (0666 less the umask, as fopen makes one) named
// prefix.<process>.<n>suffix; gives its open descriptor, its name and its signal slot, or -1.
// A name whose file exists holds this process's number, so it is no other living process's.
int CreateUniqueFile(const std::string& prefix, const char* suffix, std::string& name, int& slot) {
  CatchEndingSignals();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = prefix + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + suffix;
    slot = Pending(name);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int reason = errno;
    NoLongerPending(slot);
    errno = reason;
    if (reason != EEXIST) break;
  }
  name.clear();
  return -1;
}

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The process number in a name that CreateUniqueFile makes from stem and suffix, or 0 for
// any other name. Both numbers are written as to_string writes them.
pid_t MakerOf(const std::string& name, const std::string& stem, const char* suffix) {
  const size_t suffixLength = std::strlen(suffix);
  if (name.size() <= stem.size() + 1 + suffixLength || name.compare(0, stem.size(), stem) != 0 ||
      name[stem.size()] != '.' ||
      name.compare(name.size() - suffixLength, suffixLength, suffix) != 0) {
    return 0;
  }
  const std::string numbers =
      name.substr(stem.size() + 1, name.size() - suffixLength - stem.size() - 1);
  const size_t dot = numbers.find('.');
  if (dot == std::string::npos) return 0;
  const auto canonical = [](const std::string& digits) {
    if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1)) {
      return false;
    }
    return digits.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string pid = numbers.substr(0, dot);
  if (!canonical(pid) || !canonical(numbers.substr(dot + 1))) return 0;
  return static_cast<pid_t>(std::stol(pid));
}

}  // namespace

std::string linkTarget(std::string path) {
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

WriteProbe probeForWriting(const char* path, struct stat* status) {
  const int fd = openRegularFile(path, O_WRONLY);
  if (fd < 0) {
    if (errno == ENOENT) return WriteProbe::Absent;
    if (errno == EINVAL) errno = 0;  // it opened, but is no regular file
    return WriteProbe::Refused;
  }
  const bool known = fstat(fd, status) == 0;
  close(fd);
  errno = 0;
  return known ? WriteProbe::Writable : WriteProbe::Refused;
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  const int reason = errno;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
  NoLongerPending(m_signalSlot);
  errno = reason;
}

// Keeps the first reason only: what follows a failure is mostly its consequence.
bool ReplacementFile::failed(int error) {
  if (m_error == 0) m_error = error != 0 ? error : EIO;
  errno = m_error;
  return false;
}

bool ReplacementFile::open(const char* path, const TemporaryName& naming, NoTemporary fallback) {
  discard();
  m_error = 0;
  m_target = linkTarget(path);
  if (m_target.empty()) return failed(errno);

  // A file that fopen's "w" could not open stays as it is. Something that opened but is no
  // regular file comes with no reason of the system's: EINVAL stands for it.
  struct stat status;
  const WriteProbe probe = probeForWriting(m_target.c_str(), &status);
  if (probe == WriteProbe::Refused) return failed(errno != 0 ? errno : EINVAL);

  const std::string stem = naming.stem != nullptr ? FolderOf(m_target) + naming.stem : m_target;
  m_fd = CreateUniqueFile(stem, naming.suffix, m_temporary, m_signalSlot);
  if (m_fd < 0) {
    const int error = errno;
    if (probe != WriteProbe::Writable || fallback != NoTemporary::WriteInPlace) {
      return failed(error);
    }
    m_fd = openRegularFile(m_target.c_str(), O_WRONLY | O_TRUNC);
    return m_fd >= 0 || failed(errno);
  }
  if (probe == WriteProbe::Writable && fchmod(m_fd, status.st_mode & 07777) != 0) {
    const int error = errno;
    discard();
    return failed(error);
  }
  return true;
}

bool ReplacementFile::write(const std::string& bytes) {
  if (m_fd < 0 || m_error != 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReplacementFile::commit() {
  if (m_fd < 0) return false;
  if (m_error == 0 && fsync(m_fd) != 0) failed(errno);
  if (close(m_fd) != 0) failed(errno);
  m_fd = -1;
  // Written in place, the file has no temporary to rename.
  if (m_error == 0 && !m_temporary.empty() && rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    failed(errno);
  }
  if (m_error == 0) {
    m_temporary.clear();
    NoLongerPending(m_signalSlot);
    return true;
  }
  discard();
  errno = m_error;
  return false;
}

void removeStrayTemporaries(std::initializer_list<TemporaryName> names) {
  DIR* folder = opendir(".");
  if (folder == nullptr) return;
  std::vector<std::string> strays;
  const uid_t user = geteuid();
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    pid_t maker = 0;
    for (const TemporaryName& temporary : names) {
      if (maker == 0 && temporary.stem != nullptr) {
        maker = MakerOf(name, temporary.stem, temporary.suffix);
      }
    }
    if (maker == 0) continue;
    struct stat status;
    if (lstat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != user) {
      continue;
    }
    // EPERM: the process lives, though it is another user's.
    if (kill(maker, 0) != 0 && errno == ESRCH) strays.push_back(name);
  }
  closedir(folder);
  for (const std::string& name : strays) unlink(name.c_str());
}

}  // namespace os
