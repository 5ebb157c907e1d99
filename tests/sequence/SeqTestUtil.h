// Helpers for the sequence-library tests: log access, crafted files, frame reads.
#pragma once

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

// Deterministic pseudo-random bytes.
Bytes noise(size_t n, uint32_t seed);

// Fixed clock for the unique id of written version-2 files, installed for a test's life.
class FixedClock {
 public:
  explicit FixedClock(uint64_t value);
  ~FixedClock();
};

}  // namespace seqtest
