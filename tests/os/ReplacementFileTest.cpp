// Replacing a file: a signal that ends the program while the new content is written, and the
// temporaries that ended processes left, removed at start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PermissionsApply.h"
#include "ReplacementFile.h"
#include "WorkDir.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The names in the working folder, sorted.
std::vector<std::string> workingFolderFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool present(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0;
}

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
    int release[2];
    int ready[2];
    if (pipe(release) != 0 || pipe(ready) != 0) return;
    m_child = fork();
    if (m_child == 0) {
      close(release[1]);
      close(ready[0]);
      char byte = 0;
      if (setresuid(65534, 65534, 65534) == 0) {
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
      }
      _exit(0);
    }
    close(release[0]);
    close(ready[1]);
    m_release = release[1];
    char byte;
    if (m_child > 0 && read(ready[0], &byte, 1) == 1) m_pid = m_child;  // it became nobody
    close(ready[0]);
    m_unprivileged =
        std::make_unique<testsupport::PermissionsApply>(std::initializer_list<unsigned>{CAP_KILL});
  }
  ~OtherUsersProcess() {
    m_unprivileged.reset();
    if (m_release < 0) return;
    close(m_release);  // the child's read ends, and so does the child
    if (m_child > 0) waitpid(m_child, nullptr, 0);
  }
  OtherUsersProcess(const OtherUsersProcess&) = delete;
  OtherUsersProcess& operator=(const OtherUsersProcess&) = delete;
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  pid_t m_child = -1;
  int m_release = -1;
  std::unique_ptr<testsupport::PermissionsApply> m_unprivileged;
};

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
