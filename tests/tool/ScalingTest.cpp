// The scaling: every kernel against the rule over lengths and alignments, the entries, the
// plan made from the models, and frames too wide to write whole.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "ReferenceScaler.h"
#include "Scaling.h"
#include "ScalingKernels.h"
#include "ShowData.h"

using testsupport::installModels;
using testsupport::ModelSpec;
using testsupport::referenceScaled;

namespace {

using Bytes = std::vector<uint8_t>;

// Stretches of 1 to kMaxLength bytes (four vector blocks and a tail) at each start of 0 to 63
// bytes past a 64-byte boundary, at the percents of a dimmed model.
const size_t kMaxLength = 130;
const size_t kAlignments = 64;
const int kPercents[] = {0, 1, 50, 99};
const size_t kGuard = 64;
const uint8_t kGuardByte = 0xA5;  // scaled at any percent but 100, it would change

// A scaling of count bytes at the given percents, one a byte.
using Scale = std::function<void(uint8_t* bytes, const uint8_t* percents, size_t count)>;

// The scaling over every length and alignment of the table, each byte at the percent that
// percentAt gives its position: empty when every byte follows the rule and the bytes around
// the stretch are untouched, else the first one that does not.
std::string firstFault(const Scale& scale, const std::function<int(size_t)>& percentAt) {
  Bytes buffer(kAlignments + kGuard + kAlignments + kMaxLength + kGuard);
  const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.data());
  uint8_t* const line =
      buffer.data() + (kAlignments - address % kAlignments) % kAlignments + kGuard;
  for (size_t length = 1; length <= kMaxLength; ++length) {
    Bytes percents(length);  // as long as the stretch, so that reading past it is caught
    for (size_t i = 0; i < length; ++i) percents[i] = static_cast<uint8_t>(percentAt(i));
    for (size_t alignment = 0; alignment < kAlignments; ++alignment) {
      std::fill(buffer.begin(), buffer.end(), kGuardByte);
      uint8_t* const bytes = line + alignment;
      Bytes before(length);
      for (size_t i = 0; i < length; ++i) {
        // Unlit bytes often, and across the table every value beside every percent.
        before[i] = (i + alignment) % 5 == 0
                        ? 0
                        : static_cast<uint8_t>(i * 97 + length * 13 + alignment * 7 + 1);
        bytes[i] = before[i];
      }
      scale(bytes, percents.data(), length);
      const std::string where =
          " (length " + std::to_string(length) + ", alignment " + std::to_string(alignment) + ")";
      for (size_t i = 0; i < length; ++i) {
        const uint8_t expected = referenceScaled(before[i], percents[i]);
        if (bytes[i] != expected) {
          return "byte " + std::to_string(i) + ": " + std::to_string(before[i]) + " at " +
                 std::to_string(percents[i]) + " % gave " + std::to_string(bytes[i]) + ", not " +
                 std::to_string(expected) + where;
        }
      }
      for (const uint8_t* b = buffer.data(); b < buffer.data() + buffer.size(); ++b) {
        if ((b < bytes || b >= bytes + length) && *b != kGuardByte) {
          return "the byte at " + std::to_string(b - bytes) + " outside the stretch changed" +
                 where;
        }
      }
    }
  }
  return "";
}

// Both kernels of a set over the table: at each percent of a dimmed model alone, the map also
// at 100 and at percents that change from byte to byte.
void expectTheRule(const ScalingKernels& kernels) {
  const Scale run = [&kernels](uint8_t* bytes, const uint8_t* percents, size_t count) {
    kernels.scaleRun(bytes, count, percents[0]);
  };
  const Scale map = [&kernels](uint8_t* bytes, const uint8_t* percents, size_t count) {
    kernels.scaleMap(bytes, percents, count);
  };
  for (const int percent : kPercents) {
    const auto same = [percent](size_t) { return percent; };
    EXPECT_EQ(firstFault(run, same), "") << kernels.name << " run at " << percent;
    EXPECT_EQ(firstFault(map, same), "") << kernels.name << " map at " << percent;
  }
  EXPECT_EQ(firstFault(map, [](size_t) { return 100; }), "") << kernels.name << " map at 100";
  const int mixed[] = {0, 1, 50, 99, 100, 3, 30, 100, 100, 77, 66};
  EXPECT_EQ(
      firstFault(map, [&mixed](size_t i) { return mixed[i % (sizeof mixed / sizeof *mixed)]; }), "")
      << kernels.name << " map at mixed percents";
}

}  // namespace

