// The application's start-up and shut-down around the real modal loop, and the program itself
// started in a working folder of its own.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "AfxWin.h"
#include "ChildProcess.h"
#include "Norvex_Dimming.h"
#include "Norvex_DimmingDlg.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"

extern char** environ;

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

// What a run or a save that was killed left in the working folder is gone once the program has
// started; the temporary of a process that still runs stays.
TEST(NorvexDimmingApp, StartingRemovesTheTemporariesThatEndedProcessesLeft) {
  const std::string ended = std::to_string(testsupport::endedProcessId());
  const std::vector<std::string> strays = {"Norvex_Dimming." + ended + ".0.partial",
                                           "Config.txt." + ended + ".0.tmp",
                                           "Models.csv." + ended + ".1.tmp"};
  for (const std::string& stray : strays) testsupport::writeFile(stray, "left behind");
  const std::string living = "Norvex_Dimming." + std::to_string(getppid()) + ".0.partial";
  testsupport::writeFile(living, "being written");
  g_nChangeCount = 0;
  platformtesting::ModalClick cancel(IDCANCEL, 20000);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_TRUE(cancel.clicked());
  for (const std::string& stray : strays) {
    struct stat status;
    EXPECT_NE(lstat(stray.c_str(), &status), 0) << stray;
  }
  EXPECT_EQ(testsupport::readFile(living), "being written");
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
  // Until the program has put Models.csv in place (written whole beside it, then renamed).
  const bool written = testsupport::awaitWatchedName(
      watch, ended, [](const std::string& name) { return name == "Models.csv"; }, 60000);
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
