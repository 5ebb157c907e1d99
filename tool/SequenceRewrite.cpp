// The rewrite of one sequence through the sequential reader and writer, its scaling, and the
// frame number shown while it runs.
#include "SequenceRewrite.h"

#include <sys/stat.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "ConfigFile.h"
#include "FSEQLog.h"
#include "FSEQReader.h"
#include "FSEQWriter.h"
#include "Norvex_DimmingDlg.h"
#include "ReplacementFile.h"
#include "ShowData.h"

const os::TemporaryName kPartialOutput = {"Norvex_Dimming", ".partial"};

namespace {

using Clock = std::chrono::steady_clock;

// About 30 paints a second: each costs about as much as copying a small show's frame.
const Clock::duration kPaintInterval = std::chrono::milliseconds(33);

struct Progress {
  uint32_t lastFrame = 0;
  bool shownYet = false;
  Clock::time_point shownAt;
};
Progress s_progress;

void StartProgress(uint32_t frameCount) {
  s_progress.lastFrame = frameCount - 1;
  s_progress.shownYet = false;
}

void ShowFrame(uint32_t frame) {
  if (g_pDlg == nullptr) return;
  g_pDlg->SetFrameNumber(static_cast<int>(frame));
  s_progress.shownYet = true;
  s_progress.shownAt = Clock::now();
}

void ShowOpeningError(const char* name) {
  if (g_pDlg == nullptr) return;
  AfxServeEventsDroppingInput();  // what was clicked or typed meanwhile is not the box's to take
  const CString text = CString("Error Opening ") + name;
  g_pDlg->MessageBox(text, "", MB_OK);
}

// The file name: a Linux path's folders end at '/', and a backslash is part of a name.
CString OutputNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return CString(slash != nullptr ? slash + 1 : path);
}

bool SameFile(const struct stat& a, const char* path) {
  struct stat b;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The tool's own files in the working folder.
const char* const kToolFiles[] = {kConfigFileName, kModelsFileName, "FSEQ_LOG.txt"};
const char kOwnFile[] = "it is the tool's own file";

bool IsToolFileName(const std::string& name) {
  for (const char* own : kToolFiles) {
    if (name == own) return true;
  }
  return false;
}

// Whether a path that need not exist names where one of the tool's files is kept.
bool IsToolFilePlace(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return IsToolFileName(path);
  if (!IsToolFileName(path.substr(slash + 1))) return false;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat there;
  return stat(folder.c_str(), &there) == 0 && SameFile(there, ".");
}

// Why an output of this name may not take the place of what the name holds, or empty when it
// may: the source or any file of the sequence list (also through a link), which the user
// still has to run or keeps as a source; one of the tool's own files; or what could not be
// opened for writing (a read-only file, a folder), where an output written in place would fail
// as well. A link to anything else is followed: the output replaces the file it ends at.
std::string OutputRefusal(const char* outputName, const char* source) {
  if (IsToolFileName(outputName)) return kOwnFile;
  struct stat output;
  const os::WriteProbe probe = os::probeForWriting(outputName, &output);
  if (probe == os::WriteProbe::Refused) {
    if (errno == EISDIR) return "it is a folder";
    return errno != 0 ? std::strerror(errno) : "it is not a regular file";
  }
  if (probe == os::WriteProbe::Absent) {
    return IsToolFilePlace(os::linkTarget(outputName)) ? kOwnFile : "";
  }
  for (const char* own : kToolFiles) {
    if (SameFile(output, own)) return kOwnFile;
  }
  const std::string listedSource = "it is the listed source ";
  if (SameFile(output, source)) return listedSource + source;
  if (g_pDlg == nullptr) return "";
  const int n = g_pDlg->m_listSequences.GetCount();
  for (int i = 0; i < n; ++i) {
    CString entry;
    g_pDlg->m_listSequences.GetText(i, entry);
    const CString listed = SequenceEntryPath(entry);
    if (SameFile(output, listed)) return listedSource + listed.GetString();
  }
  return "";
}

// The output written beside its place and put there once complete, or why it cannot be.
std::string OpenOutput(os::ReplacementFile& output, const char* outputName, const char* source) {
  std::string refusal = OutputRefusal(outputName, source);
  if (refusal.empty() && !output.open(outputName, kPartialOutput)) {
    refusal = std::strerror(output.error());
  }
  if (!refusal.empty()) {
    logErrorMessage(1, "Output %s refused: %s\n", outputName, refusal.c_str());
  }
  return refusal;
}

// b * p / 100 for a byte b and p of 0 to 100: b * p stays below 2^16, where a multiply-high by
// 41944 and a shift by 6 divide by 100 exactly; 16-bit lanes let the loop run on vectors.
inline uint8_t Scaled(uint8_t b, uint16_t p) {
  const uint16_t x = static_cast<uint16_t>(b * p);
  const uint16_t high = static_cast<uint16_t>((static_cast<uint32_t>(x) * 41944u) >> 16);
  const uint16_t v = static_cast<uint16_t>(high >> 6);
  const uint16_t darkened = static_cast<uint16_t>((v == 0) & (b != 0));
  return static_cast<uint8_t>(v | static_cast<uint16_t>(darkened * 3));
}

}  // namespace

