// The rewrite run: the outputs' headers and frames, the scaling, the refusals and failures,
// what the dialog shows and sounds, and the frame field's paints.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFile.h"
#include "FSEQWriter.h"
#include "Json.h"
#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "PeakMemory.h"
#include "PermissionsApply.h"
#include "ProgramState.h"
#include "ReferenceScaler.h"
#include "ReplacementFile.h"
#include "RewriteTestUtil.h"
#include "SequenceRewrite.h"
#include "Sha256.h"
#include "ShowData.h"
#include "ShowDataTestUtil.h"
#include "SystemTime.h"
#include "WorkDir.h"
#include "testing/ControlDriver.h"
#include "testing/ScriptedPrompts.h"

using platformtesting::ControlDriver;
using platformtesting::ScriptedPrompts;
using rewritetest::Bytes;
using rewritetest::HandRead;
using rewritetest::readByHand;
using rewritetest::readThroughLibrary;
using rewritetest::writeSequence;
using testsupport::installModels;
using testsupport::ModelSpec;

namespace {

const uint64_t kUniqueId = 0x0123456789ABCDEFull;
uint64_t fixedTime() { return kUniqueId; }

const char kFailed[] = "Some Error in Modifing FSEQ File";

using testsupport::workingFolder;

// A frame dimmed by the models of g_models as the tool's description says.
Bytes dimmedFrame(Bytes frame) {
  testsupport::referenceScaleFrame(frame.data(), frame.size());
  return frame;
}

Bytes padded(Bytes frame, size_t width) {
  frame.resize(width, 0);
  return frame;
}

// The one variable header of every output: the producer, with its terminating zero.
const std::vector<std::pair<std::string, Bytes>> kProducer = {
    {"sp", Bytes{'A', 'm', 'b', 'r', 'e', 'l', ' ', 'D', 'i', 'm', 'm', 'i', 'n', 'g', 0}}};

class RewriteRun : public ::testing::Test {
 protected:
  RewriteRun() : m_driver(m_dlg) {
    setSystemTime64Source(&fixedTime);
    EXPECT_EQ(mkdir("shows", 0755), 0);
  }
  ~RewriteRun() override {
    setSystemTime64Source(nullptr);
    m_dlg.ClearAllData();
  }

  static std::string inShows(const std::string& name) { return workingFolder() + "/shows/" + name; }
  void list(const std::string& path) {
    m_dlg.m_listSequences.AddString(MakeSequenceEntry(path.c_str()));
  }
  void run() { m_driver.click(IDC_MODIFY_SEQUENCES); }

  // Each prompt as "kind [title] text", beeps with their tone.
  std::vector<std::string> seen() const {
    std::vector<std::string> out;
    for (const PromptRequest& r : m_prompts.records()) {
      if (r.kind == PromptKind::Beep) {
        out.push_back("Beep " + std::to_string(r.frequency) + " " + std::to_string(r.duration));
      } else {
        out.push_back(std::string(AfxPromptKindName(r.kind)) + " [" + r.title + "] " + r.text);
      }
    }
    return out;
  }

  // Files whose output is refused, one after the other: each gets "Error Opening", the beep
  // and the failure message.
  void expectRefusals(size_t files) {
    for (size_t i = 0; i < files; ++i) {
      m_prompts.answer(PromptKind::WindowMessageBox)
          .expectBeep()
          .answer(PromptKind::WindowMessageBox);
    }
  }
  static std::vector<std::string> refusals(std::initializer_list<const char*> outputs) {
    std::vector<std::string> out;
    for (const char* output : outputs) {
      out.push_back(std::string("MessageBox [] Error Opening ") + output);
      out.push_back("Beep 1000 200");
      out.push_back(std::string("MessageBox [] ") + kFailed);
    }
    return out;
  }

  // Each ERROR line of FSEQ_LOG.txt that says why an output was refused, without its prefix.
  static std::vector<std::string> refusalLog() {
    const std::string log = testsupport::readFile("FSEQ_LOG.txt");
    const std::string error = "ERROR - ";
    const std::string refused = error + "Output ";
    std::vector<std::string> lines;
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) {
      const size_t start = at + error.size();
      lines.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return lines;
  }

  static bool partialLeft() {
    for (const std::string& name : rewritetest::workingFolderFiles()) {
      if (name.find(".partial") != std::string::npos) return true;
    }
    return false;
  }

  CNorvexDimmingDlg m_dlg;
  ControlDriver m_driver;
  ScriptedPrompts m_prompts;
};

}  // namespace

