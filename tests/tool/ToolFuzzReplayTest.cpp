// Replays every committed fuzz input, of every harness, through each of the tool's harnesses:
// the rewrite run, the show XML files and Config.txt, each with its peak memory checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FSEQFile.h"
#include "PeakMemory.h"
#include "ToolFuzz.h"
#include "WorkDir.h"

// As in the fuzz runs, a huge allocation that a header asks for comes back null; a small
// quarantine keeps freed blocks from counting in the peaks.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:quarantine_size_mb=4";
}

namespace {

using Harness = int (*)(const uint8_t*, size_t);

// What one input may add to the peak beyond the frame buffers of a source's declared width:
// a rewrite holds two at once (its check reads the source beside the output). A table or
// buffer that grows with what a header claims goes far past it.
const uint64_t kLimit = uint64_t{256} << 20;

// The width of the frame buffer that a reader allocates for an input read as a sequence.
uint64_t declaredWidth(const std::string& bytes) {
  testsupport::writeFile("declared.fseq", bytes);
  std::unique_ptr<FSEQFile> seq(FSEQFile::openForReading("declared.fseq"));
  std::remove("declared.fseq");
  return seq ? (uint64_t{seq->highestChannel()} + 3) / 4 * 4 : 0;
}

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
    const uint64_t buffers = 2 * declaredWidth(bytes);
    const testsupport::PeakMemory peak;
    EXPECT_EQ(harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    // Under the sanitizer the zero pages of a large buffer count in the heap, and its shadow
    // (an eighth) in resident memory for a moment.
    if (testsupport::PeakMemory::heapMeasured()) {
      EXPECT_LE(uint64_t(peak.heapGrownKiB()), (kLimit + buffers) / 1024);
      EXPECT_LE(uint64_t(peak.residentGrownKiB()), (kLimit + buffers / 8) / 1024);
    } else {
      EXPECT_LE(uint64_t(peak.residentGrownKiB()), kLimit / 1024);
    }
  }
  toolfuzz::closeDialog();
}

TEST(ToolFuzzReplay, EveryKnownInputRewritesRightOrFailsCleanly) { replay(&RewriteFuzzOne); }

TEST(ToolFuzzReplay, EveryKnownInputReadsAsShowFilesIntoOrderedModels) { replay(&ShowXmlFuzzOne); }

TEST(ToolFuzzReplay, EveryKnownInputLoadsAsConfigAndSurvivesSaveAndReload) {
  replay(&ConfigFuzzOne);
}

}  // namespace
