// Version-2 frames in zstd-compressed blocks: each block one complete zstd frame.
#pragma once

#include <zstd.h>

#include "V2CompressedHandler.h"

class UncompressedFrameData;

class V2ZSTDCompressionHandler : public V2CompressedHandler {
 public:
  explicit V2ZSTDCompressionHandler(V2FSEQFile* file);
  ~V2ZSTDCompressionHandler() override;

  uint8_t compressionCode() override { return 1; }
  FSEQFile::FrameData* getFrame(uint32_t frame) override;
  void appendFrame(uint32_t frame, const uint8_t* data) override;
  std::string compressionName() override { return "Compressed ZSTD"; }
  void finishWriting() override;

  void readAhead(uint64_t offset, uint64_t length);

  // The level rule applied at each block start: level as the file asks for it, the block's
  // first frame and the linked library's version number.
  static int blockLevel(int level, uint32_t firstFrame, unsigned versionNumber);

  ZSTD_CStream* m_compressStream = nullptr;
  ZSTD_DStream* m_decompressStream = nullptr;
  ZSTD_outBuffer m_outBuffer = {nullptr, 0, 0};
  ZSTD_inBuffer m_inBuffer = {nullptr, 0, 0};

 private:
  bool endBlock();  // ends the open block and writes its bytes
  bool loadBlock(uint32_t block, uint32_t frame);
  bool decodeUpTo(uint32_t index, uint32_t frame);  // decompresses frames up to index
  void forgetBlock() { m_curBlock = kNoBlock; }
  bool reserveOut(uint64_t size);
  FSEQFile::FrameData* failedFrame(uint32_t frame);

  size_t m_outCapacity = 0;    // bytes allocated behind m_outBuffer.dst
  size_t m_inCapacity = 0;     // bytes allocated behind m_inBuffer.src
  bool m_blockFailed = false;  // the held block cannot be decoded past m_framesDone
};
