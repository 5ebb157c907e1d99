// Helpers for the rewrite run's tests: sources with known frames, outputs read by hand and
// through the library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FSEQFile.h"

namespace rewritetest {

using Bytes = std::vector<uint8_t>;

// A sequence written by the library: version 1, or version 2 with the given compression.
void writeSequence(const std::string& path, int version, CompressionType compression,
                   const std::vector<Bytes>& frames, uint32_t channels, uint32_t stepTime = 25);

// A sequence file taken apart by hand, its zstd blocks decoded with zstd's one-shot call.
struct HandRead {
  std::string error;  // empty when the file could be taken apart
  std::string identifier;
  uint32_t chanDataOffset = 0, variableHeaderStart = 0, channels = 0, frames = 0;
  int minor = -1, major = -1, stepTime = -1, compression = -1, sparseRanges = -1;
  uint32_t indexSlots = 0;
  uint64_t uniqueId = 0;
  std::vector<std::pair<uint32_t, uint32_t>> index;  // first frame, length of each block
  std::vector<std::pair<std::string, Bytes>> variableHeaders;
  std::vector<Bytes> frameData;
};
HandRead readByHand(const std::string& path);

// The frames of a sequence as the library's sequential reader gives them (width bytes each).
std::vector<Bytes> readThroughLibrary(const std::string& path, uint32_t* width);

// Every file name in the working folder.
std::vector<std::string> workingFolderFiles();

}  // namespace rewritetest
