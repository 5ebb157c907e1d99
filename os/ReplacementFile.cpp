// Replacing a file's content all or nothing: the file is written beside its target and renamed
// over it once whole. A signal that ends the program removes the temporary first.
#include "ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "RegularFile.h"

namespace os {

namespace {

// The temporaries being written, for the handler of the signals that end the program: a path
// is in place before its file takes the name and is taken back once the file is renamed or
// removed. The handler only reads them, so it needs nothing that is not async-signal-safe, and
// removes a name only while it leads to the file open here: until then it may be another's.
struct PendingTemporary {
  char path[PATH_MAX];
  int fd = -1;
  std::atomic<bool> set{false};
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");
PendingTemporary s_pending[4];

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name leads, without a link, to the file open as fd.
bool NameLeadsTo(const char* path, int fd) {
  struct stat named;
  struct stat opened;
  return lstat(path, &named) == 0 && fstat(fd, &opened) == 0 && SameFile(named, opened);
}

void EndAfterRemovingTemporaries(int signal) {
  for (PendingTemporary& pending : s_pending) {
    if (pending.set.load(std::memory_order_acquire) && NameLeadsTo(pending.path, pending.fd)) {
      unlink(pending.path);
    }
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

// The slot that now holds the path of the file open as fd, or -1 when none is free (the
// temporary is then left to a later start's removal of strays).
int Pending(const std::string& path, int fd) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(s_pending)); ++i) {
    PendingTemporary& pending = s_pending[i];
    if (pending.set.load(std::memory_order_relaxed)) continue;
    std::memcpy(pending.path, path.c_str(), path.size() + 1);
    pending.fd = fd;
    pending.set.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void NoLongerPending(int& slot) {
  if (slot >= 0) s_pending[slot].set.store(false, std::memory_order_release);
  slot = -1;
}

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Takes the temporary's exclusive lock. On SMB (CIFS) a lock is a mandatory lock of the server
// that refuses the writes of every other open of the file, and a rewrite's output is written
// through an open of its own: there the temporary goes without a lock, as a temporary did before
// there were locks, and the removal of strays meets it unlocked.
bool LockTemporary(int fd) {
  const long kSmbMagic = 0x517B;
  const long kCifsMagic = static_cast<long>(0xFF534D42u);
  const long kSmb2Magic = static_cast<long>(0xFE534D42u);
  struct statfs where;
  if (fstatfs(fd, &where) == 0) {
    const long type = static_cast<long>(where.f_type);
    if (type == kSmbMagic || type == kCifsMagic || type == kSmb2Magic) return true;
  }
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Closes fd and gives -1 with errno as it was.
int Abandon(int fd) {
  const int reason = errno;
  close(fd);
  errno = reason;
  return -1;
}

// Gives the unnamed file open as fd the name, replacing nothing; false, errno telling why.
// Through /proc, or, where it is not mounted, through the descriptor itself (which needs
// CAP_DAC_READ_SEARCH).
bool NameUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Gives the file of the name first the name to as well, replacing nothing, and removes first,
// whatever the outcome; false, errno telling why. A file system without hard links may still
// rename without replacing.
bool MoveToName(const std::string& first, const std::string& to) {
  const bool linked = link(first.c_str(), to.c_str()) == 0;
  int reason = errno;
  bool named = linked;
  if (!linked && (reason == EPERM || reason == EOPNOTSUPP || reason == ENOSYS)) {
    named = renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    reason = errno;
  }
  if (linked || !named) unlink(first.c_str());
  errno = reason;
  return named;
}

const int kNumbers = 1000;  // names tried for one temporary
const int kNoUnnamedFiles = -2;

std::string NumberedName(const std::string& stem, const char* suffix, int n) {
  return stem + "." + std::to_string(getpid()) + "." + std::to_string(n) + suffix;
}

// The file made unnamed, locked, and then given the first free name. kNoUnnamedFiles where the
// system or the file system has no unnamed files, or no way to name one.
int CreateUnnamed(const std::string& stem, const char* suffix, std::string& name, int& slot) {
  const std::string folder = FolderOf(stem);
  const int fd =
      open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // EISDIR: a kernel that does not know O_TMPFILE takes it for a folder opened to write.
    const bool none = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    return none ? kNoUnnamedFiles : -1;
  }
  if (!LockTemporary(fd)) return Abandon(fd);
  for (int n = 0; n < kNumbers; ++n) {
    name = NumberedName(stem, suffix, n);
    slot = Pending(name, fd);
    if (NameUnnamed(fd, name)) return fd;
    NoLongerPending(slot);
    if (errno != EEXIST) break;
  }
  // ENOENT: neither /proc nor the right to name the descriptor itself.
  const bool unnameable = errno == ENOENT;
  Abandon(fd);
  return unnameable ? kNoUnnamedFiles : -1;
}

// The file made under the name followed by ".new", which the removal of strays never takes,
// locked, and then given the first free name.
int CreateNamed(const std::string& stem, const char* suffix, std::string& name, int& slot) {
  for (int n = 0; n < kNumbers; ++n) {
    name = NumberedName(stem, suffix, n);
    const std::string first = name + ".new";
    const int fd = open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    int firstSlot = Pending(first, fd);
    bool named = false;
    if (LockTemporary(fd)) {
      slot = Pending(name, fd);
      named = MoveToName(first, name);
    } else {
      const int reason = errno;
      unlink(first.c_str());
      errno = reason;
    }
    const int reason = errno;
    NoLongerPending(firstSlot);
    if (named) return fd;
    NoLongerPending(slot);
    close(fd);
    errno = reason;
    if (reason != EEXIST) return -1;
  }
  return -1;
}

// Makes a new, empty file of its own (0666 less the umask, as fopen makes one) named
// stem.<process>.<n>suffix, held under an exclusive flock(2) lock from before it can be found
// under that name, so that the removal of strays cannot take it while this process lives,
// whatever its number looks like to another process (of another PID namespace, or of another
// machine sharing the folder). Gives the descriptor, which holds the lock, the name and the
// signal slot; or -1, errno telling why.
int CreateLockedFile(const std::string& stem, const char* suffix, std::string& name, int& slot) {
  CatchEndingSignals();
  int fd = CreateUnnamed(stem, suffix, name, slot);
  if (fd == kNoUnnamedFiles) fd = CreateNamed(stem, suffix, name, slot);
  if (fd < 0) name.clear();
  return fd;
}

// The process number in a name that CreateLockedFile makes from stem and suffix, or 0 for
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

// The temporary is removed while its lock is held.
void ReplacementFile::discard() {
  const int reason = errno;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
  NoLongerPending(m_signalSlot);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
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
  m_fd = CreateLockedFile(stem, naming.suffix, m_temporary, m_signalSlot);
  if (m_fd < 0) {
    // Only a folder that forbids a new file leads to writing the file itself: after any other
    // failure (no space, no free inodes, quota, too many open files) the emptied file could
    // well not take the new content either.
    const int error = errno;
    if (probe != WriteProbe::Writable || fallback != NoTemporary::WriteInPlace ||
        (error != EACCES && error != EPERM)) {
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

// The temporary is renamed while its lock is held; closing it then can no longer fail the
// content, which fsync has put on disk.
bool ReplacementFile::commit() {
  if (m_fd < 0) return false;
  if (m_error == 0 && fsync(m_fd) != 0) failed(errno);
  if (m_temporary.empty()) {
    // Written in place: there is nothing to rename.
    if (close(m_fd) != 0) failed(errno);
    m_fd = -1;
  } else if (m_error == 0 && rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    failed(errno);
  }
  if (m_error != 0) {
    discard();
    errno = m_error;
    return false;
  }
  m_temporary.clear();
  NoLongerPending(m_signalSlot);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  return true;
}

// A leftover is taken only while no process holds its lock and the name still leads to the file
// locked: a living temporary keeps its lock from before it had its name until it has another
// or none, wherever its process runs. Opened to write where it can be, since NFS locks only such
// a file.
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
  for (const std::string& name : strays) {
    int fd = openRegularFile(name.c_str(), O_WRONLY | O_NOFOLLOW);
    if (fd < 0) fd = openRegularFile(name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat status;
    if (fstat(fd, &status) == 0 && status.st_uid == user && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        NameLeadsTo(name.c_str(), fd)) {
      unlink(name.c_str());
    }
    close(fd);
  }
}

}  // namespace os
