// Replays the fuzz corpus and the inputs that once crashed or stalled the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WorkDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// As when fuzzing: a huge allocation that a hostile header asks for comes back null at once
// (the library handles that) instead of costing the sanitizer seconds to set up.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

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
