// Fuzz harness for the rewrite run: the input is a source sequence file, rewritten by
// ModifySequence with a small fixed show. A success must leave an output that the library
// reads back holding exactly the source's frames, scaled; a failure must leave no output and
// no temporary file; the source is never changed.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FSEQBytes.h"
#include "FSEQFile.h"
#include "FSEQReader.h"
#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "ReferenceScaler.h"
#include "SequenceRewrite.h"
#include "ShowData.h"
#include "ToolFuzz.h"
#include "V2FSEQFile.h"
#include "testing/ScriptedPrompts.h"

namespace {

const char kHarness[] = "rewrite";
const char kSource[] = "src/fuzz.fseq";
const char kOutput[] = "fuzz.fseq";

// Dimmed, unchanged and empty models; percents outside 0 to 100; models that run past any
// frame and that start beyond it. The first show has two models that overlap (it is scaled
// run by run), the second none (it is scaled with a percent per channel); the input's
// length chooses.
const std::vector<testsupport::ModelSpec> kOverlapping = {
    {0, 3, 30},           {3, 2, 100},           {5, 4, 0},
    {9, 0, 50},           {9, 7, 250},           {16, 10, -1u},
    {20, 12, 55},         {40, -8, 40},          {48, 500, 66},
    {600, INT32_MAX, 10}, {0xFFFFFFF0u, 32, 20},
};
const std::vector<testsupport::ModelSpec> kSideBySide = {
    {0, 3, 30},           {3, 2, 100},           {5, 4, 0},
    {9, 0, 50},           {9, 7, 250},           {16, 4, -1u},
    {20, 12, 55},         {40, -8, 40},          {48, 500, 66},
    {600, INT32_MAX, 10}, {0xFFFFFFF0u, 32, 20},
};

// Sources whose frames would take seconds each to copy under the sanitizers: frames wider
// than a million channels (a sparse header can declare a billion), or more bytes of frames
// in all than the second bound (a zstd block that really decodes to them). The sequence
// harness reads such files; frames too wide for the writer still go through the rewrite.
const uint64_t kMaxWidth = uint64_t{1} << 20;
const uint64_t kMaxFrameBytes = uint64_t{8} << 20;

bool tooLongToRewrite() {
  std::unique_ptr<FSEQFile> seq(FSEQFile::openForReading(kSource));
  if (!seq) return false;
  const uint64_t width = roundTo4(uint64_t{seq->highestChannel()});
  if (width > INT_MAX) return false;
  return width > kMaxWidth || width * seq->getSeqNumPeriods() > kMaxFrameBytes;
}

// The rewrite's temporary outputs in the working folder; removed when asked (one that a run
// stopped by the fuzzer left behind).
bool partialLeft(bool remove) {
  std::vector<std::string> found;
  if (DIR* dir = opendir(".")) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strstr(entry->d_name, ".partial") != nullptr) found.push_back(entry->d_name);
    }
    closedir(dir);
  }
  if (remove) {
    for (const std::string& name : found) std::remove(name.c_str());
  }
  return !found.empty();
}

// A failure is right when the source does not open, its frames are wider than the writer's
// channel count can be, or one of its frames does not read whole.
bool sourceCannotBeCopied() {
  FSEQReader source;
  if (source.openSequence(kSource)) return true;
  if (roundTo4(uint64_t{source.m_channelCount}) > INT_MAX) return true;
  for (uint32_t f = 0; f < source.m_frameCount; ++f) {
    if (!source.readNextFrame()) return true;
  }
  return false;
}

void checkOutput() {
  FSEQReader source;
  FSEQReader output;
  TOOLFUZZ_CHECK(kHarness, !source.openSequence(kSource), "a source that opened once fails now");
  TOOLFUZZ_CHECK(kHarness, !output.openSequence(kOutput), "the output does not open");
  const std::string counts = "source " + std::to_string(source.m_frameCount) + " frames of " +
                             std::to_string(source.m_channelCount) + ", output " +
                             std::to_string(output.m_frameCount) + " of " +
                             std::to_string(output.m_channelCount);
  TOOLFUZZ_CHECK(kHarness, output.m_frameCount == source.m_frameCount, counts);
  TOOLFUZZ_CHECK(kHarness, output.m_channelCount == roundTo4(uint64_t{source.m_channelCount}),
                 counts);
  TOOLFUZZ_CHECK(kHarness, output.m_isVersion2 == 1, "the output is no version-2 file");
  TOOLFUZZ_CHECK(kHarness, output.m_stepTime == source.m_stepTime, "another step time");
  const auto* v2 = dynamic_cast<const V2FSEQFile*>(output.m_sequence);
  TOOLFUZZ_CHECK(kHarness, v2 != nullptr && v2->getSeqMinorVersion() == 2, "not version 2.2");
  const CompressionType expected = source.m_isVersion2 != 0 ? ZstdCompression : NoCompression;
  TOOLFUZZ_CHECK(kHarness, v2->m_compressionType == expected, "the wrong compression");

  // The readers' buffers are zero-filled past the source's channels: the output's added
  // channels must be 0 too.
  const size_t width = roundTo4(uint64_t{source.m_channelCount});
  for (uint32_t f = 0; f < source.m_frameCount; ++f) {
    const std::string frame = "frame " + std::to_string(f) + " of " + counts;
    TOOLFUZZ_CHECK(kHarness, source.readNextFrame(), frame + ": the source's frame fails now");
    TOOLFUZZ_CHECK(kHarness, output.readNextFrame(), frame + ": the output's frame does not read");
    testsupport::referenceScaleFrame(source.m_frameBuffer, source.m_channelCount);
    TOOLFUZZ_CHECK(kHarness, std::memcmp(source.m_frameBuffer, output.m_frameBuffer, width) == 0,
                   frame + ": the output differs from the scaled source");
  }
}

}  // namespace

int RewriteFuzzOne(const uint8_t* data, size_t size) {
  CNorvexDimmingDlg& dlg = toolfuzz::dialog();
  toolfuzz::resetTool(dlg);
  platformtesting::AnswerEverything prompts;
  // A failed rewrite keeps an earlier output of its name: none may stand before the run.
  partialLeft(true);
  std::remove(kOutput);
  mkdir("src", 0755);
  toolfuzz::writeFile(kSource, data, size);
  if (tooLongToRewrite()) {
    std::remove(kSource);
    toolfuzz::resetTool(dlg);
    return 0;
  }
  testsupport::installModels(size % 2 == 0 ? kOverlapping : kSideBySide);

  const int result = ModifySequence(kSource);

  const std::string after = toolfuzz::readFile(kSource);
  TOOLFUZZ_CHECK(kHarness, after.size() == size && std::memcmp(after.data(), data, size) == 0,
                 "the source was changed");
  TOOLFUZZ_CHECK(kHarness, !partialLeft(false), "a temporary output was left");
  if (result != 0) {
    TOOLFUZZ_CHECK(kHarness, !toolfuzz::fileExists(kOutput), "a failed rewrite left its output");
    TOOLFUZZ_CHECK(kHarness, sourceCannotBeCopied(),
                   "a failure reported for a source that reads whole");
  } else {
    checkOutput();
  }
  std::remove(kOutput);
  std::remove(kSource);
  toolfuzz::resetTool(dlg);
  return 0;
}

TOOLFUZZ_ENTRY(RewriteFuzzOne)
