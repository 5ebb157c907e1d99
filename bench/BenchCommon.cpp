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

namespace {

void createFailed(const char* name) {
  std::fprintf(stderr, "cannot create %s\n", name);
  std::exit(1);
}

// The two ranges of a sparse source of the given width: its first half, and its last four
// tenths; the channels between them are not stored.
std::vector<ChannelRange> sparseRanges(uint32_t channels) {
  return {{0, channels / 2}, {channels - channels / 10 * 4, channels / 10 * 4}};
}

void writeESequence(const char* name, uint32_t channels, uint32_t frames) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) createFailed(name);
  uint8_t header[20] = {'E', 'S', 'E', 'Q'};
  writeUInt32LE(header + 8, channels);
  writeUInt32LE(header + 12, 1);  // the stored channels start at channel 1, counted from 1
  writeUInt32LE(header + 16, channels);
  std::vector<uint8_t> frame(channels);
  bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  for (uint32_t f = 0; f < frames && written; ++f) {
    showFrame(frame.data(), channels, f);
    written = std::fwrite(frame.data(), 1, channels, file) == channels;
  }
  if (std::fclose(file) != 0 || !written) createFailed(name);
}

}  // namespace

void makeSource(const char* name, SourceKind kind, uint32_t channels, uint32_t frames) {
  if (kind == SourceKind::ESequence) {
    writeESequence(name, channels, frames);
  } else {
    const uint32_t version = kind == SourceKind::Version1 ? 1 : 2;
    std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting(
        name, version, version == 2 ? ZstdCompression : NoCompression, 2));
    if (!seq) createFailed(name);
    seq->setMinorVersion(2);
    seq->setSeqChannelCount(channels);
    seq->setSeqNumPeriods(frames);
    // The writer takes a sparse file's frames whole and stores the ranges' bytes.
    if (kind == SourceKind::Sparse) {
      dynamic_cast<V2FSEQFile*>(seq.get())->setSparseRanges(sparseRanges(channels));
    }
    seq->writeFileHeader();
    std::vector<uint8_t> frame(channels);
    for (uint32_t f = 0; f < frames; ++f) {
      showFrame(frame.data(), channels, f);
      seq->appendFrame(f, frame.data());
    }
    seq->finishWriting();
    if (seq->hasError()) createFailed(name);
  }
  // On disk before any run is timed: its writeback would otherwise fall into the first runs,
  // and an fsync of theirs waits behind it.
  syncToDisk(name);
}

FrameImage makeFrameImage(const char* source, const char* sequence, const char* imagePath) {
  FSEQReader reader, original;
  FILE* out = std::fopen(imagePath, "wb");
  FILE* in = std::fopen(sequence, "rb");
  uint8_t fixed[32];
  if (reader.openSequence(sequence) || original.openSequence(source) || out == nullptr ||
      in == nullptr || std::fread(fixed, 1, sizeof fixed, in) != sizeof fixed) {
    std::fprintf(stderr, "cannot make the frame image of %s\n", sequence);
    std::exit(1);
  }
  std::fclose(in);
  FrameImage image;
  image.path = imagePath;
  image.width = static_cast<uint32_t>(roundTo4(uint64_t{reader.m_channelCount}));
  image.frames = reader.m_frameCount;
  image.chanDataOffset = readUInt16LE(fixed + 4);
  image.compressed = (fixed[20] & 0x0F) == ZstdCompression;
  image.sourceFrames = original.m_channelCount == image.width;
  for (uint32_t f = 0; f < reader.m_frameCount; ++f) {
    if (!reader.readNextFrame() || !original.readNextFrame() ||
        std::fwrite(reader.m_frameBuffer, 1, image.width, out) != image.width) {
      std::fprintf(stderr, "cannot make the frame image of %s\n", sequence);
      std::exit(1);
    }
    image.sourceFrames =
        image.sourceFrames &&
        std::memcmp(reader.m_frameBuffer, original.m_frameBuffer, image.width) == 0;
  }
  if (std::fclose(out) != 0) createFailed(imagePath);
  return image;
}

