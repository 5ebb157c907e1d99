// The fuzz runner's verdict: its exit status and the inputs it names, with stand-in harnesses
// (shell scripts named like the real ones) that leave what libFuzzer would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "WorkDir.h"

namespace {

// What a stand-in does: the inputs it leaves in its folder and its exit status while fuzzing,
// and its exit status while merging.
struct Harness {
  std::string name;
  std::vector<std::string> leaves;
  int fuzzStatus = 0;
  int mergeStatus = 0;
};

void writeStandIn(const std::string& folder, const Harness& harness) {
  std::string script = "#!/bin/sh\ncase \" $* \" in *\" -merge=1 \"*) exit " +
                       std::to_string(harness.mergeStatus) + ";; esac\n";
  for (const std::string& input : harness.leaves) script += "echo x >" + input + "\n";
  script += "exit " + std::to_string(harness.fuzzStatus) + "\n";
  const std::string path = folder + "/" + harness.name + "_fuzz";
  testsupport::writeFile(path, script);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The path that the line "<prefix><path>" names, or empty when no line has the prefix.
std::string pathAfter(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return std::string();
}

}  // namespace

TEST(FuzzRun, FailsWhenAHarnessLeavesAFailingInputOrAnErrorAndNamesEachInput) {
  struct Named {
    std::string harness, kind;  // the input <kind>-x in the harness's folder
  };
  struct Row {
    const char* what;
    std::vector<Harness> harnesses;  // the ones FUZZ_HARNESSES chooses
    int status;
    std::vector<Named> failing;       // printed as failing inputs
    std::vector<Named> slow;          // printed, but no failure
    std::vector<std::string> errors;  // harnesses that failed without an input
    std::string failed;               // the last line, when the run failed
  };
  const Row rows[] = {
      {"nothing found; a slow input is only reported",
       {{"show_xml", {}, 0, 0}, {"config", {"slow-unit-x"}, 0, 0}},
       0,
       {},
       {{"config", "slow-unit"}},
       {},
       ""},
      {"a crash input",
       {{"show_xml", {"crash-x"}, 77, 0}, {"config", {}, 0, 0}},
       1,
       {{"show_xml", "crash"}},
       {},
       {},
       "failed: show_xml"},
      {"timeout, out-of-memory and leak inputs",
       {{"sequence", {"leak-x"}, 77, 0},
        {"show_xml", {"timeout-x"}, 70, 0},
        {"config", {"oom-x", "slow-unit-x"}, 71, 0}},
       1,
       {{"sequence", "leak"}, {"show_xml", "timeout"}, {"config", "oom"}},
       {{"config", "slow-unit"}},
       {},
       "failed: sequence show_xml config"},
      {"an error exit without an input, while fuzzing or merging",
       {{"show_xml", {}, 1, 0}, {"config", {}, 0, 2}, {"rewrite", {}, 0, 0}},
       1,
       {},
       {},
       {"show_xml: exited with status 1 without leaving an input",
        "config: exited with status 2 without leaving an input"},
       "failed: show_xml config"},
  };
  const std::string here = std::filesystem::current_path().string();
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string bin = here + "/bin" + std::to_string(n);
    const std::string tmp = here + "/tmp" + std::to_string(n++);
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    std::string chosen;
    for (const Harness& harness : row.harnesses) {
      writeStandIn(bin, harness);
      chosen += harness.name + " ";
    }
    testsupport::ProcessOptions options;
    // The work folder in the test's own folder; the committed corpora are never replaced.
    options.settings = {"FUZZ_HARNESSES=" + chosen, "FUZZ_JOBS=2", "FUZZ_UPDATE_CORPUS=0",
                        "TMPDIR=" + tmp};
    options.output = here + "/run.log";
    const int status = testsupport::runProcess({NORVEX_FUZZ_RUN, bin, "1"}, options);
    const std::string output = testsupport::readFile(options.output);
    SCOPED_TRACE(output);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), row.status);

    const std::vector<std::string> lines = linesOf(output);
    const auto expectNamed = [&](const std::vector<Named>& named, const char* what) {
      for (const Named& input : named) {
        const std::string path = pathAfter(lines, input.harness + ": " + what + " ");
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << input.harness << " " << input.kind;
        EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), input.harness);
        EXPECT_EQ(std::filesystem::path(path).filename(), input.kind + "-x");
      }
    };
    expectNamed(row.failing, "failing input");
    expectNamed(row.slow, "slow input");
    size_t failingLines = 0;
    for (const std::string& line : lines) {
      failingLines += line.find(": failing input ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(failingLines, row.failing.size());
    for (const std::string& error : row.errors) {
      EXPECT_NE(output.find(error), std::string::npos) << error;
    }
    if (row.failed.empty()) {
      EXPECT_EQ(output.find("failed:"), std::string::npos);
      EXPECT_EQ(output.find("without leaving an input"), std::string::npos);
    } else {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), row.failed);
    }
  }
}

// A mistyped name would otherwise run nothing and pass.
TEST(FuzzRun, AnUnknownHarnessNameIsRefusedWithTheKnownNamesBeforeAnythingRuns) {
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(mkdir("bin", 0755), 0);
  ASSERT_EQ(mkdir("tmp", 0755), 0);
  writeStandIn(here + "/bin", {"config", {"crash-x"}, 77, 0});
  testsupport::ProcessOptions options;
  options.settings = {"FUZZ_HARNESSES=config rewite", "FUZZ_UPDATE_CORPUS=0",
                      "TMPDIR=" + here + "/tmp"};
  options.output = here + "/run.log";
  const int status = testsupport::runProcess({NORVEX_FUZZ_RUN, here + "/bin", "1"}, options);
  const std::string output = testsupport::readFile(options.output);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2) << output;
  EXPECT_NE(output.find("rewite"), std::string::npos) << output;
  EXPECT_NE(output.find("known: sequence rewrite show_xml config"), std::string::npos) << output;
  // Neither the known harness ran nor a work folder was made.
  EXPECT_EQ(output.find("config:"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::is_empty(here + "/tmp"));
}
