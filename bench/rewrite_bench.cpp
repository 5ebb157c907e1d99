// Rewrite benchmark: the tool's whole rewrite of a sequence (ModifySequence, with the offscreen
// dialog showing its progress) against the plain zstd copy of the same source, undimmed and
// with every channel dimmed and with neighbouring models at different percents, and the peak memory
// of the rewrite for two lengths of source.
//
//   rewrite_bench [channels] [frames] [models]   defaults: 100000 2000 3000
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "FSEQReader.h"
#include "ModelRecords.h"
#include "Norvex_DimmingDlg.h"
#include "Prompts.h"
#include "ReferenceScaler.h"
#include "SequenceRewrite.h"
#include "ShowData.h"
#include "testing/ControlDriver.h"
#include "testing/GuiSession.h"

namespace {

// A rewrite that fails shows a message box: here that ends the benchmark.
class NoPrompts : public PromptService {
 public:
  PromptAnswer Ask(const PromptRequest& request) override {
    std::fprintf(stderr, "unexpected prompt: %s\n", request.text.c_str());
    std::exit(1);
  }
};

// Models of 3 to 60 channels, one after the other over the whole frame.
void makeShow(uint32_t channels, uint32_t models) {
  const uint32_t mean = channels / models;
  std::vector<testsupport::ModelSpec> show;
  uint32_t start = 0;
  for (uint32_t i = 0; start < channels; ++i) {
    const uint32_t size = std::max<uint32_t>(3, (mean / 2 + (i * 7919u) % (mean + 1)) / 3 * 3);
    show.push_back({start, static_cast<int32_t>(std::min(size, channels - start))});
    start += size;
  }
  testsupport::installModels(show);
}

void setIntensity(uint32_t percent) {
  for (CModelRecord* model : g_models) model->m_nIntensity = percent;
}

// Neighbours at different percents, some undimmed: every model a run of its own.
void setMixedIntensities() {
  const uint32_t percents[] = {30, 60, 100};
  for (size_t i = 0; i < g_models.size(); ++i) g_models[i]->m_nIntensity = percents[i % 3];
}

// A timed rewrite counts only if its output is right: each frame the source's, scaled by the
// rule, and the added channels 0.
void checkOutput(const char* source, const char* output) {
  FSEQReader in;
  FSEQReader out;
  if (in.openSequence(source) || out.openSequence(output) || in.m_frameCount != out.m_frameCount) {
    std::fprintf(stderr, "the rewrite's output does not match its source\n");
    std::exit(1);
  }
  const size_t width = out.m_channelCount;
  for (uint32_t f = 0; f < in.m_frameCount; ++f) {
    if (!in.readNextFrame() || !out.readNextFrame()) break;
    testsupport::referenceScaleFrame(in.m_frameBuffer, in.m_channelCount);
    if (std::memcmp(in.m_frameBuffer, out.m_frameBuffer, width) != 0) {
      std::fprintf(stderr, "frame %u of the rewrite's output is not the scaled source\n", f);
      std::exit(1);
    }
  }
}

void rewrite() {
  if (ModifySequence("src/bench.fseq") != 0) {
    std::fprintf(stderr, "the rewrite failed\n");
    std::exit(1);
  }
}

void report(const char* what, std::pair<double, double> times, double target) {
  const double ratio = times.first / times.second;
  std::printf("  %-30s rewrite %7.3f s  zstd copy %7.3f s  ratio %5.2f (target <= %.2f) %s\n", what,
              times.first, times.second, ratio, target, ratio <= target ? "ok" : "MISS");
}

// A dimmed rewrite compresses other bytes than the source holds, and zstd's speed depends on
// the bytes: the baseline that counts copies a source that already holds the dimmed frames
// (the rewrite's own output), so that only the scaling and the progress make the difference.
// The ratio against the copy of the undimmed source is shown beside it.
void reportDimmed(const char* what, double target) {
  rewrite();
  checkOutput("src/bench.fseq", "bench.fseq");
  if (std::rename("bench.fseq", "src/dimmed.fseq") != 0) {
    std::perror("dimmed source");
    std::exit(1);
  }
  const std::pair<double, double> same =
      pairedMedian(rewrite, [] { zstdBaseline("src/dimmed.fseq", "bench_base.fseq"); });
  const std::pair<double, double> source =
      pairedMedian(rewrite, [] { zstdBaseline("src/bench.fseq", "bench_base.fseq"); });
  std::printf(
      "  %-30s rewrite %7.3f s  zstd copy of its frames %7.3f s  ratio %5.2f (target <= %.2f) "
      "%s; against the source's copy %5.2f\n",
      what, same.first, same.second, same.first / same.second, target,
      same.first / same.second <= target ? "ok" : "MISS", source.first / source.second);
  std::remove("src/dimmed.fseq");
}

long runSize(uint32_t channels, uint32_t frames) {
  std::printf("%u channels x %u frames (%.0f MB of frames), %zu models\n", channels, frames,
              double(channels) * frames / 1e6, g_models.size());
  makeSource("src/bench.fseq", 2, channels, frames);
  setIntensity(100);
  report("nothing dimmed",
         pairedMedian(rewrite, [] { zstdBaseline("src/bench.fseq", "bench_base.fseq"); }), 1.08);
  const std::pair<double, double> library =
      pairedMedian(rewrite, [] { copySequence("src/bench.fseq", "bench_copy.fseq", 100); });
  std::printf("  %-30s rewrite %7.3f s  library copy %7.3f s  ratio %5.2f\n",
              "nothing dimmed, for comparison", library.first, library.second,
              library.first / library.second);
  setIntensity(30);
  reportDimmed("every channel dimmed", 1.20);
  setMixedIntensities();
  reportDimmed("models at 30, 60 and 100 %", 1.25);
  setIntensity(30);
  const long peak = peakKiB(rewrite);
  std::printf("  peak memory of a dimmed rewrite: +%ld KiB\n", peak);
  removeFiles({"src/bench.fseq", "bench.fseq", "bench_base.fseq", "bench_copy.fseq"});
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t channels = argumentOr(argc, argv, 1, 100000);
  const uint32_t frames = argumentOr(argc, argv, 2, 2000);
  const uint32_t models = argumentOr(argc, argv, 3, 3000);
  int qtArgc = 1;
  platformtesting::GuiSession session(qtArgc, argv);  // offscreen unless QT_QPA_PLATFORM says
  NoPrompts prompts;
  AfxSetPromptService(&prompts);

  const std::string dir = enterBenchFolder("/tmp/norvex-rewrite-bench-XXXXXX");
  if (mkdir("src", 0755) != 0) {
    std::perror("bench folder");
    return 1;
  }
  std::printf("working in %s\n", dir.c_str());
  syncCopiesToDisk();  // each output of the rewrite is flushed to disk before its rename
  {
    CNorvexDimmingDlg dlg;
    platformtesting::ControlDriver driver(dlg);  // the shown dialog: g_pDlg, its frame field
    makeShow(channels, models);
    const long shortPeak = runSize(channels, frames);
    const long longPeak = runSize(channels, frames * 4);
    std::printf("peak memory of a dimmed rewrite, short against four times as long:\n");
    reportPeakGrowth("every channel dimmed", shortPeak, longPeak);
    dlg.ClearAllData();
  }
  AfxSetPromptService(nullptr);
  std::remove("FSEQ_LOG.txt");
  rmdir("src");
  rmdir(dir.c_str());
  return 0;
}
