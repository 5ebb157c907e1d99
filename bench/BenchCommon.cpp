// What the benchmarks share: show-like sources, the plain zstd copy they are measured against,
// timing and peak memory.
#include "BenchCommon.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FSEQBytes.h"
#include "FSEQFile.h"
#include "FSEQReader.h"
#include "FSEQWriter.h"
#include "PeakMemory.h"
#include "Scaling.h"
#include "V2CompressedHandler.h"
#include "V2FSEQFile.h"

namespace {

bool s_syncToDisk = false;

void syncToDisk(const char* name) {
  const int fd = open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    std::perror(name);
    std::exit(1);
  }
  close(fd);
}

struct Header {
  uint64_t chanDataOffset = 0;
  uint32_t channels = 0;
  uint32_t frames = 0;
  std::vector<std::pair<uint32_t, uint32_t>> index;  // first frame, length
};

Header readHeader(FILE* f) {
  uint8_t fixed[32];
  Header h;
  if (std::fread(fixed, 1, 32, f) != 32) return h;
  h.chanDataOffset = readUInt16LE(fixed + 4);
  h.channels = readUInt32LE(fixed + 10);
  h.frames = readUInt32LE(fixed + 14);
  const uint32_t slots = (fixed[20] >> 4) * 256u + fixed[21];
  std::vector<uint8_t> index(8 * size_t{slots});
  if (std::fread(index.data(), 1, index.size(), f) != index.size()) return h;
  for (uint32_t i = 0; i < slots; ++i) {
    const uint32_t len = readUInt32LE(&index[8 * i + 4]);
    if (len != 0) h.index.emplace_back(readUInt32LE(&index[8 * i]), len);
  }
  return h;
}

}  // namespace

// A frame of a show: props of 3000 channels (1000 RGB pixels) each; in this stretch of the
// show some are dark, the others run chases, colour sweeps or twinkles.
void showFrame(uint8_t* frame, uint32_t channels, uint32_t f) {
  for (uint32_t c = 0; c < channels; ++c) {
    const uint32_t prop = c / 3000;
    const uint32_t pixel = (c % 3000) / 3;
    const uint32_t colour = c % 3;
    uint8_t v = 0;
    switch (prop % 6) {
      case 0:  // chase: bands of 8 pixels moving along the prop
        if ((pixel + f * (3 + prop % 4)) % 40 < 8) v = colour == prop % 3 ? 255 : 40;
        break;
      case 1:  // colour sweep: a smooth ramp that drifts over time
        v = static_cast<uint8_t>((pixel * 2 + f * 5 + colour * 85) & 0xFF);
        break;
      case 2: {  // twinkle: a few pixels flash, most stay dark
        uint32_t x = (pixel * 2654435761u) ^ (f / 3 * 40503u) ^ prop;
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        if ((x & 15) == 0) v = static_cast<uint8_t>(128 + (x >> 25));
        break;
      }
      case 3:  // a steady colour, fading in and out
        v = static_cast<uint8_t>(colour == 0 ? (f * 4) & 0xFF : 0);
        break;
      default:  // dark
        break;
    }
    frame[c] = v;
  }
}

// A source of the given version: version 2 compressed as the writer makes it, or version 1.
void makeSource(const char* name, uint32_t version, uint32_t channels, uint32_t frames) {
  std::unique_ptr<FSEQFile> seq(
      FSEQFile::createForWriting(name, version, version == 2 ? ZstdCompression : NoCompression, 2));
  if (!seq) {
    std::fprintf(stderr, "cannot create %s\n", name);
    std::exit(1);
  }
  seq->setMinorVersion(2);
  seq->setSeqChannelCount(channels);
  seq->setSeqNumPeriods(frames);
  seq->writeFileHeader();
  std::vector<uint8_t> frame(channels);
  for (uint32_t f = 0; f < frames; ++f) {
    showFrame(frame.data(), channels, f);
    seq->appendFrame(f, frame.data());
  }
  seq->finishWriting();
  seq.reset();
  // On disk before any run is timed: its writeback would otherwise fall into the first runs,
  // and an fsync of theirs waits behind it.
  syncToDisk(name);
}

