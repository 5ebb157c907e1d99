// Uncompressed version-2 frames, stored one after another behind the header.
#pragma once

#include "V2Handler.h"

class V2NoneCompressionHandler : public V2Handler {
 public:
  explicit V2NoneCompressionHandler(V2FSEQFile* file);
  ~V2NoneCompressionHandler() override;

  uint8_t compressionCode() override { return 0; }
  FSEQFile::FrameData* getFrame(uint32_t frame) override;
  void appendFrame(uint32_t frame, const uint8_t* data) override;
  std::string compressionName() override { return "No Compression"; }
  void preloadFrame(uint32_t startFrame) override;
};