TEST_F(RewriteRun, Version1AndCompressedVersion2SourcesComeOutAsVersion22WithDimmedFrames) {
  const std::vector<ModelSpec> models = {
      {0, 4, 30},   // 255, 200, 10, 1 become 76, 60, 3, 3
      {4, 2, 100},  // unchanged
      {6, 0, 30},   // no channels: changes nothing
      {6, 4, 50},
  };
  installModels(models);
  const std::vector<Bytes> frames = {
      {255, 200, 10, 1, 77, 0, 0, 1, 99, 255},
      {0, 100, 3, 50, 255, 255, 200, 2, 0, 10},
      {9, 0, 254, 128, 1, 2, 3, 4, 5, 6},
  };
  const std::string v1 = inShows("v1.fseq");
  const std::string v2 = inShows("v2.fseq");
  writeSequence(v1, 1, NoCompression, frames, 10, 25);
  writeSequence(v2, 2, ZstdCompression, frames, 10, 40);
  const std::string v1Bytes = testsupport::readFile(v1);
  const std::string v2Bytes = testsupport::readFile(v2);
  list(v2);
  list(v1);
  m_prompts.expectBeep().expectBeep();
  run();

  EXPECT_EQ(seen(), (std::vector<std::string>{"Beep 1000 200", "Beep 1000 200"}));
  struct Row {
    const char* name;
    int compression;
    int stepTime;
  };
  for (const Row& row : {Row{"v1.fseq", 0, 25}, Row{"v2.fseq", 1, 40}}) {
    SCOPED_TRACE(row.name);
    const HandRead out = readByHand(row.name);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.identifier, "PSEQ");
    EXPECT_EQ(out.major, 2);
    EXPECT_EQ(out.minor, 2);
    EXPECT_EQ(out.channels, 12u);  // 10 rounded up to a multiple of 4
    EXPECT_EQ(out.frames, 3u);
    EXPECT_EQ(out.stepTime, row.stepTime);
    EXPECT_EQ(out.compression, row.compression);
    EXPECT_EQ(out.sparseRanges, 0);
    EXPECT_EQ(out.uniqueId, kUniqueId);
    EXPECT_EQ(out.index.empty(), row.compression == 0);
    EXPECT_EQ(out.indexSlots == 0, row.compression == 0);
    EXPECT_EQ(out.variableHeaderStart, 32 + 8 * out.indexSlots);
    EXPECT_EQ(out.chanDataOffset, (out.variableHeaderStart + 19 + 3) / 4 * 4);
    EXPECT_EQ(out.variableHeaders, kProducer);
    ASSERT_EQ(out.frameData.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
      EXPECT_EQ(out.frameData[f], padded(dimmedFrame(frames[f]), 12)) << f;
    }
    EXPECT_EQ(Bytes(out.frameData[0].begin(), out.frameData[0].begin() + 4), (Bytes{76, 60, 3, 3}));
    uint32_t width = 0;
    const std::vector<Bytes> back = readThroughLibrary(row.name, &width);
    EXPECT_EQ(width, 12u);
    EXPECT_EQ(back, out.frameData);
  }
  EXPECT_EQ(testsupport::readFile(v1), v1Bytes);
  EXPECT_EQ(testsupport::readFile(v2), v2Bytes);
  EXPECT_EQ(m_driver.text(IDC_CURRENT_FILE), v2);  // the list's last entry
  EXPECT_EQ(m_driver.shownText(IDC_FRAME_NUMBER), "2");
  EXPECT_EQ(m_dlg.m_nFrame, 2u);
  EXPECT_FALSE(partialLeft());
}

TEST_F(RewriteRun, RangesAreClippedToTheFrameAndPercentsOutsideZeroToHundredNeverBrighten) {
  const std::vector<ModelSpec> models = {
      {2, -5, 30},                         // a negative count changes nothing
      {3, 2, static_cast<uint32_t>(-20)},  // below 0 scales as 0
      {5, 1, 150},                         // above 100 scales as 100
      {6, 0x7FFFFFFF, 0},                  // past the frame: clipped to channels 6 to 9
      {4000000000u, 100, 10},              // beyond the frame
      {0xFFFFFFF0u, 0x7FFFFFFF, 10},       // its end would wrap in 32 bits
  };
  installModels(models);
  const std::vector<Bytes> frames = {{1, 2, 3, 0, 5, 6, 7, 0, 200, 255},
                                     {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  writeSequence(inShows("clip.fseq"), 1, NoCompression, frames, 10);
  list(inShows("clip.fseq"));
  m_prompts.expectBeep();
  run();

  const HandRead out = readByHand("clip.fseq");
  ASSERT_EQ(out.error, "");
  ASSERT_EQ(out.frameData.size(), 2u);
  EXPECT_EQ(out.frameData[0], (Bytes{1, 2, 3, 0, 3, 6, 3, 0, 3, 3, 0, 0}));
  EXPECT_EQ(out.frameData[1], (Bytes{255, 255, 255, 3, 3, 255, 3, 3, 3, 3, 0, 0}));
}

TEST_F(RewriteRun, AZeroFrameSourceGivesAHeaderOnlyOutputAndLeavesTheFrameField) {
  installModels({{0, 8, 30}});
  writeSequence(inShows("empty1.fseq"), 1, NoCompression, {}, 8);
  writeSequence(inShows("empty2.fseq"), 2, ZstdCompression, {}, 8);
  list(inShows("empty1.fseq"));
  list(inShows("empty2.fseq"));
  m_dlg.m_nFrame = 77;
  m_dlg.UpdateData(FALSE);
  m_prompts.expectBeep().expectBeep();
  run();

  for (const char* name : {"empty1.fseq", "empty2.fseq"}) {
    const HandRead out = readByHand(name);
    EXPECT_EQ(out.error, "") << name;
    EXPECT_EQ(out.frames, 0u) << name;
    EXPECT_EQ(out.channels, 8u) << name;
    EXPECT_TRUE(out.frameData.empty()) << name;
    EXPECT_EQ(out.variableHeaders, kProducer) << name;
  }
  EXPECT_EQ(m_driver.shownText(IDC_FRAME_NUMBER), "77");
}

// The plan is made before the first frame: a source that declares frames of two thousand
// million channels (and holds none) with a model over them costs no memory of that size.
TEST_F(RewriteRun, AHugeDeclaredFrameWithAModelOverItIsPlannedWithoutAMapOfItsSize) {
  const uint32_t kChannels = 0x7FFFFFF0u;
  writeSequence(inShows("wide.fseq"), 1, NoCompression, {}, kChannels);
  list(inShows("wide.fseq"));
  installModels({{0, static_cast<int32_t>(kChannels), 30}});
  m_prompts.expectBeep();
  const testsupport::PeakMemory peak;
  run();
  EXPECT_LT(peak.residentGrownKiB(), 64 * 1024);
  if (testsupport::PeakMemory::heapMeasured()) {
    EXPECT_LT(peak.heapGrownKiB(), 64 * 1024);
  }
  EXPECT_EQ(readByHand("wide.fseq").channels, kChannels);
}

// The sparse and 'E' samples come from another writer; their stored bytes are read here by
// hand and checked against the sums their descriptions give.
TEST_F(RewriteRun, SparseAndESourcesOfAnotherWriterLandAtTheirChannelsInZstdOutputs) {
  struct Row {
    const char* sample;
    std::vector<ModelSpec> models;
    uint32_t width;  // the highest channel a stored frame addresses
  };
  const Row rows[] = {
      {"v2_sparse_none", {{0, 2, 50}, {55, 3, 30}, {101, 1, 0}}, 102},
      {"eseq_first_channel_101", {{90, 20, 30}, {150, 100, 60}}, 160},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sample);
    m_dlg.ClearAllData();
    installModels(row.models);
    const std::string name = std::string(row.sample) + ".fseq";
    const std::string bytes = testsupport::readFile(testsupport::dataPath("samples/" + name));
    testsupport::writeFile("shows/" + name, bytes);
    const testsupport::Json want =
        testsupport::loadJson("samples/" + std::string(row.sample) + ".json");
    const uint32_t offset = static_cast<uint32_t>(want["header"]["channel_data_offset"].u64());
    const uint32_t stored = static_cast<uint32_t>(want["stored_frame_bytes"].u64());
    const uint32_t frames = static_cast<uint32_t>(want["header"]["frame_count"].u64());
    std::vector<Bytes> expected;
    for (uint32_t f = 0; f < frames; ++f) {
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + offset + f * stored;
      ASSERT_EQ(testsupport::sha256Hex(data, stored), want["frame_sha256"][f].str());
      Bytes frame(row.width, 0);
      uint32_t at = 0;
      const testsupport::Json& ranges = want["sparse_ranges"];
      for (size_t r = 0; r < ranges.size(); ++r) {
        const uint32_t first = static_cast<uint32_t>(ranges[r][0].u64());
        const uint32_t count = static_cast<uint32_t>(ranges[r][1].u64());
        for (uint32_t c = 0; c < count; ++c) frame[first + c] = data[at + c];
        at += count;
      }
      expected.push_back(padded(dimmedFrame(frame), (row.width + 3) / 4 * 4));
    }
    list(inShows(name));
    m_prompts.expectBeep();
    run();
    m_dlg.m_listSequences.ResetContent();

    const HandRead out = readByHand(name);
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.compression, 1);  // a version-2 source gives zstd blocks, stored plain or not
    EXPECT_EQ(out.channels, (row.width + 3) / 4 * 4);
    EXPECT_EQ(out.sparseRanges, 0);
    EXPECT_EQ(out.frameData, expected);
    EXPECT_EQ(readThroughLibrary(name, nullptr), out.frameData);
  }
}

