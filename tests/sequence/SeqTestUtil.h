// Helpers for the sequence-library tests: log access, crafted files, frame reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FSEQFile.h"

namespace seqtest {

using Bytes = std::vector<uint8_t>;

// The whole log of the current working folder.
std::string logText();
// The log's entries: the text after each "\n\nLEVEL - " prefix, as "LEVEL - text".
std::vector<std::string> logEntries();
// True when some entry contains the given text.
bool logHas(const std::string& text);
void clearLog();

void putU16(Bytes& b, size_t at, uint32_t v);
void putU24(Bytes& b, size_t at, uint32_t v);
void putU32(Bytes& b, size_t at, uint32_t v);
void putU64(Bytes& b, size_t at, uint64_t v);

// A version-1 or -2 'PSEQ' fixed header of the given length (zero-filled beyond the fields).
Bytes fixedHeader(int major, int minor, uint32_t chanDataOffset, uint32_t channels, uint32_t frames,
                  uint8_t stepTime, uint32_t varHeaderStart);

void writeBytesToFile(const std::string& path, const Bytes& bytes);
Bytes readBytesOfFile(const std::string& path);

std::unique_ptr<FSEQFile> open(const std::string& path);

// Frame f's bytes as copyChannels puts them into a buffer of width bytes; empty when
// getFrame gives no frame; ok tells copyChannels' result.
Bytes frameBytes(FSEQFile& seq, uint32_t frame, uint32_t width, bool* ok = nullptr);

// What reading one file may add to the peak memory beyond the frames that its data fills:
// the history window that a zstd block may name, the zstd handler's decoded frames and the
// piece of a block that it reads at a time, and 12 MiB for the rest (a writer's compressor
// among them).
uint64_t readingMemory();
// Under AddressSanitizer the resident peak also holds, for a moment, the shadow of every
// large block allocated: that of the history window, one eighth of it.
uint64_t readingMemoryShadow();

// One sequential pass over a source's first frames: whether the source opened, whether each
// frame was copied, the frame buffer after each frame, and the log the pass wrote.
struct ReadPass {
  bool opened = false;
  std::vector<bool> copied;
  std::vector<Bytes> buffers;
  std::vector<std::string> log;
};
// Through the sequential reader: the frame copy of the sequence, frame after frame.
ReadPass readerPass(const std::string& path, uint32_t maxFrames);
// The same through getFrame: all channels selected, then per frame getFrame and copyChannels
// into a copy of the buffer, which is kept only when the whole frame was copied (a frame that
// fails leaves the buffer as it was, as the frame copy leaves it).
ReadPass getFramePass(const std::string& path, uint32_t maxFrames);
// Both passes give the same frames, the same failures and the same log lines.
void expectSamePasses(const ReadPass& reader, const ReadPass& getFrames, const std::string& what);

// A version-2 zstd sequence assembled from ready blocks, as another writer may lay it out:
// one index entry per block (its first frame and length), the blocks back to back from the
// channel-data offset and, when given, extended data after them, named by an "FC" record.
struct ReadyBlock {
  uint32_t firstFrame;
  Bytes bytes;
};
Bytes zstdSequence(uint32_t channels, uint32_t frames, const std::vector<ReadyBlock>& blocks,
                   const Bytes& extendedData = {});

// One zstd frame made by hand of run blocks: each run is (length, byte), a length of at most
// 128 KiB; the frame names a window of 2^windowLog bytes (10 to 41) and no content size.
Bytes runFrame(const std::vector<std::pair<uint32_t, uint8_t>>& runs, int windowLog = 17);

// Deterministic pseudo-random bytes.
Bytes noise(size_t n, uint32_t seed);

// Fixed clock for the unique id of written version-2 files, installed for a test's life.
class FixedClock {
 public:
  explicit FixedClock(uint64_t value);
  ~FixedClock();
};

// The name of a table row, for test names and for the test output.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return info.param.name;
  }
};

}  // namespace seqtest