// Plain zstd: decompress the source's blocks, compress the same frames into blocks laid out
// by the same plan (first block of 10, then the planned size) at the same levels.
void zstdBaseline(const char* source, const char* output) {
  FILE* in = std::fopen(source, "rb");
  FILE* out = std::fopen(output, "wb");
  const Header h = readHeader(in);
  std::unique_ptr<FSEQFile> plan(FSEQFile::createForWriting("-memory-", 2, ZstdCompression, 2));
  plan->setSeqChannelCount(h.channels);
  plan->setSeqNumPeriods(h.frames);
  auto* handler = dynamic_cast<V2CompressedHandler*>(
      dynamic_cast<V2FSEQFile*>(plan.get())->m_frameHandler.get());
  const uint32_t numBlocks = handler->planBlocks(4095);
  const uint32_t framesInBlock = handler->m_framesInBlock;
  std::vector<uint8_t> header(h.chanDataOffset, 0);
  std::fwrite(header.data(), 1, header.size(), out);

  ZSTD_DStream* ds = ZSTD_createDStream();
  ZSTD_CStream* cs = ZSTD_createCStream();
  std::vector<uint8_t> compressed, raw, outBuf(1 << 20);
  ZSTD_outBuffer ob = {outBuf.data(), outBuf.size(), 0};
  uint32_t framesDone = 0, blocks = 0, frame = 0;
  auto flush = [&] {
    std::fwrite(ob.dst, 1, ob.pos, out);
    ob.pos = 0;
  };
  std::fseek(in, static_cast<long>(h.chanDataOffset), SEEK_SET);
  for (size_t b = 0; b < h.index.size(); ++b) {
    const uint32_t first = h.index[b].first;
    const uint32_t end = b + 1 < h.index.size() ? h.index[b + 1].first : h.frames;
    compressed.resize(h.index[b].second);
    if (std::fread(compressed.data(), 1, compressed.size(), in) != compressed.size()) break;
    raw.resize(size_t{end - first} * h.channels);
    ZSTD_initDStream(ds);
    ZSTD_inBuffer ib = {compressed.data(), compressed.size(), 0};
    ZSTD_outBuffer rb = {raw.data(), raw.size(), 0};
    while (rb.pos < rb.size && ib.pos < ib.size) ZSTD_decompressStream(ds, &rb, &ib);
    for (uint32_t f = first; f < end; ++f, ++frame) {
      if (framesDone == 0) ZSTD_initCStream(cs, frame == 0 ? -10 : 2);
      ZSTD_inBuffer fb = {raw.data() + size_t{f - first} * h.channels, h.channels, 0};
      while (fb.pos < fb.size) {
        ZSTD_compressStream(cs, &ob, &fb);
        if (ob.pos == ob.size) flush();
      }
      ++framesDone;
      const bool endBlock = (blocks == 0 && framesDone == 10) ||
                            (framesDone >= framesInBlock && blocks + 1 < numBlocks);
      if (endBlock || frame + 1 == h.frames) {
        while (ZSTD_endStream(cs, &ob) != 0) flush();
        flush();
        framesDone = 0;
        ++blocks;
      }
    }
  }
  ZSTD_freeDStream(ds);
  ZSTD_freeCStream(cs);
  std::fclose(in);
  std::fclose(out);
  if (s_syncToDisk) syncToDisk(output);
}

// The rewrite run's copy; percent 100 leaves the bytes alone.
void copySequence(const char* source, const char* output, uint32_t percent) {
  FSEQReader r;
  FSEQWriter w;
  if (r.openSequence(source) ||
      w.createSequence(output, r.m_isVersion2, static_cast<int>(r.m_stepTime),
                       static_cast<int>(r.m_channelCount), static_cast<int>(r.m_frameCount))) {
    std::fprintf(stderr, "copy of %s failed\n", source);
    std::exit(1);
  }
  for (uint32_t f = 0; f < r.m_frameCount; ++f) {
    r.readNextFrame();
    ScaleChannels(r.m_frameBuffer, r.m_channelCount, percent);
    w.writeNextFrame(r.m_frameBuffer);
  }
  r.closeSequence();
  w.closeSequence();
  if (s_syncToDisk) syncToDisk(output);
}

void syncCopiesToDisk() { s_syncToDisk = true; }

std::string enterBenchFolder(const char* pattern) {
  std::string dir(pattern);
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
    std::perror("bench folder");
    std::exit(1);
  }
  return dir;
}

void removeFiles(std::initializer_list<const char*> names) {
  for (const char* name : names) std::remove(name);
}

uint32_t argumentOr(int argc, char** argv, int i, uint32_t fallback) {
  return argc > i ? static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)) : fallback;
}

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::pair<double, double> pairedMedian(const std::function<void()>& a,
                                       const std::function<void()>& b, int runs) {
  std::vector<double> ta, tb;
  // A first pair untimed: the page cache, the allocator and the processor's clock settle.
  a();
  b();
  // Each timed run starts from a heap given back to the system, so that neither inherits what
  // the other freed: a copy after a copy of its own kind finds its buffers' pages in place,
  // one after the other kind faults them in afresh.
  for (int i = 0; i < runs; ++i) {
    malloc_trim(0);
    ta.push_back(seconds(a));
    malloc_trim(0);
    tb.push_back(seconds(b));
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

// Peak resident memory, in KiB, that running the command adds to the process: measured in
// a child, so that no run inherits another's peak.
long peakKiB(const std::function<void()>& run) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const testsupport::PeakMemory peak;
    run();
    const long grown = peak.residentGrownKiB();
    if (write(fds[1], &grown, sizeof grown) != sizeof grown) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long grown = -1;
  if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return grown;
}

void reportPeakGrowth(const char* what, long shortPeak, long longPeak) {
  const double growth = double(longPeak) / double(shortPeak);
  std::printf("  %-30s %ld KiB -> %ld KiB (x%.2f, target within 10%%) %s\n", what, shortPeak,
              longPeak, growth, growth <= 1.10 ? "ok" : "MISS");
}
