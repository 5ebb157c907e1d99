// Version-1 sequence file: 28-byte fixed header, plain records, uncompressed frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FSEQFile.h"

class V1FSEQFile : public FSEQFile {
 public:
  explicit V1FSEQFile(const std::string& filename);  // for writing
  V1FSEQFile(const std::string& filename, FILE* file, const std::vector<uint8_t>& header);
  ~V1FSEQFile() override;

  void selectReadRanges(std::vector<ChannelRange>& ranges, uint32_t startFrame) override;
  FrameData* getFrame(uint32_t frame) override;
  void writeFileHeader() override;
  void appendFrame(uint32_t frame, const uint8_t* data) override;
  void finishWriting() override;
  uint32_t highestChannel() const override;

  std::vector<ChannelRange> m_readRanges;
  uint32_t m_frameDataSize = 0;

 private:
  // The clipped ranges add up to more than a frame object can hold (over 32 bits).
  bool m_readRangesTooLarge = false;
};
