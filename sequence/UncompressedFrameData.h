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

  // Where the bytes of each range lie in the bytes copied from.
  enum class Layout {
    Packed,     // back to back, in range order: a frame as read, or a stored sparse frame
    AtChannel,  // at the range's own channel: a stored frame of every channel
  };
  // What a range that the bytes run short of ends.
  enum class ShortBytes {
    KeepEarlierRanges,  // the ranges before it stay copied (a frame object's copyChannels)
    CopyNothing,        // nothing is copied: dst stays untouched (a handler's frame copy)
  };
  // The one copy of ranges' bytes into dst, maxChannels bytes indexed by channel: a range
  // running over the end of dst is cut there, one starting at or past it copies nothing.
  // False when the bytes run short of a range.
  static bool copyRanges(const uint8_t* bytes, uint64_t byteCount,
                         const std::vector<ChannelRange>& ranges, Layout layout,
                         ShortBytes shortBytes, uint8_t* dst, uint32_t maxChannels);

  // A frame whose bytes could not all be read or decoded: copyChannels then copies nothing.
  void markIncomplete() { m_incomplete = true; }
  bool isIncomplete() const { return m_incomplete; }

  uint32_t m_byteCount;
  uint8_t* m_bytes;
  std::vector<ChannelRange> m_copyRanges;

 private:
  bool m_incomplete = false;
};
