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
  // The file's frame copy (FSEQFile::copyFrameTo): getFrame, copyChannels and delete here; a
  // handler copies from where it holds the frame instead, all or nothing.
  virtual bool copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels);

  uint64_t readBytes(void* buf, uint64_t len);
  uint64_t writeBytes(const void* buf, uint64_t len);
  int seekTo(uint64_t offset, int origin);
  uint64_t filePosition();

  // Feeds the whole input to a compression stream, writing the output out as it fills.
  // False after a zstd error or a call without progress (logged, the file in error state).
  bool compressBuffer(ZSTD_CStream* stream, ZSTD_inBuffer* input, ZSTD_outBuffer* output);

  V2FSEQFile* m_file;
  uint64_t m_seqChanDataOffset;
  std::vector<uint64_t> m_extendedDataSlots;
};