namespace {

// What the limit reads of a source: where its frames are, how wide it stores them, and its
// zstd blocks when it has them.
struct SourceLayout {
  uint64_t chanDataOffset = 0;
  uint32_t stored = 0;  // bytes a stored frame
  uint32_t frames = 0;
  bool compressed = false;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // first frame, length
};

SourceLayout readLayout(FILE* f) {
  uint8_t fixed[32] = {};
  SourceLayout s;
  if (std::fread(fixed, 1, 20, f) != 20) return s;
  if (fixed[0] == 'E') {
    s.chanDataOffset = 20;
    s.stored = readUInt32LE(fixed + 8);
    std::fseek(f, 0, SEEK_END);
    s.frames = s.stored == 0 ? 0 : static_cast<uint32_t>((std::ftell(f) - 20) / s.stored);
    return s;
  }
  s.chanDataOffset = readUInt16LE(fixed + 4);
  s.stored = readUInt32LE(fixed + 10);
  s.frames = readUInt32LE(fixed + 14);
  if (fixed[7] == 1 || std::fread(fixed + 20, 1, 12, f) != 12) return s;
  s.compressed = (fixed[20] & 0x0F) == ZstdCompression;
  const uint32_t slots = (fixed[20] >> 4) * 256u + fixed[21];
  std::vector<uint8_t> index(8 * size_t{slots});
  if (std::fread(index.data(), 1, index.size(), f) != index.size()) return s;
  for (uint32_t i = 0; i < slots; ++i) {
    const uint32_t len = readUInt32LE(&index[8 * i + 4]);
    if (len != 0) s.blocks.emplace_back(readUInt32LE(&index[8 * i]), len);
  }
  return s;
}

// The source's frames one after the other.
class SourceFrames {
 public:
  SourceFrames(const char* source) : m_in(std::fopen(source, "rb")) {
    if (m_in == nullptr) createFailed(source);
    m_layout = readLayout(m_in);
    m_frame.resize(m_layout.stored);
    std::fseek(m_in, static_cast<long>(m_layout.chanDataOffset), SEEK_SET);
  }
  ~SourceFrames() {
    ZSTD_freeDStream(m_ds);
    std::fclose(m_in);
  }
  SourceFrames(const SourceFrames&) = delete;
  SourceFrames& operator=(const SourceFrames&) = delete;

  uint32_t frames() const { return m_layout.frames; }

  // A zstd block is decoded whole when its first frame is asked for, straight into one buffer
  // (the way zstd decodes fastest); plain frames are read one by one.
  const uint8_t* next() {
    if (!m_layout.compressed) {
      if (std::fread(m_frame.data(), 1, m_frame.size(), m_in) != m_frame.size()) fail();
      return m_frame.data();
    }
    if (m_nextBlock < m_layout.blocks.size() && m_layout.blocks[m_nextBlock].first == m_frameNo) {
      const uint32_t end = m_nextBlock + 1 < m_layout.blocks.size()
                               ? m_layout.blocks[m_nextBlock + 1].first
                               : m_layout.frames;
      m_compressed.resize(m_layout.blocks[m_nextBlock].second);
      if (end < m_frameNo ||
          std::fread(m_compressed.data(), 1, m_compressed.size(), m_in) != m_compressed.size()) {
        fail();
      }
      if (m_ds == nullptr) m_ds = ZSTD_createDStream();
      ZSTD_initDStream(m_ds);
      m_frame.resize(size_t{end - m_frameNo} * m_layout.stored);
      ZSTD_inBuffer input = {m_compressed.data(), m_compressed.size(), 0};
      ZSTD_outBuffer block = {m_frame.data(), m_frame.size(), 0};
      while (block.pos < block.size) {
        const size_t r = ZSTD_decompressStream(m_ds, &block, &input);
        if (ZSTD_isError(r) || (r == 0 && block.pos < block.size)) fail();
      }
      ++m_nextBlock;
      m_blockFirst = m_frameNo;
    }
    return m_frame.data() + size_t{m_frameNo++ - m_blockFirst} * m_layout.stored;
  }

 private:
  [[noreturn]] static void fail() {
    std::fprintf(stderr, "the limit cannot read its source\n");
    std::exit(1);
  }

  FILE* m_in;
  SourceLayout m_layout;
  std::vector<uint8_t> m_frame, m_compressed;
  ZSTD_DStream* m_ds = nullptr;
  size_t m_nextBlock = 0;
  uint32_t m_frameNo = 0, m_blockFirst = 0;
};

// The image's frames one after the other, read a megabyte or so at a time.
class ImageFrames {
 public:
  explicit ImageFrames(const FrameImage& image)
      : m_fd(::open(image.path.c_str(), O_RDONLY | O_CLOEXEC)),
        m_width(image.width),
        m_chunkFrames(std::max<size_t>(1, (size_t{1} << 20) / std::max<uint32_t>(1, image.width))),
        m_chunk(m_chunkFrames * image.width) {
    if (m_fd < 0) createFailed(image.path.c_str());
  }
  ~ImageFrames() { ::close(m_fd); }
  ImageFrames(const ImageFrames&) = delete;
  ImageFrames& operator=(const ImageFrames&) = delete;

  const uint8_t* next() {
    if (m_at == m_held) {
      const auto start = std::chrono::steady_clock::now();
      const ssize_t got = pread(m_fd, m_chunk.data(), m_chunk.size(), m_offset);
      m_reading += std::chrono::steady_clock::now() - start;
      if (got < static_cast<ssize_t>(m_width)) createFailed("the frame image");
      m_held = static_cast<size_t>(got) / m_width;
      m_offset += static_cast<off_t>(m_held * m_width);
      m_at = 0;
    }
    return m_chunk.data() + m_at++ * m_width;
  }
  double readingSeconds() const { return std::chrono::duration<double>(m_reading).count(); }

 private:
  std::chrono::steady_clock::duration m_reading{0};
  int m_fd;
  size_t m_width, m_chunkFrames;
  std::vector<uint8_t> m_chunk;
  size_t m_at = 0, m_held = 0;
  off_t m_offset = 0;
};

}  // namespace

