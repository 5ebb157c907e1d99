// Replays the fuzz corpora of every harness and the inputs that once crashed or stalled the
// library or the tool through the sequence harness, each with its peak memory checked, and
// reads each through the sequential reader as through getFrame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FSEQFile.h"
#include "PeakMemory.h"
#include "SeqTestUtil.h"
#include "WorkDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Huge allocations that a header asks for come back null instead of aborting, as they may on
// a real machine. The quarantine of freed blocks is kept small so that the peaks measured
// are the library's, not the sanitizer's.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:quarantine_size_mb=4";
}

namespace {

// What one input may add to the peak beyond the reader's frame buffer: the library keeps
// within its reading memory beyond two frames of what the file's data fills, and these
// inputs fill little. A buffer that grows with what a header or a block claims goes far past
// it.
const uint64_t kLimit = seqtest::readingMemory();

std::vector<std::string> inputsIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  return files;
}

// The width of the frame buffer that the reader allocates for an input: zero pages that
// cost nothing until written, yet count in the heap and, for a moment, by their shadow.
uint64_t declaredWidth(const std::string& bytes) {
  testsupport::writeFile("declared.fseq", bytes);
  std::unique_ptr<FSEQFile> seq(FSEQFile::openForReading("declared.fseq"));
  return seq ? (uint64_t{seq->highestChannel()} + 3) / 4 * 4 : 0;
}

std::vector<std::string> everyKnownInput() {
  std::vector<std::string> files = inputsIn(testsupport::dataPath("fuzz"));
  const std::vector<std::string> corpus = inputsIn(std::string(NORVEX_FUZZ_CORPUS));
  files.insert(files.end(), corpus.begin(), corpus.end());
  return files;
}

TEST(FuzzReplay, EveryKnownInputRunsCleanWithinTheMemoryLimit) {
  const std::vector<std::string> files = everyKnownInput();
  ASSERT_FALSE(files.empty());
  // The sanitizers end the run at the first fault; the harness itself always returns 0.
  for (const std::string& file : files) {
    const std::string bytes = testsupport::readFile(file);
    const uint64_t buffer = declaredWidth(bytes);
    const testsupport::PeakMemory peak;
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              0)
        << file;
    if (testsupport::PeakMemory::heapMeasured()) {
      EXPECT_LE(uint64_t(peak.heapGrownKiB()), (kLimit + buffer) / 1024) << file;
      EXPECT_LE(uint64_t(peak.residentGrownKiB()),
                (kLimit + buffer / 8 + seqtest::readingMemoryShadow()) / 1024)
          << file;
    } else {
      EXPECT_LE(uint64_t(peak.residentGrownKiB()), kLimit / 1024) << file;
    }
  }
}

TEST(FuzzReplay, EveryKnownInputCopiesThroughTheReaderWhatGetFrameGives) {
  // Damaged and hostile files of every kind: the frames that the reader's frame copy gives,
  // its failures and its log lines are those of getFrame and copyChannels, frame for frame
  // (frames of up to 64 K channels, the first 40).
  const std::vector<std::string> files = everyKnownInput();
  size_t compared = 0;
  for (const std::string& file : files) {
    const std::string bytes = testsupport::readFile(file);
    if (declaredWidth(bytes) > (1u << 16)) continue;
    testsupport::writeFile("input.fseq", bytes);
    const seqtest::ReadPass reader = seqtest::readerPass("input.fseq", 40);
    if (!reader.opened) continue;  // a source that the reader refuses has no frames to compare
    seqtest::expectSamePasses(reader, seqtest::getFramePass("input.fseq", 40), file);
    ++compared;
  }
  EXPECT_GT(compared, 100u);  // the corpora of the sequence and rewrite harnesses
}

}  // namespace