uint32_t ScalingPercent(uint32_t intensity) {
  const int32_t percent = static_cast<int32_t>(intensity);
  return static_cast<uint32_t>(std::clamp<int32_t>(percent, 0, 100));
}

std::vector<ScaleRun> PlanScaling(uint32_t frameChannels) {
  std::vector<ScaleRun> runs;
  for (const CModelRecord* model : g_models) {
    const uint32_t percent = ScalingPercent(model->m_nIntensity);
    if (percent >= 100 || model->m_nChannels <= 0 || model->m_nStart >= frameChannels) continue;
    const uint64_t end = std::min<uint64_t>(
        uint64_t{model->m_nStart} + static_cast<uint64_t>(model->m_nChannels), frameChannels);
    const uint32_t count = static_cast<uint32_t>(end - model->m_nStart);
    // Joining only neighbours keeps the order in which overlapping models scale.
    if (!runs.empty() && runs.back().percent == percent &&
        uint64_t{runs.back().start} + runs.back().count == model->m_nStart) {
      runs.back().count += count;
    } else {
      runs.push_back(ScaleRun{model->m_nStart, count, percent});
    }
  }
  return runs;
}

// Blocks of a fixed length vectorise at every optimisation level that vectorises at all; the
// few bytes after the last block go one by one. At 100 percent every byte stays as it is.
// On x86-64 a copy for 32-byte vectors is chosen at start where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define NORVEX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define NORVEX_VECTOR_CLONES
#endif

const size_t kBlock = 32;
const uint64_t kMaxPercentMap = uint64_t{64} << 20;

namespace {

void ScaleBlocksPortable(uint8_t* bytes, size_t blocks, uint16_t p) {
  for (size_t i = 0; i < blocks * kBlock; i += kBlock) {
    uint8_t* block = bytes + i;
    for (size_t k = 0; k < kBlock; ++k) block[k] = Scaled(block[k], p);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// One percent for a whole stretch, the case of every model set alike, which the compilers do
// not vectorise well: b * p / 100 is the high half of b * m for m = ceil(p * 65536 / 100), as
// m's excess over p * 65536 / 100 adds less than 255 / 65536 to a quotient whose fraction is at
// most 99 / 100 (m fits 16 bits for p below 100).
__attribute__((target("avx2"))) void ScaleBlocksAvx2(uint8_t* bytes, size_t blocks, uint16_t p) {
  const uint16_t m = static_cast<uint16_t>((uint32_t{p} * 65536u + 99u) / 100u);
  const __m256i factor = _mm256_set1_epi16(static_cast<short>(m));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i three = _mm256_set1_epi8(3);
  for (size_t i = 0; i < blocks * kBlock; i += kBlock) {
    auto* block = reinterpret_cast<__m256i*>(bytes + i);
    const __m256i b = _mm256_loadu_si256(block);
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(b, zero), factor);
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(b, zero), factor);
    const __m256i v = _mm256_packus_epi16(low, high);
    const __m256i darkened =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(b, zero), _mm256_cmpeq_epi8(v, zero));
    _mm256_storeu_si256(block, _mm256_or_si256(v, _mm256_and_si256(darkened, three)));
  }
}

void (*ChooseScaleBlocks())(uint8_t*, size_t, uint16_t) {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? ScaleBlocksAvx2 : ScaleBlocksPortable;
}
#else
void (*ChooseScaleBlocks())(uint8_t*, size_t, uint16_t) { return ScaleBlocksPortable; }
#endif

}  // namespace

void ScaleChannels(uint8_t* bytes, size_t count, uint32_t percent) {
  if (percent >= 100) return;
  static void (*const scaleBlocks)(uint8_t*, size_t, uint16_t) = ChooseScaleBlocks();
  const uint16_t p = static_cast<uint16_t>(percent);
  const size_t blocks = count / kBlock;
  scaleBlocks(bytes, blocks, p);
  for (size_t i = blocks * kBlock; i < count; ++i) bytes[i] = Scaled(bytes[i], p);
}

// A percent of 100 in the map gives every byte back as it was, without a test.
NORVEX_VECTOR_CLONES
void ScaleChannelsBy(uint8_t* __restrict bytes, const uint8_t* __restrict percents, size_t count) {
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    uint8_t* block = bytes + i;
    const uint8_t* p = percents + i;
    for (size_t k = 0; k < kBlock; ++k) block[k] = Scaled(block[k], p[k]);
  }
  for (; i < count; ++i) bytes[i] = Scaled(bytes[i], percents[i]);
}

