// Replays every committed fuzz input, of every harness, through each of the tool's harnesses:
// the rewrite run, the show XML files and Config.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolFuzz.h"
#include "WorkDir.h"

namespace {

using Harness = int (*)(const uint8_t*, size_t);

// The corpora of all harnesses and the inputs that once failed, in a fixed order.
std::vector<std::string> knownInputs() {
  std::vector<std::string> files;
  for (const std::string& dir : {std::string(NORVEX_FUZZ_CORPUS), testsupport::dataPath("fuzz")}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A wrong result aborts the harness, and with it this test program, naming the harness.
void replay(Harness harness) {
  const std::vector<std::string> files = knownInputs();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = testsupport::readFile(file);
    EXPECT_EQ(harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
  toolfuzz::closeDialog();
}

TEST(ToolFuzzReplay, EveryKnownInputRewritesRightOrFailsCleanly) { replay(&RewriteFuzzOne); }

TEST(ToolFuzzReplay, EveryKnownInputReadsAsShowFilesIntoOrderedModels) { replay(&ShowXmlFuzzOne); }

TEST(ToolFuzzReplay, EveryKnownInputLoadsAsConfigAndSurvivesSaveAndReload) {
  replay(&ConfigFuzzOne);
}

}  // namespace
