// Frame-storage strategy of a version-2 file: the operations all handlers share.
#pragma once

#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FSEQFile.h"

class V2FSEQFile;

class V2Handler {
 public:
  explicit V2Handler(V2FSEQFile* file);
  virtual ~V2Handler();
  V2Handler(const V2Handler&) = delete;
  V2Handler& operator=(const V2Handler&) = delete;

  virtual uint8_t compressionCode() = 0;
  virtual FSEQFile::FrameData* getFrame(uint32_t frame) = 0;
  virtual uint32_t planBlocks(int maxBlocks);
  virtual void appendFrame(uint32_t frame, const uint8_t* data) = 0;
  virtual std::string compressionName() = 0;
  virtual void preloadFrame(uint32_t startFrame);
  // Writes the data of the variable headers stored in the extended form after the frames.
  virtual void finishWriting();

  uint64_t readBytes(void* buf, uint64_t len);
  uint64_t writeBytes(const void* buf, uint64_t len);
  int seekTo(uint64_t offset, int origin);
  uint64_t filePosition();

  // Feeds the whole input to a compression stream, writing the output out as it fills.
  // False after a zstd error or a call without progress (logged, the file in error state).
  bool compressBuffer(ZSTD_CStream* stream, ZSTD_inBuffer* input, ZSTD_outBuffer* output);

  // Copies a frame's read ranges from bytes that a handler holds into dst (maxChannels bytes
  // indexed by channel), each byte where a frame object of those bytes and its copyChannels
  // would put it, but all or nothing: false, with dst untouched, when the bytes run short of a
  // range. packed: the ranges' bytes lie back to back (a frame as read, or a stored frame of
  // sparse ranges); otherwise each range's bytes lie at its own channel (a stored frame of
  // every channel, and ranges clipped to it).
  static bool copyRanges(const uint8_t* bytes, uint64_t byteCount,
                         const std::vector<ChannelRange>& ranges, bool packed, uint8_t* dst,
                         uint32_t maxChannels);

  V2FSEQFile* m_file;
  uint64_t m_seqChanDataOffset;
  std::vector<uint64_t> m_extendedDataSlots;
};