TEST(Scaling, ThePortableKernelsFollowTheRuleAtEveryLengthAndAlignment) {
  expectTheRule(kPortableKernels);
}

TEST(Scaling, TheVectorKernelsFollowTheRuleAtEveryLengthAndAlignment) {
  const ScalingKernels* vector = VectorKernels();
  if (vector == nullptr) {
    GTEST_SKIP() << "this processor (or this build) has no AVX2: the vector kernels cannot run";
  }
  expectTheRule(*vector);
}

// The one choice, made by the processor alone, whichever compiler built the tool.
TEST(Scaling, TheScalingUsesTheVectorKernelsWhereTheProcessorHasThem) {
  const ScalingKernels* vector = VectorKernels();
  EXPECT_EQ(&ChosenKernels(), vector != nullptr ? vector : &kPortableKernels);
}

// The kernels scale at 0 to 99; the entry leaves a stretch at 100 as it is.
TEST(Scaling, TheEntryFollowsTheRuleAndLeavesAStretchAtAHundredPercentAlone) {
  const Scale entry = [](uint8_t* bytes, const uint8_t* percents, size_t count) {
    ScaleChannels(bytes, count, percents[0]);
  };
  for (const int percent : {0, 1, 50, 99, 100}) {
    EXPECT_EQ(firstFault(entry, [percent](size_t) { return percent; }), "") << percent;
  }
}

TEST(Scaling, EveryByteAtEveryPercentFollowsTheFormula) {
  // 256 values and a tail, at an odd start, so that whole blocks and single bytes both run.
  for (uint32_t percent = 0; percent <= 100; ++percent) {
    Bytes buffer(1 + 256 + 37);
    for (size_t i = 1; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i - 1);
    ScaleChannels(buffer.data() + 1, buffer.size() - 1, percent);
    for (size_t i = 1; i < buffer.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(i - 1);
      ASSERT_EQ(buffer[i], referenceScaled(b, static_cast<int>(percent)))
          << int{b} << " at " << percent;
    }
    EXPECT_EQ(buffer[0], 0);
  }
}

TEST(Scaling, EveryByteWithItsOwnPercentFollowsTheFormula) {
  // Every byte value beside every percent, at an odd start, over whole blocks and a tail.
  Bytes bytes, percents;
  for (int percent = 0; percent <= 100; ++percent) {
    for (int b = 0; b < 256; ++b) {
      bytes.push_back(static_cast<uint8_t>(b));
      percents.push_back(static_cast<uint8_t>(percent));
    }
  }
  Bytes buffer(1, 0);
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  ScaleChannelsBy(buffer.data() + 1, percents.data(), bytes.size());
  EXPECT_EQ(buffer[0], 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(buffer[i + 1], referenceScaled(bytes[i], percents[i]))
        << int{bytes[i]} << " at " << int{percents[i]};
  }
}

