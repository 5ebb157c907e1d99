// Version-2 sequence file (and the read-only 'E' variant): header, sparse ranges, block
// index, extended variable headers; frames are stored by its frame handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FSEQFile.h"

class V2Handler;

class V2FSEQFile : public FSEQFile {
 public:
  V2FSEQFile(const std::string& filename, int compressionType, int compressionLevel);  // writing
  V2FSEQFile(const std::string& filename, FILE* file, const std::vector<uint8_t>& header,
             bool eseq);
  ~V2FSEQFile() override;

  void selectReadRanges(std::vector<ChannelRange>& ranges, uint32_t startFrame) override;
  FrameData* getFrame(uint32_t frame) override;
  void setMinorVersion(uint8_t minor) override;
  void writeFileHeader() override;
  void appendFrame(uint32_t frame, const uint8_t* data) override;
  void finishWriting() override;
  void logFileInformation(bool indent) override;
  uint32_t highestChannel() const override;
  // Through the handler, which copies the frame from where it holds it.
  bool copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) override;
  int compressionType() const override { return m_compressionType; }

  void makeCompressionHandler();

  // The ranges that each stored frame of a file being written holds (clipped by
  // writeFileHeader to the channel count).
  void setSparseRanges(const std::vector<ChannelRange>& ranges) { m_sparseRangeList = ranges; }

  int m_compressionType = NoCompression;
  int m_compressLevel = 0;
  std::vector<ChannelRange> m_sparseRangeList;
  std::vector<ChannelRange> m_readRanges;
  std::vector<std::pair<uint32_t, uint64_t>> m_frameOffsets;
  // Reading: where the last block ends by the index's lengths (the file's length when the
  // index gave no block), so that data stored after the frames is not taken for a block.
  uint64_t m_lastBlockEnd = 0;
  uint32_t m_frameDataSize = 0;
  bool m_allow4095Blocks = false;
  std::unique_ptr<V2Handler> m_frameHandler;  // declared last: destroyed first

 private:
  // Selects every channel when nothing was selected yet; false for a frame that no handler
  // reads: past the last, or of zlib data (logged).
  bool mayReadFrame(uint32_t frame);
  void logHandlerFailure();

  // The selected ranges add up to more than a frame object can hold (over 32 bits).
  bool m_readRangesTooLarge = false;
};
