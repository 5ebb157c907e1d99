// The application's start-up and shut-down around the real modal loop, and the program itself
// started in a working folder of its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "AfxWin.h"
#include "Norvex_Dimming.h"
#include "Norvex_DimmingDlg.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"

extern char** environ;

namespace {

// Until the program has put Models.csv in place (written whole beside it, then renamed): true;
// false when the program ended first or the bound passed.
bool modelsCsvWritten(int watch, int programEnded, int boundMilliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waits[2] = {{watch, POLLIN, 0}, {programEnded, POLLIN, 0}};
    if (poll(waits, 2, static_cast<int>(left.count())) < 0) return false;
    if ((waits[1].revents & POLLIN) != 0) return false;
    if ((waits[0].revents & POLLIN) == 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t length = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::strcmp(event->name, "Models.csv") == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

TEST(NorvexDimmingApp, RunsTheDialogModallyAndEndsThroughCancel) {
  g_nChangeCount = 0;  // nothing changed, so Cancel asks nothing
  // Bounded: should the click not end the loop, the dialog is ended and the test fails.
  platformtesting::ModalClick cancel(IDCANCEL, 20000);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_TRUE(cancel.clicked());
  EXPECT_STREQ(theApp.m_pszRegistryKey, "Local AppWizard-Generated Applications");
  // The ended dialog was the main window; its pointer is kept, though nothing uses it.
  EXPECT_NE(theApp.m_pMainWnd, nullptr);
  EXPECT_EQ(static_cast<CWnd*>(g_pDlg), theApp.m_pMainWnd);
}

TEST(NorvexDimmingApp, IsNamedAfterItsProgram) { EXPECT_STREQ(theApp.m_pszAppName, "tool_tests"); }

TEST(NorvexDimmingApp, TheProgramStartsFromTheConfigFileInItsWorkingFolder) {
  ASSERT_EQ(mkdir("run", 0755), 0);
  const std::string show = showtest::copyShowFolder("full", "run/show");
  const std::string config =
      "Ambrel Dimming Config\nXPATH:\"" + show + "\"\nMODEL:\"Arch\",20\nSEQ:\"/gone.fseq\"\n";
  testsupport::writeFile("run/Config.txt", config);
  // What the dialog makes of the same file in this process, to compare with.
  testsupport::writeFile("Config.txt", config);
  {
    showtest::CleanShowData clean;
    CNorvexDimmingDlg dlg;
    platformtesting::ControlDriver driver(dlg);
    ASSERT_EQ(g_models.size(), 15u);
  }
  const std::string expected = testsupport::readFile("Models.csv");
  ASSERT_FALSE(expected.empty());

  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, "run", IN_MOVED_TO), 0);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0) environment.emplace_back(*entry);
  }
  environment.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = NORVEX_PROGRAM;
  char* argv[] = {program.data(), nullptr};

  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir("run") == 0) execve(argv[0], argv, envp.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const bool written = modelsCsvWritten(watch, ended, 60000);
  kill(pid, SIGTERM);  // the program has no other way to be ended from outside
  int status = 0;
  waitpid(pid, &status, 0);
  close(watch);
  if (ended >= 0) close(ended);

  EXPECT_TRUE(written);
  // Still running when it was ended: it neither failed nor left on its own.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(testsupport::readFile("run/Models.csv"), expected);
  EXPECT_EQ(testsupport::readFile("run/Config.txt"), config);
}