TEST_F(RewriteRun, OfTwoSourcesOfOneFileNameTheLaterEntryGivesTheOutput) {
  ASSERT_EQ(mkdir("shows/a", 0755), 0);
  ASSERT_EQ(mkdir("shows/b", 0755), 0);
  const std::vector<Bytes> first = {{10, 20, 30, 40}};
  const std::vector<Bytes> second = {{50, 60, 70, 80, 90, 100, 110, 120}, {1, 2, 3, 4, 5, 6, 7, 8}};
  writeSequence(inShows("a/Show.fseq"), 2, ZstdCompression, first, 4);
  writeSequence(inShows("b/Show.fseq"), 1, NoCompression, second, 8);
  list(inShows("b/Show.fseq"));
  list(inShows("a/Show.fseq"));
  installModels({{0, 8, 50}});
  m_prompts.expectBeep().expectBeep();
  run();
  const HandRead out = readByHand("Show.fseq");
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.compression, 0);  // the version-1 source of b
  EXPECT_EQ(out.frameData, (std::vector<Bytes>{dimmedFrame(second[0]), dimmedFrame(second[1])}));
}

TEST_F(RewriteRun, AnUnopenableSourceIsReportedAndTheNextOneStillRuns) {
  testsupport::writeFile("shows/1bad.fseq", "this is no sequence file at all, only text");
  writeSequence(inShows("2good.fseq"), 1, NoCompression, {{200, 100}}, 2);
  list(inShows("2good.fseq"));
  list(inShows("1bad.fseq"));
  installModels({{0, 2, 50}});
  m_prompts.answer(PromptKind::WindowMessageBox)
      .expectBeep()
      .answer(PromptKind::WindowMessageBox)
      .expectBeep();
  run();
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        "MessageBox [] Error Opening " + inShows("1bad.fseq"),
                        "Beep 1000 200",
                        std::string("MessageBox [] ") + kFailed,
                        "Beep 1000 200",
                    }));
  for (const PromptRequest& r : m_prompts.records()) {
    if (r.kind == PromptKind::WindowMessageBox) {
      EXPECT_EQ(r.owner, &m_dlg);
    }
  }
  EXPECT_TRUE(testsupport::readFile("1bad.fseq").empty());
  const HandRead out = readByHand("2good.fseq");
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.frameData, (std::vector<Bytes>{{100, 50, 0, 0}}));
  EXPECT_FALSE(partialLeft());
}

