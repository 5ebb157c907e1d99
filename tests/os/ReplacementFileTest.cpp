// Replacing a file: the lock on the temporary, a signal that ends the program while the new
// content is written, where the file is written in place, and the temporaries that ended
// processes left, removed at start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PermissionsApply.h"
#include "ReplacementFile.h"
#include "TinyFileSystem.h"
#include "WorkDir.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The names in the working folder, sorted; none when it cannot be read.
std::vector<std::string> workingFolderFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(".", error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool present(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

// A child process that runs a set-up and then waits, as long as the object lives.
class WaitingChild {
 public:
  explicit WaitingChild(const std::function<bool()>& setUp) {
    int release[2];
    int ready[2];
    if (pipe(release) != 0) return;
    if (pipe(ready) != 0) {
      close(release[0]);
      close(release[1]);
      return;
    }
    m_child = fork();
    if (m_child == 0) {
      close(release[1]);
      close(ready[0]);
      char byte = 0;
      if (setUp()) {
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
      }
      _exit(0);
    }
    close(release[0]);
    close(ready[1]);
    m_release = release[1];
    char byte;
    m_ready = m_child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~WaitingChild() {
    // A byte, since a child started later may hold this pipe's end as well.
    if (m_release >= 0) {
      (void)!write(m_release, "", 1);
      close(m_release);
    }
    if (m_child > 0) waitpid(m_child, nullptr, 0);
  }
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;
  // The set-up succeeded, and the child waits.
  bool ready() const { return m_ready; }
  pid_t pid() const { return m_child; }

 private:
  pid_t m_child = -1;
  int m_release = -1;
  bool m_ready = false;
};

// A living process of another user, which kill(pid, 0) answers with EPERM: the first process
// for a user who is not root; for root, a child that has become nobody, and root's right to
// signal it dropped while the object lives.
class OtherUsersProcess {
 public:
  OtherUsersProcess() {
    if (geteuid() != 0) {
      m_pid = 1;
      return;
    }
    m_child = std::make_unique<WaitingChild>([] { return setresuid(65534, 65534, 65534) == 0; });
    if (m_child->ready()) m_pid = m_child->pid();  // it became nobody
    m_unprivileged =
        std::make_unique<testsupport::PermissionsApply>(std::initializer_list<unsigned>{CAP_KILL});
  }
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  std::unique_ptr<WaitingChild> m_child;
  std::unique_ptr<testsupport::PermissionsApply> m_unprivileged;  // goes first
};

// Runs the body in a child process and gives the text it reports, once the child and every
// process it started have ended or closed their inherited end of the pipe.
std::string reportOfChild(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const std::string text = body();
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(report[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return text;
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Whether another open of the file finds it locked, as the removal of strays would.
bool lockedElsewhere(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

// In this process from now on, opening an unnamed file fails with EOPNOTSUPP, as on a file
// system that has none (NFS, SMB); with noLinks making a hard link fails with EPERM, as on FAT.
bool refuseUnnamedFiles(bool noLinks) {
  const uint32_t unnamed = static_cast<uint32_t>(O_TMPFILE & ~O_DIRECTORY);
  const uint32_t refuse = SECCOMP_RET_ERRNO | static_cast<uint32_t>(EOPNOTSUPP);
  const uint32_t refuseLink = SECCOMP_RET_ERRNO | static_cast<uint32_t>(EPERM);
  const uint32_t number = offsetof(seccomp_data, nr);
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, number),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // flags, low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, refuse),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, number),
  };
  if (noLinks) {
    std::vector<uint32_t> calls = {static_cast<uint32_t>(__NR_linkat)};
#ifdef __NR_link
    calls.push_back(static_cast<uint32_t>(__NR_link));
#endif
    for (const uint32_t call : calls) {
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, refuseLink));
    }
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

}  // namespace

// Each signal in a process of its own, sent while the new content stands beside the file.
TEST(ReplacementFile, AnEndingSignalRemovesTheTemporaryAndEndsTheProgramUnlessItIsIgnored) {
  struct Row {
    const char* what;
    int signal;
    bool ignored;  // as under nohup: the signal does nothing, the file is replaced
  };
  const Row rows[] = {{"SIGTERM", SIGTERM, false},
                      {"SIGINT", SIGINT, false},
                      {"SIGHUP", SIGHUP, false},
                      {"SIGHUP ignored", SIGHUP, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    writeFile("Config.txt", "old");
    const int status = testsupport::statusOfChild([&row] {
      if (row.ignored) std::signal(row.signal, SIG_IGN);
      os::ReplacementFile file;
      if (!file.open("Config.txt") || !file.write("new")) _exit(2);
      kill(getpid(), row.signal);
      _exit(file.commit() ? 0 : 3);
    });
    if (row.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      EXPECT_EQ(readFile("Config.txt"), "new");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << "status " << status;
      EXPECT_EQ(readFile("Config.txt"), "old");
    }
    EXPECT_EQ(workingFolderFiles(), std::vector<std::string>{"Config.txt"});
  }
}

// The temporary is locked before it has its name, on every road to that name: an unnamed file
// named once locked; where files cannot be unnamed, a file made under a name the removal of
// strays never takes, locked and linked, or renamed where it cannot be linked.
TEST(ReplacementFile, TheTemporaryIsLockedFromBeforeItHasItsNameUntilItIsInPlace) {
  struct Row {
    const char* what;
    bool unnamed;  // files can be unnamed
    bool noLinks;
  };
  const Row rows[] = {{"unnamed files", true, false},
                      {"no unnamed files", false, false},
                      {"no unnamed files and no hard links", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    writeFile("Config.txt", "old");
    const std::string report = reportOfChild([&row]() -> std::string {
      if (!row.unnamed && !refuseUnnamedFiles(row.noLinks)) return "no filter";
      os::ReplacementFile file;
      if (!file.open("Config.txt")) return std::string("open: ") + std::strerror(file.error());
      const std::string name = file.temporary();
      std::string seen =
          name == "Config.txt." + std::to_string(getpid()) + ".0.tmp" ? "named" : name;
      seen += lockedElsewhere(name) ? ", locked" : ", not locked";
      std::vector<std::string> files = workingFolderFiles();
      std::replace(files.begin(), files.end(), name, std::string("the temporary"));
      seen += ", beside " + listed(files);
      if (!file.write("new") || !file.commit()) return seen + ", " + std::strerror(file.error());
      return seen + ", committed";
    });
    if (report == "no filter") GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(report, "named, locked, beside Config.txt the temporary, committed");
    EXPECT_EQ(readFile("Config.txt"), "new");
    EXPECT_EQ(workingFolderFiles(), std::vector<std::string>{"Config.txt"});
  }
}

// The tool's temporaries, as it names them.
void removeTheToolsStrays() {
  os::removeStrayTemporaries({{"Config.txt"}, {"Models.csv"}, {"Norvex_Dimming", ".partial"}});
}

TEST(RemoveStrayTemporaries, RemovesOnlyTheTemporariesThatEndedProcessesOfThisUserLeft) {
  const std::string ended = std::to_string(testsupport::endedProcessId());
  const std::string living = std::to_string(getppid());
  struct Row {
    std::string name;
    bool removed;
  };
  const std::vector<Row> rows = {
      {"Norvex_Dimming." + ended + ".0.partial", true},
      {"Config.txt." + ended + ".12.tmp", true},
      {"Models.csv." + ended + ".0.tmp", true},
      {"Norvex_Dimming." + living + ".0.partial", false},  // its process runs
      {"Show.fseq." + ended + ".0.tmp", false},            // no file the tool replaces
      {"FSEQ_LOG.txt." + ended + ".0.tmp", false},
      {"Norvex_Dimming." + ended + ".0.tmp", false},
      {"Config.txt." + ended + ".0.partial", false},
      {"Config.txt." + ended + ".tmp", false},
      {"Config.txt.0" + ended + ".0.tmp", false},
      {"Config.txt." + ended + ".0.tmp.old", false},
      {"Config.txt.0.0.tmp", false},  // no process has the number 0
  };
  for (const Row& row : rows) writeFile(row.name, "content");
  // Names of the tool's temporaries that are no regular files.
  const std::string folder = "Models.csv." + ended + ".1.tmp";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string link = "Config.txt." + ended + ".2.tmp";
  writeFile("linked", "content");
  ASSERT_EQ(symlink("linked", link.c_str()), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const std::string inSub = "sub/Config.txt." + ended + ".0.tmp";
  writeFile(inSub, "content");

  removeTheToolsStrays();

  for (const Row& row : rows) EXPECT_EQ(present(row.name), !row.removed) << row.name;
  EXPECT_TRUE(present(folder));
  EXPECT_TRUE(present(link));
  EXPECT_EQ(readFile("linked"), "content");
  EXPECT_TRUE(present(inSub));
}

// kill(pid, 0) answers EPERM for it: the process lives, though it is not ours to signal.
TEST(RemoveStrayTemporaries, KeepsTheTemporaryOfAnotherUsersLivingProcess) {
  OtherUsersProcess other;
  if (other.pid() <= 0 || kill(other.pid(), 0) == 0 || errno != EPERM) {
    GTEST_SKIP() << "no living process of another user to be found here";
  }
  const std::string name = "Config.txt." + std::to_string(other.pid()) + ".0.tmp";
  writeFile(name, "content");
  removeTheToolsStrays();
  EXPECT_TRUE(present(name));
}

TEST(RemoveStrayTemporaries, KeepsAnotherUsersFile) {
  const std::string name = "Config.txt." + std::to_string(testsupport::endedProcessId()) + ".0.tmp";
  writeFile(name, "content");
  const uid_t other = geteuid() == 65534 ? 65533 : 65534;
  struct stat status;
  if (chown(name.c_str(), other, static_cast<gid_t>(-1)) != 0 ||
      lstat(name.c_str(), &status) != 0 || status.st_uid == geteuid()) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  removeTheToolsStrays();
  EXPECT_TRUE(present(name));
}

// What another process holds under the lock is a living temporary, whatever the number in its
// name: that of a process in another PID namespace, or on another machine, shows none here.
TEST(RemoveStrayTemporaries, KeepsALeftoverThatAnotherProcessHoldsLockedAndTakesItOnceFree) {
  const std::string ended = std::to_string(testsupport::endedProcessId());
  const std::vector<std::string> names = {"Norvex_Dimming." + ended + ".0.partial",
                                          "Config.txt." + ended + ".0.tmp",
                                          "Models.csv." + ended + ".1.tmp"};
  for (const std::string& name : names) writeFile(name, "being written");
  {
    std::vector<std::unique_ptr<WaitingChild>> holders;
    for (const std::string& name : names) {
      holders.push_back(std::make_unique<WaitingChild>([&name] {
        const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
      }));
      ASSERT_TRUE(holders.back()->ready()) << name;
    }
    removeTheToolsStrays();
    for (const std::string& name : names) EXPECT_EQ(readFile(name), "being written") << name;
  }
  removeTheToolsStrays();
  for (const std::string& name : names) EXPECT_FALSE(present(name)) << name;
}

// A second instance starts in the folder of a run whose temporary holds a number that no
// process has here, as a run in another PID namespace or on another machine: the run goes on
// and puts its file in place. The run goes on in the child of the process that made the
// temporary, which has ended; the two shared the temporary and its lock.
TEST(ReplacementFile, ARunInProgressSurvivesTheStartOfAnotherInstanceInTheSameFolder) {
  struct Row {
    const char* file;
    os::TemporaryName naming;
  };
  const Row rows[] = {
      {"Config.txt", {}}, {"Models.csv", {}}, {"Show.fseq", {"Norvex_Dimming", ".partial"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    writeFile(row.file, "old");
    int go[2];
    int told[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(told), 0);
    const pid_t maker = fork();
    if (maker == 0) {
      close(go[1]);
      close(told[0]);
      os::ReplacementFile file;
      if (!file.open(row.file, row.naming) || !file.write("new")) _exit(2);
      if (fork() != 0) _exit(0);
      const std::string name = std::string(file.temporary()) + "\n";
      (void)!write(told[1], name.data(), name.size());
      char byte = 0;
      (void)!read(go[0], &byte, 1);
      byte = file.write(" content") && file.commit() ? 'c' : 'f';
      (void)!write(told[1], &byte, 1);
      _exit(0);
    }
    close(go[0]);
    close(told[1]);
    ASSERT_GT(maker, 0);
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::string toldText;
    char byte = 0;
    while (read(told[0], &byte, 1) == 1 && byte != '\n') toldText += byte;
    const std::string name = toldText;
    EXPECT_NE(name.find("." + std::to_string(maker) + ".0."), std::string::npos) << name;
    EXPECT_TRUE(kill(maker, 0) != 0 && errno == ESRCH);  // no process has the name's number

    removeTheToolsStrays();  // the other instance's start
    EXPECT_TRUE(present(name)) << name;

    (void)!write(go[1], "g", 1);
    close(go[1]);
    EXPECT_EQ(read(told[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'c');
    close(told[0]);
    EXPECT_EQ(readFile(row.file), "new content");
    EXPECT_EQ(workingFolderFiles(), std::vector<std::string>{row.file});
    ASSERT_EQ(unlink(row.file), 0);
  }
}

// Only a folder that forbids a new file lets open write the file itself; any other failure to
// make the temporary fails it with the system's reason and leaves the old file whole. Each case
// runs in a process of its own, which puts the obstacle beside a Config.txt holding "old" and,
// after the attempt, takes away what would keep it from reading the file. obstruct gives an
// empty text, or why the obstacle cannot be had here. The report: "written in place" or the
// reason of the failure, the content, and what else is there (beside what fills a file system).
namespace {

std::string saveBeside(std::string (*obstruct)(), void (*clear)()) {
  writeFile("Config.txt", "old");
  return reportOfChild([obstruct, clear]() -> std::string {
    const std::string why = obstruct();
    if (!why.empty()) return "cannot be had: " + why;
    struct stat before;
    if (stat("Config.txt", &before) != 0) return "no Config.txt";
    os::ReplacementFile file;
    const bool written = file.open("Config.txt", {}, os::NoTemporary::WriteInPlace) &&
                         file.write("new") && file.commit();
    const int error = file.error();
    clear();
    struct stat after;
    const bool inPlace = stat("Config.txt", &after) == 0 && after.st_ino == before.st_ino;
    std::vector<std::string> files = workingFolderFiles();
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [](const std::string& name) { return name.rfind("inode.", 0) == 0; }),
        files.end());
    return std::string(written && inPlace ? "written in place" : std::strerror(error)) + ", " +
           readFile("Config.txt") + ", beside " + listed(files);
  });
}

rlimit s_savedFileLimit;
std::unique_ptr<testsupport::PermissionsApply> s_permissions;

}  // namespace

TEST(ReplacementFile, TooManyOpenFilesFailTheOpenAndLeaveTheFileWhole) {
  const std::string report = saveBeside(
      [] {
        const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest one free
        close(lowest);
        getrlimit(RLIMIT_NOFILE, &s_savedFileLimit);
        rlimit lowered = s_savedFileLimit;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        return setrlimit(RLIMIT_NOFILE, &lowered) == 0 ? std::string() : "a lower limit";
      },
      [] { setrlimit(RLIMIT_NOFILE, &s_savedFileLimit); });
  EXPECT_EQ(report, "Too many open files, old, beside Config.txt");
}

// Where no new file fits, writing the file in place would empty it for a content that might not
// fit either.
TEST(ReplacementFile, AFullFileSystemFailsTheOpenAndLeavesTheFileWhole) {
  const std::string report = saveBeside(
      [] {
        const std::string why = testsupport::mountPrivateTmpfs("tiny", "size=64k,nr_inodes=16");
        if (!why.empty()) return why;
        writeFile("tiny/Config.txt", "old");
        const bool full = chdir("tiny") == 0 && testsupport::fillFileSystem(".");
        return full ? std::string() : "a full file system";
      },
      [] {});
  if (report.rfind("cannot be had: ", 0) == 0) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << report;
  }
  EXPECT_EQ(report, "No space left on device, old, beside Config.txt");
}

TEST(ReplacementFile, AReadOnlyFolderLetsTheFileBeWrittenInPlace) {
  const std::string report = saveBeside(
      [] {
        s_permissions = std::make_unique<testsupport::PermissionsApply>();
        if (!s_permissions->applied()) return std::string("root's permissions dropped");
        return chmod(".", 0555) == 0 ? std::string() : "a read-only folder";
      },
      [] {});
  if (report.rfind("cannot be had: ", 0) == 0) {
    GTEST_SKIP() << "a folder that forbids a new file cannot be made here: " << report;
  }
  EXPECT_EQ(report, "written in place, new, beside Config.txt");
}