double limitCopy(const char* source, const FrameImage& image, const char* output) {
  SourceFrames in(source);
  // Synced as the tool's output is: written beside its place and renamed over what was there.
  const std::string written = s_syncToDisk ? std::string(output) + ".partial" : output;
  std::unique_ptr<ImageFrames> frames;
  if (!image.sourceFrames) frames = std::make_unique<ImageFrames>(image);
  FILE* out = std::fopen(written.c_str(), "wb");
  if (out == nullptr || in.frames() != image.frames) createFailed(output);
  // The writer's block plan for the output: the first block of 10 frames at level -10, then
  // blocks of the planned length at level 2.
  std::unique_ptr<FSEQFile> plan(FSEQFile::createForWriting("-memory-", 2, ZstdCompression, 2));
  plan->setSeqChannelCount(image.width);
  plan->setSeqNumPeriods(image.frames);
  auto* handler = dynamic_cast<V2CompressedHandler*>(
      dynamic_cast<V2FSEQFile*>(plan.get())->m_frameHandler.get());
  const uint32_t numBlocks = handler->planBlocks(4095);
  const uint32_t framesInBlock = handler->m_framesInBlock;
  const std::vector<uint8_t> header(image.chanDataOffset, 0);
  std::fwrite(header.data(), 1, header.size(), out);

  ZSTD_CStream* cs = ZSTD_createCStream();
  std::vector<uint8_t> outBuf(1 << 20);
  ZSTD_outBuffer ob = {outBuf.data(), outBuf.size(), 0};
  auto flush = [&] {
    std::fwrite(ob.dst, 1, ob.pos, out);
    ob.pos = 0;
  };
  // Written as the writer writes, once most of the megabyte is held: a write a block would
  // meet the system's throttling of writers a few kilobytes at a time.
  const size_t flushAt = 900 * 1024;
  uint32_t framesDone = 0, blocks = 0;
  for (uint32_t f = 0; f < image.frames; ++f) {
    const uint8_t* decoded = in.next();
    const uint8_t* frame = frames ? frames->next() : decoded;
    if (!image.compressed) {
      std::fwrite(frame, 1, image.width, out);
      continue;
    }
    if (framesDone == 0) ZSTD_initCStream(cs, f == 0 ? -10 : 2);
    ZSTD_inBuffer fb = {frame, image.width, 0};
    while (fb.pos < fb.size) {
      if (ZSTD_isError(ZSTD_compressStream(cs, &ob, &fb))) createFailed(output);
      if (ob.pos == ob.size) flush();
    }
    ++framesDone;
    const bool endBlock = (blocks == 0 && framesDone == 10) ||
                          (framesDone >= framesInBlock && blocks + 1 < numBlocks);
    if (endBlock || f + 1 == image.frames) {
      while (ZSTD_endStream(cs, &ob) != 0) flush();
      if (ob.pos > flushAt) flush();
      framesDone = 0;
      ++blocks;
    }
  }
  flush();
  ZSTD_freeCStream(cs);
  if (std::fflush(out) != 0 || (s_syncToDisk && fsync(fileno(out)) != 0) || std::fclose(out) != 0 ||
      (s_syncToDisk && std::rename(written.c_str(), output) != 0)) {
    createFailed(output);
  }
  return frames ? frames->readingSeconds() : 0;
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
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + pattern;
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
    std::perror("bench folder");
    std::exit(1);
  }
  return dir;
}

void removeFiles(std::initializer_list<const char*> names) {
  for (const char* name : names) std::remove(name);
}

void writeText(const std::string& name, const std::string& text) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    std::perror(name.c_str());
    std::exit(1);
  }
}

uint32_t argumentOr(int argc, char** argv, int i, uint32_t fallback) {
  return argc > i ? static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)) : fallback;
}

double seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Paired pairRuns(const Timed& a, const Timed& b, int pairs) {
  Paired p;
  // A first pair untimed: the page cache, the allocator and the processor's clock settle.
  a();
  b();
  // Each timed run starts from a heap given back to the system, so that neither inherits what
  // the other freed: a copy after a copy of its own kind finds its buffers' pages in place,
  // one after the other kind faults them in afresh.
  for (int i = 0; i < pairs; ++i) {
    for (auto [run, times] : {std::pair(&a, &p.a), std::pair(&b, &p.b)}) {
      malloc_trim(0);
      // What the other run wrote is on disk: its writeback and journal do not fall into this
      // one, whose own flush to disk (when it makes one) would wait behind them.
      if (s_syncToDisk) sync();
      double leftOut = 0;
      const double took = seconds([&] { leftOut = (*run)(); });
      times->push_back(took - leftOut);
    }
  }
  return p;
}

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {0, 0, 0};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

Spread ratioSpread(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return spreadOf(ratios);
}

std::string formatSpread(const Spread& s, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, s.min, decimals, s.median,
                decimals, s.max);
  return text;
}

const char* verdict(const Spread& ratio, double target) {
  return ratio.median <= target ? "ok" : "MISS";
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