// A source in the working folder, a bare name from the list that a full path of the same name
// would overwrite, and a link in the working folder to a source: each output is refused as
// one that cannot be made, and every source stays byte for byte.
TEST_F(RewriteRun, AnOutputThatWouldReplaceAListedSourceIsRefused) {
  const std::vector<Bytes> frames = {{200, 100, 50, 25}};
  writeSequence("Show.fseq", 1, NoCompression, frames, 4);
  writeSequence(inShows("a.fseq"), 1, NoCompression, frames, 4);
  writeSequence("a.fseq", 2, ZstdCompression, frames, 4);
  writeSequence(inShows("c.fseq"), 1, NoCompression, frames, 4);
  ASSERT_EQ(symlink("shows/c.fseq", "c.fseq"), 0);
  const std::vector<std::string> sources = {"Show.fseq", "shows/a.fseq", "a.fseq", "shows/c.fseq"};
  std::vector<std::string> before;
  for (const std::string& s : sources) before.push_back(testsupport::readFile(s));
  list(workingFolder() + "/Show.fseq");
  list(inShows("a.fseq"));
  list(inShows("c.fseq"));
  list("a.fseq");
  installModels({{0, 4, 30}});
  expectRefusals(4);
  run();
  EXPECT_EQ(seen(), refusals({"Show.fseq", "a.fseq", "c.fseq", "a.fseq"}));
  EXPECT_EQ(refusalLog(), (std::vector<std::string>{
                              "Output Show.fseq refused: it is the listed source " +
                                  workingFolder() + "/Show.fseq",
                              "Output a.fseq refused: it is the listed source a.fseq",
                              "Output c.fseq refused: it is the listed source " + inShows("c.fseq"),
                              "Output a.fseq refused: it is the listed source a.fseq"}));
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(testsupport::readFile(sources[i]), before[i]) << sources[i];
  }
  struct stat link;
  ASSERT_EQ(lstat("c.fseq", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_FALSE(partialLeft());
}

// Read-only listed sources in the working folder, run with the permission checks a user meets
// (also as root): the source itself, and one that another source's output would replace. The
// log names them as listed sources, not as files that cannot be written.
TEST_F(RewriteRun, AReadOnlyListedSourceIsRefusedAsTheListedSource) {
  const std::vector<Bytes> frames = {{200, 100, 50, 25}};
  writeSequence("Show.fseq", 1, NoCompression, frames, 4);
  writeSequence("Other.fseq", 1, NoCompression, frames, 4);
  writeSequence(inShows("Other.fseq"), 2, ZstdCompression, frames, 4);
  const std::vector<std::string> sources = {"Show.fseq", "Other.fseq", "shows/Other.fseq"};
  std::vector<std::string> before;
  for (const std::string& s : sources) before.push_back(testsupport::readFile(s));
  ASSERT_EQ(chmod("Show.fseq", 0444), 0);
  ASSERT_EQ(chmod("Other.fseq", 0444), 0);
  list(workingFolder() + "/Show.fseq");
  list(workingFolder() + "/Other.fseq");
  list(inShows("Other.fseq"));
  installModels({{0, 4, 30}});
  expectRefusals(3);
  {
    testsupport::PermissionsApply permissions;
    ASSERT_TRUE(permissions.applied());
    run();
  }
  // The list's own order: "Other.fseq", "Show.fseq", then the folder "shows".
  EXPECT_EQ(seen(), refusals({"Other.fseq", "Show.fseq", "Other.fseq"}));
  const std::string listed = "refused: it is the listed source " + workingFolder();
  EXPECT_EQ(refusalLog(),
            (std::vector<std::string>{"Output Other.fseq " + listed + "/Other.fseq",
                                      "Output Show.fseq " + listed + "/Show.fseq",
                                      "Output Other.fseq " + listed + "/Other.fseq"}));
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(testsupport::readFile(sources[i]), before[i]) << sources[i];
  }
  EXPECT_FALSE(partialLeft());
}

TEST_F(RewriteRun, ATruncatedSourceIsReportedAndLeavesNoOutputAndAnEarlierOneAsItWas) {
  struct Row {
    const char* name;
    int version;
    CompressionType compression;
  };
  const Row rows[] = {{"plain.fseq", 1, NoCompression}, {"zstd.fseq", 2, ZstdCompression}};
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < 40; ++f) {
    Bytes frame(64);
    for (size_t c = 0; c < frame.size(); ++c) frame[c] = static_cast<uint8_t>(f * 7 + c * 13);
    frames.push_back(frame);
  }
  installModels({{0, 64, 30}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeSequence(inShows(row.name), row.version, row.compression, frames, 64);
    std::string bytes = testsupport::readFile(inShows(row.name));
    bytes.resize(bytes.size() - 100);  // the last frames' bytes are gone
    testsupport::writeFile(inShows(row.name), bytes);
    testsupport::writeFile(row.name, "an earlier output");
  }
  list(inShows("plain.fseq"));
  list(inShows("zstd.fseq"));
  m_prompts.expectBeep()
      .answer(PromptKind::WindowMessageBox)
      .expectBeep()
      .answer(PromptKind::WindowMessageBox);
  run();
  const std::string failed = std::string("MessageBox [] ") + kFailed;
  EXPECT_EQ(seen(), (std::vector<std::string>{"Beep 1000 200", failed, "Beep 1000 200", failed}));
  for (const Row& row : rows) {
    EXPECT_EQ(testsupport::readFile(row.name), "an earlier output") << row.name;
  }
  EXPECT_FALSE(partialLeft());
}

// The library's lines name the temporary that an output is written as, a name that is gone
// once the file is done (and that a later output may take again): a "Writing" line before them
// names the output it is, for a file that fails as for one that is put in place.
TEST_F(RewriteRun, EveryTemporaryTheLogNamesIsNamedFirstWithItsOutput) {
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < 40; ++f) {
    Bytes frame(64);
    for (size_t c = 0; c < frame.size(); ++c) frame[c] = static_cast<uint8_t>(f * 7 + c * 13);
    frames.push_back(frame);
  }
  writeSequence(inShows("cut.fseq"), 2, ZstdCompression, frames, 64);
  std::string bytes = testsupport::readFile(inShows("cut.fseq"));
  bytes.resize(bytes.size() - 100);  // the last frames' bytes are gone
  testsupport::writeFile(inShows("cut.fseq"), bytes);
  writeSequence(inShows("good.fseq"), 1, NoCompression, frames, 64);
  list(inShows("cut.fseq"));
  list(inShows("good.fseq"));
  installModels({{0, 64, 30}});
  m_prompts.expectBeep().answer(PromptKind::WindowMessageBox).expectBeep();
  run();
  ASSERT_EQ(readByHand("good.fseq").error, "");

  // The log's entries in turn, each from its prefix to the next one's.
  const std::string log = testsupport::readFile("FSEQ_LOG.txt");
  const std::regex prefix("\n\n(?=(DEBUG|ERROR|INFO) - )");
  std::vector<size_t> starts;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), prefix); it != std::sregex_iterator();
       ++it) {
    starts.push_back(static_cast<size_t>(it->position()) + 2);
  }
  starts.push_back(log.size() + 2);
  // The output that the last "Writing" line gave each temporary; every other entry that names
  // a temporary is counted under that output, or under "none".
  const std::regex writing(R"(INFO - Writing (\S+) as (\S+)\n)");
  const std::regex temporary(R"([^\s()]*Norvex_Dimming\.[0-9]+\.[0-9]+\.partial)");
  std::map<std::string, std::string> outputOf;
  std::vector<std::string> written;
  std::map<std::string, std::vector<std::string>> namings;
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::string entry = log.substr(starts[i], starts[i + 1] - 2 - starts[i]);
    std::smatch match;
    if (std::regex_match(entry, match, writing)) {
      outputOf[match[2]] = match[1];
      written.push_back(match[1]);
      continue;
    }
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), temporary);
         it != std::sregex_iterator(); ++it) {
      const auto output = outputOf.find(it->str());
      namings[output != outputOf.end() ? output->second : "none"].push_back(entry);
    }
  }
  EXPECT_EQ(written, (std::vector<std::string>{"cut.fseq", "good.fseq"}));
  EXPECT_EQ(namings.count("none"), 0u) << testing::PrintToString(namings["none"]);
  ASSERT_EQ(namings.size(), 2u) << "each output's temporary is named by the library";
  // The library's errors are those of the file cut short, under its own output.
  size_t errors = 0;
  for (const auto& [output, entries] : namings) {
    for (const std::string& entry : entries) {
      if (entry.rfind("ERROR - ", 0) != 0) continue;
      ++errors;
      EXPECT_EQ(output, "cut.fseq") << entry;
    }
  }
  EXPECT_GT(errors, 0u);
}