namespace {

// A frame wider than this is scaled block by block, and a block of unlit channels is left
// unwritten: a sparse header can declare a frame of billions of channels that its data fills
// a few of, and the reader's buffer of that width is zero pages that cost memory only once
// written. Narrower frames take the plain loops, which are faster.
const uint32_t kWideFrame = 16u << 20;

// How many of the next bytes to scale: the block, or the few left at the end, when any of
// them is lit; else none.
size_t LitLength(const uint8_t* bytes, size_t count) {
  const size_t n = std::min(count, kBlock);
  uint8_t any = 0;
  for (size_t k = 0; k < n; ++k) any = static_cast<uint8_t>(any | bytes[k]);
  return any == 0 ? 0 : n;
}

void ScaleLitBlocks(uint8_t* bytes, size_t count, uint32_t percent) {
  for (size_t i = 0; i < count; i += kBlock) {
    ScaleChannels(bytes + i, LitLength(bytes + i, count - i), percent);
  }
}

void ScaleLitBlocksBy(uint8_t* bytes, const uint8_t* percents, size_t count) {
  for (size_t i = 0; i < count; i += kBlock) {
    ScaleChannelsBy(bytes + i, percents + i, LitLength(bytes + i, count - i));
  }
}

}  // namespace

ScalePlan PlanFrameScaling(uint32_t frameChannels) {
  ScalePlan plan;
  plan.runs = PlanScaling(frameChannels);
  plan.wide = frameChannels > kWideFrame;
  // One run (every dimmed model at one percent, side by side) is faster scaled as it is.
  if (plan.runs.size() < 2) return plan;
  uint64_t end = 0;
  for (const ScaleRun& run : plan.runs) {
    if (run.start < end) return plan;  // overlapping models scale one after the other
    end = uint64_t{run.start} + run.count;
  }
  // A show's models span far less; a span the size of a huge declared frame scales run by run.
  if (end - plan.runs.front().start > kMaxPercentMap) return plan;
  plan.first = plan.runs.front().start;
  plan.percents.assign(static_cast<size_t>(end - plan.first), 100);
  for (const ScaleRun& run : plan.runs) {
    std::fill_n(plan.percents.begin() + (run.start - plan.first), run.count,
                static_cast<uint8_t>(run.percent));
  }
  return plan;
}

void ScaleFrame(uint8_t* frame, const ScalePlan& plan) {
  if (!plan.percents.empty()) {
    (plan.wide ? ScaleLitBlocksBy : ScaleChannelsBy)(frame + plan.first, plan.percents.data(),
                                                     plan.percents.size());
    return;
  }
  for (const ScaleRun& run : plan.runs) {
    (plan.wide ? ScaleLitBlocks : ScaleChannels)(frame + run.start, run.count, run.percent);
  }
}

void ReportProgress(int nFrame) {
  const uint32_t frame = static_cast<uint32_t>(nFrame);
  if (s_progress.shownYet && frame != s_progress.lastFrame &&
      Clock::now() - s_progress.shownAt < kPaintInterval) {
    return;
  }
  ShowFrame(frame);
  // The window stays drawn and answers the window manager; no other handler runs meanwhile.
  AfxServeEventsDroppingInput();
}

int ModifySequence(const char* path) {
  os::ReplacementFile output;  // declared first, so that it goes after the records have closed it
  FSEQReader FR;
  FSEQWriter FW;
  const CString outputName = OutputNameOf(path);

  if (FR.openSequence(path)) {
    ShowOpeningError(path);
    return 1;
  }
  if (!OpenOutput(output, outputName, path).empty() ||
      FW.createSequence(output.temporary(), FR.m_isVersion2, static_cast<int>(FR.m_stepTime),
                        static_cast<int>(FR.m_channelCount), static_cast<int>(FR.m_frameCount))) {
    FR.closeSequence();
    ShowOpeningError(outputName);
    return 1;
  }

  // The reader's buffer holds the writer's whole frame, its channel count rounded up to a
  // multiple of 4; the added bytes are never written, so they stay 0 in every frame.
  const ScalePlan plan = PlanFrameScaling(FR.m_channelCount);
  StartProgress(FR.m_frameCount);
  for (uint32_t f = 0; f < FR.m_frameCount; ++f) {
    ReportProgress(static_cast<int>(f));
    bool copied = FR.readNextFrame();
    if (copied) {
      ScaleFrame(FR.m_frameBuffer, plan);
      copied = !FW.writeNextFrame(FR.m_frameBuffer);
    }
    // A frame not read (a truncated or damaged source) or not written ends the file.
    if (!copied) {
      ShowFrame(f);
      FR.closeSequence();
      FW.closeSequence();
      return 1;
    }
  }
  FR.closeSequence();
  FW.closeSequence();
  if (!FW.isComplete() || !output.commit()) return 1;
  return 0;
}
