// A frame whose selected channel bytes are held as they are, range after range.
#pragma once

#include <cstdint>
#include <vector>

#include "FSEQFile.h"

class UncompressedFrameData : public FSEQFile::FrameData {
 public:
  // The bytes are zero-filled; m_bytes stays null when the block cannot be had.
  UncompressedFrameData(uint32_t frame, uint32_t byteCount,
                        const std::vector<ChannelRange>& ranges);
  // Takes over bytes, a block of at least byteCount bytes from malloc, already filled.
  UncompressedFrameData(uint32_t frame, uint8_t* bytes, uint32_t byteCount,
                        const std::vector<ChannelRange>& ranges);
  ~UncompressedFrameData() override;

  // A frame whose bytes cannot be had: it holds none and copies nothing.
  static UncompressedFrameData* incomplete(uint32_t frame, const std::vector<ChannelRange>& ranges);

  bool copyChannels(uint8_t* dst, uint32_t maxChannels) const override;

  // A frame whose bytes could not all be read or decoded: copyChannels then copies nothing.
  void markIncomplete() { m_incomplete = true; }
  bool isIncomplete() const { return m_incomplete; }

  uint32_t m_byteCount;
  uint8_t* m_bytes;
  std::vector<ChannelRange> m_copyRanges;

 private:
  bool m_incomplete = false;
};
