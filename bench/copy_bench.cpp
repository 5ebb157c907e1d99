// Copy benchmark: the sequential reader and writer against their limit, the bare zstd pipeline
// (plain file I/O for version 1) from the same source to the same output frames, on show-like
// sequences, with the peak memory of each copy. Figures are min / median / max over the pairs.
//
//   copy_bench [channels] [frames]      defaults: 100000 2000 (and a source 4 times as long)
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchCommon.h"
#include "FSEQBytes.h"
#include "FSEQReader.h"
#include "FSEQWriter.h"

namespace {

void report(const char* what, const Paired& p, double target, long peak) {
  const Spread ratio = ratioSpread(p.a, p.b);
  std::printf("  %-28s copy %s s  limit %s s  ratio %s (target <= %.2f) %s  peak +%ld KiB\n", what,
              formatSpread(spreadOf(p.a)).c_str(), formatSpread(spreadOf(p.b)).c_str(),
              formatSpread(ratio).c_str(), target, verdict(ratio, target), peak);
  std::fflush(stdout);
}

// The copy against its limit, which encodes the frames the copy wrote.
long measure(const char* what, const char* source, uint32_t percent, double target) {
  auto copy = [=] {
    copySequence(source, "bench_out.fseq", percent);
    return 0.0;
  };
  copy();
  const FrameImage image = makeFrameImage(source, "bench_out.fseq", "bench_frames.raw");
  const Paired p = pairRuns(copy, [&] { return limitCopy(source, image, "bench_base.fseq"); });
  const long peak = peakKiB(copy);
  report(what, p, target, peak);
  std::remove("bench_frames.raw");
  return peak;
}

std::vector<long> runSize(uint32_t channels, uint32_t frames) {
  std::printf("%u channels x %u frames (%.0f MB of frames)\n", channels, frames,
              double(channels) * frames / 1e6);
  makeSource("bench_src_v2.fseq", SourceKind::Version2, channels, frames);
  makeSource("bench_src_v1.fseq", SourceKind::Version1, channels, frames);
  std::vector<long> peaks;
  peaks.push_back(measure("v2 zstd, nothing dimmed", "bench_src_v2.fseq", 100, 1.04));
  peaks.push_back(measure("v2 zstd, every channel at 30", "bench_src_v2.fseq", 30, 1.6));
  peaks.push_back(measure("v1 uncompressed", "bench_src_v1.fseq", 100, 1.5));
  removeFiles({"bench_src_v2.fseq", "bench_src_v1.fseq", "bench_out.fseq", "bench_base.fseq"});
  return peaks;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t channels = argumentOr(argc, argv, 1, 100000);
  const uint32_t frames = argumentOr(argc, argv, 2, 2000);
  const std::string dir = enterBenchFolder("norvex-bench-XXXXXX");
  std::printf("zstd %s, working in %s; figures: min / median / max over %d pairs\n",
              ZSTD_versionString(), dir.c_str(), kPairs);
  const std::vector<long> shortPeaks = runSize(channels, frames);
  const std::vector<long> longPeaks = runSize(channels, frames * 4);
  const char* names[] = {"v2 zstd, nothing dimmed", "v2 zstd, every channel at 30",
                         "v1 uncompressed"};
  std::printf("peak memory a copy adds, short against four times as long:\n");
  for (size_t i = 0; i < shortPeaks.size(); ++i) {
    reportPeakGrowth(names[i], shortPeaks[i], longPeaks[i]);
  }
  std::remove("FSEQ_LOG.txt");
  rmdir(dir.c_str());
  return 0;
}
