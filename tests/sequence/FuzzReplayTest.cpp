// Replays the fuzz corpus and the inputs that once crashed or stalled the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WorkDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> inputsIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  return files;
}

TEST(FuzzReplay, EveryKnownInputRunsClean) {
  std::vector<std::string> files = inputsIn(testsupport::dataPath("fuzz"));
  const std::vector<std::string> corpus = inputsIn(std::string(NORVEX_FUZZ_CORPUS));
  files.insert(files.end(), corpus.begin(), corpus.end());
  ASSERT_FALSE(files.empty());
  // The sanitizers end the run at the first fault; the harness itself always returns 0.
  for (const std::string& file : files) {
    const std::string bytes = testsupport::readFile(file);
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              0)
        << file;
  }
}

}  // namespace
