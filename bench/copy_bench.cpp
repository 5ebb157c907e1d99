// Copy benchmark: the sequential reader and writer against plain zstd (and plain file I/O)
// on the same show-like sequences, with the peak memory of each copy.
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

// Plain file I/O: read the frames of an uncompressed source and write the same bytes.
void ioBaseline(const char* source, const char* output) {
  FILE* in = std::fopen(source, "rb");
  FILE* out = std::fopen(output, "wb");
  uint8_t fixed[32];
  if (std::fread(fixed, 1, 32, in) != 32) std::exit(1);
  const uint32_t offset = readUInt16LE(fixed + 4);
  const uint32_t channels = readUInt32LE(fixed + 10);
  const uint32_t frames = readUInt32LE(fixed + 14);
  std::vector<uint8_t> header(offset, 0), frame(channels);
  std::fwrite(header.data(), 1, header.size(), out);
  std::fseek(in, static_cast<long>(offset), SEEK_SET);
  for (uint32_t f = 0; f < frames; ++f) {
    if (std::fread(frame.data(), 1, channels, in) != channels) break;
    std::fwrite(frame.data(), 1, channels, out);
  }
  std::fclose(in);
  std::fclose(out);
}

void report(const char* what, double copy, double base, double target, long peak) {
  std::printf(
      "  %-28s copy %7.3f s  baseline %7.3f s  ratio %5.2f (target <= %.2f) %s  peak +%ld KiB\n",
      what, copy, base, copy / base, target, copy / base <= target ? "ok  " : "MISS", peak);
}

std::vector<long> runSize(uint32_t channels, uint32_t frames) {
  std::printf("%u channels x %u frames (%.0f MB of frames)\n", channels, frames,
              double(channels) * frames / 1e6);
  makeSource("bench_src_v2.fseq", 2, channels, frames);
  makeSource("bench_src_v1.fseq", 1, channels, frames);

  std::vector<long> peaks;
  auto plain = pairedMedian([] { copySequence("bench_src_v2.fseq", "bench_out.fseq", 100); },
                            [] { zstdBaseline("bench_src_v2.fseq", "bench_base.fseq"); });
  peaks.push_back(peakKiB([] { copySequence("bench_src_v2.fseq", "bench_out.fseq", 100); }));
  report("v2 zstd, nothing dimmed", plain.first, plain.second, 1.06, peaks.back());

  auto dimmed = pairedMedian([] { copySequence("bench_src_v2.fseq", "bench_out.fseq", 30); },
                             [] { zstdBaseline("bench_src_v2.fseq", "bench_base.fseq"); });
  peaks.push_back(peakKiB([] { copySequence("bench_src_v2.fseq", "bench_out.fseq", 30); }));
  report("v2 zstd, every channel dimmed", dimmed.first, dimmed.second, 1.6, peaks.back());

  auto io = pairedMedian([] { copySequence("bench_src_v1.fseq", "bench_out.fseq", 100); },
                         [] { ioBaseline("bench_src_v1.fseq", "bench_base.fseq"); });
  peaks.push_back(peakKiB([] { copySequence("bench_src_v1.fseq", "bench_out.fseq", 100); }));
  report("v1 uncompressed", io.first, io.second, 1.5, peaks.back());

  removeFiles({"bench_src_v2.fseq", "bench_src_v1.fseq", "bench_out.fseq", "bench_base.fseq"});
  return peaks;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t channels = argumentOr(argc, argv, 1, 100000);
  const uint32_t frames = argumentOr(argc, argv, 2, 2000);
  const std::string dir = enterBenchFolder("/tmp/norvex-bench-XXXXXX");
  std::printf("zstd %s, working in %s\n", ZSTD_versionString(), dir.c_str());
  const std::vector<long> shortPeaks = runSize(channels, frames);
  const std::vector<long> longPeaks = runSize(channels, frames * 4);
  const char* names[] = {"v2 zstd, nothing dimmed", "v2 zstd, every channel dimmed",
                         "v1 uncompressed"};
  std::printf("peak memory a copy adds, short against four times as long:\n");
  for (size_t i = 0; i < shortPeaks.size(); ++i) {
    reportPeakGrowth(names[i], shortPeaks[i], longPeaks[i]);
  }
  std::remove("FSEQ_LOG.txt");
  rmdir(dir.c_str());
  return 0;
}