// A sparse header can declare a frame of a billion channels that its data fills a few of: in
// a frame that wide the zero pages of the reader's buffer must stay unwritten, by runs and
// by a table of percents alike. Here they are read-only, so that a write ends the test.
TEST(Scaling, UnlitStretchesOfAVeryWideFrameAreLeftUnwritten) {
  CNorvexDimmingDlg dlg;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uint32_t width = (16u << 20) + static_cast<uint32_t>(page);
  void* mapped = mmap(nullptr, width, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* frame = static_cast<uint8_t*>(mapped);
  frame[0] = 200;
  frame[page - 1] = 1;
  ASSERT_EQ(mprotect(frame + page, width - page, PROT_READ), 0);

  // Overlapping models go run by run: 1 -> 3 at 30 percent, then 3 -> 1 at 50.
  installModels({{0, INT32_MAX, 30}, {static_cast<uint32_t>(page - 1), 1, 50}});
  ScalePlan plan = PlanFrameScaling(width);
  EXPECT_TRUE(plan.percents.empty());
  ScaleFrame(frame, plan);
  EXPECT_EQ(frame[0], 60);
  EXPECT_EQ(frame[page - 1], 1);
  dlg.ClearAllData();

  installModels({{0, 2, 30}, {2, 4 << 20, 50}});
  plan = PlanFrameScaling(width);
  EXPECT_FALSE(plan.percents.empty());
  ScaleFrame(frame, plan);
  EXPECT_EQ(frame[0], 18);
  EXPECT_EQ(frame[page - 1], 3);
  dlg.ClearAllData();
  munmap(mapped, width);
}

TEST(Scaling, ThePercentIsTheIntensityReadSignedAndHeldToZeroToHundred) {
  const std::pair<uint32_t, uint32_t> rows[] = {{0, 0},
                                                {3, 3},
                                                {30, 30},
                                                {99, 99},
                                                {100, 100},
                                                {101, 100},
                                                {0x7FFFFFFFu, 100},
                                                {0xFFFFFFFFu, 0},
                                                {0x80000000u, 0},
                                                {static_cast<uint32_t>(-20), 0}};
  for (const auto& row : rows) EXPECT_EQ(ScalingPercent(row.first), row.second) << row.first;
}

TEST(Scaling, ThePlanKeepsModelOrderAndJoinsOnlyNeighboursOfOnePercent) {
  CNorvexDimmingDlg dlg;
  struct Row {
    const char* name;
    std::vector<ModelSpec> models;
    std::vector<ScaleRun> runs;
  };
  const Row rows[] = {
      {"neighbours of one percent join",
       {{0, 4, 30}, {4, 4, 30}, {8, 2, 40}},
       {{0, 8, 30}, {8, 2, 40}}},
      {"a gap keeps them apart", {{0, 4, 30}, {5, 4, 30}}, {{0, 4, 30}, {5, 4, 30}}},
      {"overlaps stay in order", {{0, 6, 30}, {4, 4, 30}}, {{0, 6, 30}, {4, 4, 30}}},
      {"undimmed and empty models are left out",
       {{0, 4, 100}, {4, 4, 250}, {8, 0, 30}, {8, -3, 30}},
       {}},
      {"clipped to the frame", {{14, 10, 30}, {16, 1, 30}}, {{14, 2, 30}}},
  };
  for (const Row& row : rows) {
    installModels(row.models);
    const std::vector<ScaleRun> runs = PlanScaling(16);
    ASSERT_EQ(runs.size(), row.runs.size()) << row.name;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].start, row.runs[i].start) << row.name;
      EXPECT_EQ(runs[i].count, row.runs[i].count) << row.name;
      EXPECT_EQ(runs[i].percent, row.runs[i].percent) << row.name;
    }
    dlg.ClearAllData();
  }
}

TEST(Scaling, DisjointModelsGetAPercentPerChannelAndOverlappingOnesTheirRunsInOrder) {
  CNorvexDimmingDlg dlg;
  installModels({{2, 2, 30}, {4, 2, 100}, {6, 3, 50}});
  ScalePlan plan = PlanFrameScaling(16);
  EXPECT_EQ(plan.first, 2u);
  EXPECT_EQ(plan.percents, (Bytes{30, 30, 100, 100, 50, 50, 50}));
  Bytes frame(16, 200);
  ScaleFrame(frame.data(), plan);
  EXPECT_EQ(frame,
            (Bytes{200, 200, 60, 60, 200, 200, 100, 100, 100, 200, 200, 200, 200, 200, 200, 200}));
  dlg.ClearAllData();

  // Scaled twice where they overlap, the earlier model first: 200 -> 60 -> 30.
  installModels({{0, 4, 30}, {2, 4, 50}});
  plan = PlanFrameScaling(16);
  EXPECT_TRUE(plan.percents.empty());
  frame.assign(16, 200);
  ScaleFrame(frame.data(), plan);
  EXPECT_EQ(frame,
            (Bytes{60, 60, 30, 30, 100, 100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200}));
  dlg.ClearAllData();

  EXPECT_TRUE(PlanFrameScaling(16).runs.empty());
}
