// Uncompressed version-2 frames, stored one after another behind the header.
#pragma once

#include <cstdlib>
#include <memory>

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
  // The frame's selected channels read into one buffer that the handler keeps, and copied
  // from there.
  bool copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) override;

 private:
  // Seeks to the frame and checks that the file holds every byte asked for: false (logged)
  // otherwise. begin is the frame's file offset.
  bool frameHeld(uint32_t frame, uint64_t& begin);
  // Reads the frame's selected bytes back to back into to: false (logged) when a read comes
  // short.
  bool readFrame(uint64_t begin, uint8_t* to);

  struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeBytes> m_frameBytes;  // copyFrameTo's frame as read
  uint32_t m_frameBytesCapacity = 0;
};
