// The application's start-up and shut-down around the real modal loop, and the program itself
// started in a working folder of its own, directly and through build.sh.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AfxWin.h"
#include "ChildProcess.h"
#include "Norvex_Dimming.h"
#include "Norvex_DimmingDlg.h"
#include "ProgramState.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"

namespace {

// A folder "run" holding the fixture show and a Config.txt that names it; gives Config.txt's text
// and, in expected, the Models.csv that the dialog makes of it in this process.
std::string prepareRunFolder(std::string& expected) {
  EXPECT_EQ(mkdir("run", 0755), 0);
  const std::string show = showtest::copyShowFolder("full", "run/show");
  const std::string config =
      "Ambrel Dimming Config\nXPATH:\"" + show + "\"\nMODEL:\"Arch\",20\nSEQ:\"/gone.fseq\"\n";
  testsupport::writeFile("run/Config.txt", config);
  testsupport::writeFile("Config.txt", config);
  {
    testsupport::FreshProgramState fresh;
    CNorvexDimmingDlg dlg;
    platformtesting::ControlDriver driver(dlg);
    EXPECT_EQ(g_models.size(), 15u);
  }
  expected = testsupport::readFile("Models.csv");
  EXPECT_FALSE(expected.empty());
  return config;
}

struct ProgramRun {
  bool modelsWritten = false;  // Models.csv put in place in "run" within the bound
  int status = 0;              // how the process ended
};

// Starts the command in "run", offscreen, and waits for Models.csv there; then ends the process
// by its id (the program has no other way to be ended from outside). Past the bound its whole
// group is ended, so that a build it started does not run on.
ProgramRun runUntilModelsCsv(const std::vector<std::string>& argv,
                             testsupport::ProcessOptions options, int boundMilliseconds) {
  ProgramRun run;
  const int watch = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, "run", IN_MOVED_TO), 0);
  options.folder = "run";
  options.settings.push_back("QT_QPA_PLATFORM=offscreen");
  options.ownGroup = true;
  const pid_t pid = testsupport::startProcess(argv, options);
  EXPECT_GT(pid, 0);
  if (pid <= 0) return run;
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Until the program has put Models.csv in place (written whole beside it, then renamed).
  run.modelsWritten = testsupport::awaitWatchedName(
      watch, ended, [](const std::string& name) { return name == "Models.csv"; },
      boundMilliseconds);
  kill(run.modelsWritten ? pid : -pid, SIGTERM);
  waitpid(pid, &run.status, 0);
  close(watch);
  if (ended >= 0) close(ended);
  return run;
}

// Empty when the checkout's release build of the program has nothing left to build; else what
// would be built, from make's dry run of it (the preset's Unix Makefiles).
std::string releaseBuildWork(const std::string& checkout) {
  const std::string log = std::filesystem::absolute("release-dry-run.log").string();
  testsupport::ProcessOptions options;
  options.output = log;
  const int status = testsupport::runProcess(
      {"/usr/bin/make", "-C", checkout + "/build/release", "-n", "Norvex_Dimming"}, options);
  const std::string output = testsupport::readFile(log);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no release build: " + output;
  std::string work;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Building ") != std::string::npos || line.find("Linking ") != std::string::npos) {
      work += line + "\n";
    }
  }
  return work;
}

}  // namespace

TEST(NorvexDimmingApp, RunsTheDialogModallyAndEndsThroughCancel) {
  testsupport::FreshProgramState fresh;  // nothing changed, so Cancel asks nothing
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
  testsupport::FreshProgramState fresh;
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
  std::string expected;
  const std::string config = prepareRunFolder(expected);
  const ProgramRun run = runUntilModelsCsv({NORVEX_PROGRAM}, {}, 60000);
  EXPECT_TRUE(run.modelsWritten);
  // Still running when it was ended: it neither failed nor left on its own.
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM)
      << "status " << run.status;
  EXPECT_EQ(testsupport::readFile("run/Models.csv"), expected);
  EXPECT_EQ(testsupport::readFile("run/Config.txt"), config);
}

// build.sh builds in the checkout and starts the program in the folder it was called from. The
// release build is made before the tests run (./build.sh test and ./build.sh build make it), so
// that its build step here has nothing to do and the bound is only the program's start; a
// release build that is not up to date fails at once. Installing packages is stubbed out: with
// everything installed, none is asked for.
TEST(NorvexDimmingApp, BuildShRunStartsTheProgramInTheFolderItIsCalledFrom) {
  const std::string work = releaseBuildWork(NORVEX_CHECKOUT);
  ASSERT_EQ(work, "") << "the release build is not up to date: run ./build.sh build first";
  std::string expected;
  const std::string config = prepareRunFolder(expected);
  const std::string checkout = NORVEX_CHECKOUT;
  struct stat before {};
  const bool checkoutHadModelsCsv = stat((checkout + "/Models.csv").c_str(), &before) == 0;

  ASSERT_EQ(mkdir("stubs", 0755), 0);
  const std::string installs = std::filesystem::absolute("installs.txt").string();
  for (const char* stub : {"apt-get", "sudo"}) {
    const std::string path = std::string("stubs/") + stub;
    testsupport::writeFile(path, "#!/bin/sh\necho \"$0 $*\" >>'" + installs + "'\nexit 1\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  testsupport::ProcessOptions options;
  options.settings.push_back("PATH=" + std::filesystem::absolute("stubs").string() + ":" +
                             std::getenv("PATH"));
  options.output = std::filesystem::absolute("build.log").string();
  const ProgramRun run = runUntilModelsCsv({checkout + "/build.sh", "run"}, options, 240000);

  EXPECT_EQ(testsupport::readFile(installs), "") << "build.sh asked to install packages";
  EXPECT_TRUE(run.modelsWritten) << testsupport::readFile("build.log");
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM)
      << "status " << run.status;
  EXPECT_EQ(testsupport::readFile("run/Models.csv"), expected);
  EXPECT_EQ(testsupport::readFile("run/Config.txt"), config);
  // Nothing was written among the sources.
  struct stat after {};
  const bool checkoutHasModelsCsv = stat((checkout + "/Models.csv").c_str(), &after) == 0;
  EXPECT_EQ(checkoutHasModelsCsv, checkoutHadModelsCsv);
  if (checkoutHadModelsCsv && checkoutHasModelsCsv) {
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}