// Show data read in part would dim the wrong channels, or none: while the show last read has a
// damaged file, every press shows that file's box again, networks first, and writes nothing,
// until the readers run again.
TEST_F(RewriteRun, WhileTheShowHasADamagedFileTheRunShowsItsBoxAndWritesNothing) {
  const std::string networks = "norvex_networks.xml";
  const std::string effects = "norvex_rgbeffects.xml";
  const std::string effectsCut =
      showtest::copyDamagedShowFolder("effects-cut", effects, "effects_truncated.xml");
  const std::string networksCut =
      showtest::copyDamagedShowFolder("networks-cut", networks, "networks_truncated.xml");
  const std::string bothCut =
      showtest::copyDamagedShowFolder("both-cut", networks, "networks_mismatched.xml");
  std::filesystem::copy_file(testsupport::dataPath("show/bad/effects_open_comment.xml"),
                             bothCut + "/" + effects,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string good = showtest::copyShowFolder("full", "good");
  writeSequence(inShows("song.fseq"), 2, ZstdCompression, std::vector<Bytes>(3, Bytes(64, 200)),
                64);
  testsupport::writeFile("song.fseq", "an earlier output");

  // A folder chosen as the user does; its readers' boxes answered.
  const auto choose = [this](const std::string& folder, size_t boxes) {
    ScriptedPrompts prompts;
    prompts.answer(PromptKind::FolderPicker, IDOK, folder);
    for (size_t i = 0; i < boxes; ++i) prompts.answer(PromptKind::AppMessageBox);
    m_driver.click(IDC_CHOOSE_FOLDER);
    list(inShows("song.fseq"));  // the choice emptied the sequence list
  };
  struct Row {
    const char* what;
    std::string folder;
    std::vector<std::string> faults;  // the damaged files, in the order of their boxes
  };
  const Row rows[] = {
      {"the models file cut short", effectsCut, {effectsCut + "/" + effects}},
      {"the networks file cut short", networksCut, {networksCut + "/" + networks}},
      {"both damaged", bothCut, {bothCut + "/" + networks, bothCut + "/" + effects}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    choose(row.folder, row.faults.size());
    std::vector<std::string> expected;
    for (const std::string& file : row.faults) {
      expected.push_back("AfxMessageBox [tool_tests] " + showtest::parseFault(file));
    }
    for (int press = 0; press < 2; ++press) {
      ScriptedPrompts prompts;
      for (size_t i = 0; i < row.faults.size(); ++i) prompts.answer(PromptKind::AppMessageBox);
      run();
      std::vector<std::string> shown;
      for (const PromptRequest& r : prompts.records()) {
        shown.push_back(std::string(AfxPromptKindName(r.kind)) + " [" + r.title + "] " + r.text);
      }
      EXPECT_EQ(shown, expected);
    }
    EXPECT_EQ(testsupport::readFile("song.fseq"), "an earlier output");
    EXPECT_FALSE(partialLeft());
    EXPECT_EQ(m_driver.shownText(IDC_CURRENT_FILE), "");
    EXPECT_EQ(m_driver.shownText(IDC_FRAME_NUMBER), "0");
  }

  choose(good, 0);
  m_prompts.expectBeep();
  run();
  EXPECT_EQ(readThroughLibrary("song.fseq", nullptr), std::vector<Bytes>(3, Bytes(64, 200)));
}

TEST_F(RewriteRun, OnlyDatedEntriesRunAndTheRunLeavesTheBusyFlagAndTheChangeCount) {
  run();  // an empty list: nothing shown, nothing sounds
  EXPECT_TRUE(m_prompts.records().empty());

  writeSequence(inShows("good.fseq"), 1, NoCompression, {{1, 2, 3, 4}}, 4);
  list(inShows("good.fseq"));
  m_dlg.m_listSequences.AddString(inShows("bare.fseq").c_str());  // no time: left out
  writeSequence(inShows("bare.fseq"), 1, NoCompression, {{1, 2, 3, 4}}, 4);
  m_dlg.m_bBusy = 1;
  const int changes = g_nChangeCount;
  // An out-of-range percent in a field: the run reads no field, so no message comes.
  m_driver.replaceText(IDC_ALL_INTENSITY, "2");
  m_prompts.expectBeep();
  run();
  EXPECT_EQ(seen(), std::vector<std::string>{"Beep 1000 200"});
  EXPECT_TRUE(testsupport::readFile("bare.fseq").empty());
  EXPECT_FALSE(testsupport::readFile("good.fseq").empty());
  EXPECT_EQ(m_dlg.m_bBusy, 1);
  EXPECT_EQ(g_nChangeCount, changes);
  EXPECT_EQ(m_driver.text(IDC_CURRENT_FILE), inShows("good.fseq"));
  EXPECT_EQ(m_driver.shownText(IDC_ALL_INTENSITY), "30");  // the members went into the fields
  m_dlg.m_bBusy = 0;
}

namespace {

// Hands every prompt on to the scripted ones, after the action when it is a beep.
class AtBeep : public PromptService {
 public:
  AtBeep(PromptService& next, std::function<void()> action)
      : m_next(next), m_action(std::move(action)), m_previous(AfxSetPromptService(this)) {}
  ~AtBeep() override { AfxSetPromptService(m_previous); }
  AtBeep(const AtBeep&) = delete;
  AtBeep& operator=(const AtBeep&) = delete;

  PromptAnswer Ask(const PromptRequest& request) override {
    if (request.kind == PromptKind::Beep) m_action();
    return m_next.Ask(request);
  }

 private:
  PromptService& m_next;
  std::function<void()> m_action;
  PromptService* m_previous;
};

}  // namespace

// While a run goes, the window system's events are served with the input among them dropped:
// a click on Modify starts no second run, and a click on Cancel, Esc or a close request brings
// no save question, neither during the run nor after it, also when made after the last frame's
// serving (at the beep); a paint asked for meanwhile is served before the run ends. The same
// input outside a run does its work.
TEST_F(RewriteRun, InputMadeWhileARunGoesIsDroppedAndPaintsAreServed) {
  struct Row {
    const char* name;
    void (*input)(ControlDriver&);
    PromptKind reaction;  // what the input brings outside a run
  };
  const Row rows[] = {
      {"a click on Modify",
       [](ControlDriver& d) { d.clickThroughWindowSystem(IDC_MODIFY_SEQUENCES); },
       PromptKind::Beep},
      {"a click on Cancel", [](ControlDriver& d) { d.clickThroughWindowSystem(IDCANCEL); },
       PromptKind::WindowMessageBox},
      {"Esc", [](ControlDriver& d) { d.pressThroughWindowSystem(platformtesting::Key::Escape); },
       PromptKind::WindowMessageBox},
      {"a close request", [](ControlDriver& d) { d.requestCloseThroughWindowSystem(); },
       PromptKind::WindowMessageBox},
  };
  testsupport::FreshProgramState fresh;
  writeSequence(inShows("run.fseq"), 1, NoCompression, {{10, 20}, {30, 40}, {50, 60}}, 2);
  installModels({{0, 2, 50}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_nChangeCount = 1;  // so that Cancel asks whether to save
    CNorvexDimmingDlg dlg;
    ControlDriver driver(dlg);
    dlg.m_listSequences.AddString(MakeSequenceEntry(inShows("run.fseq").c_str()));
    ScriptedPrompts prompts;
    // At each serving, the model list's paints so far, and a paint of it asked for.
    std::vector<int> listPaints;
    {
      platformtesting::AtEventServing atServing([&] {
        if (listPaints.empty()) row.input(driver);
        listPaints.push_back(driver.paints(IDC_MODEL_LIST));
        driver.requestPaint(IDC_MODEL_LIST);
      });
      AtBeep atBeep(prompts, [&] { row.input(driver); });
      prompts.expectBeep();
      driver.click(IDC_MODIFY_SEQUENCES);
    }
    platformtesting::processEvents();  // nothing was held back for later
    // The last serving follows the last frame's; between the two only that serving can have
    // painted the list.
    ASSERT_GE(listPaints.size(), 3u);
    EXPECT_GT(listPaints.back(), listPaints[listPaints.size() - 2]);
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_FALSE(driver.ended());

    if (row.reaction == PromptKind::Beep) {
      prompts.expectBeep();
    } else {
      prompts.answer(row.reaction, IDNO);
    }
    const size_t before = prompts.records().size();
    row.input(driver);
    platformtesting::processEvents();
    ASSERT_EQ(prompts.records().size(), before + 1);
    EXPECT_EQ(prompts.records().back().kind, row.reaction);
    EXPECT_EQ(driver.ended(), row.reaction != PromptKind::Beep);
  }
}

namespace {

// A progress clock that moves on by a millisecond each time it is read, and only then.
std::chrono::steady_clock::time_point s_steppedNow;
std::chrono::steady_clock::time_point steppedClock() {
  s_steppedNow += std::chrono::milliseconds(1);
  return s_steppedNow;
}

}  // namespace

TEST_F(RewriteRun, TheFrameFieldIsPaintedAtTheFirstFrameOnceEachIntervalAndAtTheLastFrame) {
  const uint32_t kFrames = 2000;
  std::vector<Bytes> frames(kFrames, Bytes{1, 2, 3, 4});
  writeSequence(inShows("long.fseq"), 1, NoCompression, frames, 4);
  list(inShows("long.fseq"));
  installModels({{0, 4, 50}});
  SetProgressClock(&steppedClock);
  // At each serving of the events: the frame the field shows, and the progress clock's time.
  std::vector<std::pair<uint32_t, std::chrono::steady_clock::time_point>> shown;
  const int before = m_driver.paints(IDC_FRAME_NUMBER);
  {
    platformtesting::AtEventServing atServing([&] {
      const uint32_t frame =
          static_cast<uint32_t>(std::stoul(m_driver.shownText(IDC_FRAME_NUMBER)));
      if (shown.empty() || shown.back().first != frame) shown.emplace_back(frame, s_steppedNow);
    });
    m_prompts.expectBeep();
    run();
  }
  SetProgressClock(nullptr);
  const int paints = m_driver.paints(IDC_FRAME_NUMBER) - before;

  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front().first, 0u);
  EXPECT_EQ(shown.back().first, kFrames - 1);
  // In between, a paint as soon as 80 ms have passed: never sooner, and by the frame after
  // (each frame reads the clock about once), so more than ten a second.
  for (size_t i = 1; i + 1 < shown.size(); ++i) {
    SCOPED_TRACE(i);
    const auto gap = shown[i].second - shown[i - 1].second;
    EXPECT_GE(gap, std::chrono::milliseconds(80));
    EXPECT_LE(gap, std::chrono::milliseconds(83));
    EXPECT_GT(shown[i].first, shown[i - 1].first);
  }
  EXPECT_GE(shown.size(), size_t{kFrames} / 81);
  EXPECT_GE(paints, static_cast<int>(shown.size()));
  EXPECT_EQ(m_dlg.m_nFrame, kFrames - 1);
}

TEST_F(RewriteRun, TheOutputNameIsTheTextAfterTheLastSlashBackslashesIncluded) {
  writeSequence(inShows("Songs\\Carol.fseq"), 1, NoCompression, {{10, 20, 30, 40}}, 4);
  list(inShows("Songs\\Carol.fseq"));
  m_prompts.expectBeep();
  run();
  EXPECT_EQ(readByHand("Songs\\Carol.fseq").error, "");
  EXPECT_EQ(m_driver.text(IDC_CURRENT_FILE), inShows("Songs\\Carol.fseq"));
}

// A disk that fills up (a file-size limit stands in for it) and an output name that a folder
// holds: the file fails after its frames, without a message of its own.
TEST_F(RewriteRun, AnOutputThatCannotBeWrittenOrPutInPlaceLeavesNothingAndTheEarlierOne) {
  std::vector<Bytes> frames(400, Bytes(1000, 7));
  writeSequence(inShows("Big.fseq"), 1, NoCompression, frames, 1000);
  testsupport::writeFile("Big.fseq", "an earlier output");
  writeSequence(inShows("Dir.fseq"), 1, NoCompression, {{1, 2, 3, 4}}, 4);
  ASSERT_EQ(mkdir("Dir.fseq", 0755), 0);
  testsupport::writeFile("Dir.fseq/keep", "a folder that is not empty");
  list(inShows("Big.fseq"));
  list(inShows("Dir.fseq"));
  m_prompts.expectBeep()
      .answer(PromptKind::WindowMessageBox)
      .answer(PromptKind::WindowMessageBox)
      .expectBeep()
      .answer(PromptKind::WindowMessageBox);

  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  limit.rlim_cur = 100000;  // the output's 400 kB do not fit
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  run();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  const std::string failed = std::string("MessageBox [] ") + kFailed;
  // The folder cannot be opened for writing, as an output written in place could not be.
  EXPECT_EQ(seen(), (std::vector<std::string>{"Beep 1000 200", failed,
                                              "MessageBox [] Error Opening Dir.fseq",
                                              "Beep 1000 200", failed}));
  EXPECT_EQ(refusalLog(), std::vector<std::string>{"Output Dir.fseq refused: it is a folder"});
  EXPECT_EQ(testsupport::readFile("Big.fseq"), "an earlier output");
  EXPECT_EQ(testsupport::readFile("Dir.fseq/keep"), "a folder that is not empty");
  EXPECT_FALSE(partialLeft());
}

// Sequences named like the tool's own files, and an earlier output that may not be written.
TEST_F(RewriteRun, AnOutputIsNotPutInPlaceOfTheToolsFilesOrOfAReadOnlyFile) {
  const std::vector<Bytes> frames = {{200, 100, 50, 25}};
  const std::vector<std::string> names = {"Config.txt", "Models.csv", "FSEQ_LOG.txt",
                                          "Locked.fseq"};
  for (const std::string& name : names) {
    writeSequence(inShows(name), 1, NoCompression, frames, 4);
    list(inShows(name));
  }
  testsupport::writeFile("Config.txt", "Ambrel Dimming Config\n");
  testsupport::writeFile("Models.csv", "Arch,,,Roof,Roof:1,0,4\n");
  testsupport::writeFile("Locked.fseq", "an earlier output");
  ASSERT_EQ(chmod("Locked.fseq", 0444), 0);
  installModels({{0, 4, 30}});
  expectRefusals(names.size());
  {
    testsupport::PermissionsApply permissions;  // as a user who is not root
    ASSERT_TRUE(permissions.applied());
    run();
  }
  EXPECT_EQ(seen(), refusals({"Config.txt", "FSEQ_LOG.txt", "Locked.fseq", "Models.csv"}));
  EXPECT_EQ(refusalLog(),
            (std::vector<std::string>{"Output Config.txt refused: it is the tool's own file",
                                      "Output FSEQ_LOG.txt refused: it is the tool's own file",
                                      "Output Locked.fseq refused: Permission denied",
                                      "Output Models.csv refused: it is the tool's own file"}));
  EXPECT_EQ(testsupport::readFile("Config.txt"), "Ambrel Dimming Config\n");
  EXPECT_EQ(testsupport::readFile("Models.csv"), "Arch,,,Roof,Roof:1,0,4\n");
  EXPECT_EQ(testsupport::readFile("Locked.fseq"), "an earlier output");
  EXPECT_NE(testsupport::readFile("FSEQ_LOG.txt").substr(0, 4), "PSEQ");
  EXPECT_FALSE(partialLeft());
}

// An output that replaces a file keeps that file's permissions; through a link it replaces the
// file the link ends at, there or not, and the link stays as it was.
TEST_F(RewriteRun, AnOutputKeepsTheReplacedFilesPermissionsAndGoesWhereALinkPoints) {
  const std::vector<std::string> names = {"Fresh.fseq", "Group.fseq", "Linked.fseq", "New.fseq",
                                          "Private.fseq"};
  for (const std::string& name : names) {
    writeSequence(inShows(name), 2, ZstdCompression, {{200, 100, 50, 25}}, 4);
    list(inShows(name));
  }
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  const struct {
    const char* path;
    mode_t mode;
  } earlier[] = {{"Private.fseq", 0600}, {"Group.fseq", 0640}, {"elsewhere/linked.fseq", 0600}};
  for (const auto& file : earlier) {
    testsupport::writeFile(file.path, "an earlier output");
    ASSERT_EQ(chmod(file.path, file.mode), 0);
  }
  ASSERT_EQ(symlink("elsewhere/linked.fseq", "Linked.fseq"), 0);
  ASSERT_EQ(symlink((workingFolder() + "/elsewhere/fresh.fseq").c_str(), "Fresh.fseq"), 0);
  installModels({{0, 4, 30}});
  m_prompts.expectBeep().expectBeep().expectBeep().expectBeep().expectBeep();
  const mode_t oldMask = umask(022);
  run();
  umask(oldMask);

  EXPECT_EQ(seen(), std::vector<std::string>(names.size(), "Beep 1000 200"));
  const std::string output = testsupport::readFile("New.fseq");
  ASSERT_EQ(readByHand("New.fseq").error, "");
  const struct {
    const char* path;
    mode_t mode;
  } outputs[] = {{"New.fseq", 0644},
                 {"Private.fseq", 0600},
                 {"Group.fseq", 0640},
                 {"elsewhere/linked.fseq", 0600},
                 {"elsewhere/fresh.fseq", 0644}};
  for (const auto& file : outputs) {
    SCOPED_TRACE(file.path);
    struct stat status;
    ASSERT_EQ(lstat(file.path, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, file.mode);
    EXPECT_EQ(testsupport::readFile(file.path), output);
  }
  char target[PATH_MAX];
  const ssize_t length = readlink("Linked.fseq", target, sizeof target);
  EXPECT_EQ(std::string(target, length > 0 ? static_cast<size_t>(length) : 0),
            "elsewhere/linked.fseq");
  struct stat link;
  ASSERT_EQ(lstat("Fresh.fseq", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(rewritetest::workingFolderFiles(),
            (std::vector<std::string>{"FSEQ_LOG.txt", "Fresh.fseq", "Group.fseq", "Linked.fseq",
                                      "New.fseq", "Private.fseq", "elsewhere", "shows"}));
  EXPECT_TRUE(refusalLog().empty());
}

// Links to where the tool keeps its files (also where none is yet) and names of what is no
// regular file: each output is refused, and the log says why.
TEST_F(RewriteRun, ALinkToAToolsFileAndAnythingButARegularFileAreRefusedWithTheirReason) {
  const std::vector<std::string> names = {"Pipe.fseq", "ToConfig.fseq", "ToFolder.fseq",
                                          "ToModels.fseq", "ToNull.fseq"};
  for (const std::string& name : names) {
    writeSequence(inShows(name), 1, NoCompression, {{200, 100, 50, 25}}, 4);
    list(inShows(name));
  }
  testsupport::writeFile("Models.csv", "Arch,,,Roof,Roof:1,0,4\n");
  ASSERT_EQ(mkfifo("Pipe.fseq", 0644), 0);
  ASSERT_EQ(symlink("Config.txt", "ToConfig.fseq"), 0);  // no Config.txt yet
  ASSERT_EQ(symlink("shows", "ToFolder.fseq"), 0);
  ASSERT_EQ(symlink((workingFolder() + "/Models.csv").c_str(), "ToModels.fseq"), 0);
  ASSERT_EQ(symlink("/dev/null", "ToNull.fseq"), 0);
  installModels({{0, 4, 30}});
  expectRefusals(names.size());
  run();
  EXPECT_EQ(seen(), refusals({"Pipe.fseq", "ToConfig.fseq", "ToFolder.fseq", "ToModels.fseq",
                              "ToNull.fseq"}));
  EXPECT_EQ(refusalLog(),
            (std::vector<std::string>{"Output Pipe.fseq refused: No such device or address",
                                      "Output ToConfig.fseq refused: it is the tool's own file",
                                      "Output ToFolder.fseq refused: it is a folder",
                                      "Output ToModels.fseq refused: it is the tool's own file",
                                      "Output ToNull.fseq refused: it is not a regular file"}));
  struct stat status;
  EXPECT_NE(lstat("Config.txt", &status), 0);
  EXPECT_EQ(testsupport::readFile("Models.csv"), "Arch,,,Roof,Roof:1,0,4\n");
  EXPECT_FALSE(partialLeft());
}

// A run ended from outside while it writes: SIGTERM, SIGINT and SIGHUP remove the output being
// written before the program ends by them; what SIGKILL leaves goes at the next start. An
// earlier output stays as it was either way.
TEST_F(RewriteRun, ARunEndedBySignalLeavesNoTemporaryAndTheEarlierOutput) {
  const uint32_t channels = 65536;
  const uint32_t frames = 4000;  // seconds of work: the signal comes long before the end
  {
    FSEQWriter writer;
    ASSERT_FALSE(writer.createSequence(inShows("Long.fseq").c_str(), 1, 25, channels, frames));
    Bytes frame(channels);
    for (uint32_t f = 0; f < frames; ++f) {
      for (uint32_t c = 0; c < channels; c += 64) frame[c] = static_cast<uint8_t>(f + c);
      ASSERT_FALSE(writer.writeNextFrame(frame.data()));
    }
    writer.closeSequence();
    ASSERT_TRUE(writer.isComplete());
  }
  testsupport::writeFile("Long.fseq", "an earlier output");
  installModels({{0, static_cast<int32_t>(channels), 30}});
  const std::string source = inShows("Long.fseq");

  struct Row {
    const char* what;
    int signal;
    bool caught;
  };
  const Row rows[] = {{"SIGTERM", SIGTERM, true},
                      {"SIGINT", SIGINT, true},
                      {"SIGHUP", SIGHUP, true},
                      {"SIGKILL", SIGKILL, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, ".", IN_CREATE), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      g_pDlg = nullptr;  // no window in this process: the run shows nothing
      _exit(ModifySequence(source.c_str()));
    }
    ASSERT_GT(pid, 0);
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const bool writing = testsupport::awaitWatchedName(
        watch, ended,
        [](const std::string& name) { return name.find(".partial") != std::string::npos; }, 60000);
    kill(pid, row.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(watch);
    if (ended >= 0) close(ended);

    EXPECT_TRUE(writing);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << "status " << status;
    EXPECT_EQ(partialLeft(), !row.caught);
    os::removeStrayTemporaries(
        {{kConfigFileName}, {kModelsFileName}, kPartialOutput});  // as at start
    EXPECT_FALSE(partialLeft());
    EXPECT_EQ(testsupport::readFile("Long.fseq"), "an earlier output");
  }
}
