// Frame bytes laid out by the read ranges, copied to a buffer indexed by channel.
#include "UncompressedFrameData.h"

#include <cstdlib>
#include <cstring>

// A zero byteCount still gets a one-byte block, so m_bytes is null only when calloc fails.
// copyChannels treats a null block as a frame with nothing to copy.
UncompressedFrameData::UncompressedFrameData(uint32_t frame, uint32_t byteCount,
                                             const std::vector<ChannelRange>& ranges)
    : FSEQFile::FrameData(frame),
      m_byteCount(byteCount),
      m_bytes(static_cast<uint8_t*>(std::calloc(byteCount == 0 ? 1 : byteCount, 1))),
      m_copyRanges(ranges) {}

// From here on the block is owned by this object and released with free in the destructor.
UncompressedFrameData::UncompressedFrameData(uint32_t frame, uint8_t* bytes, uint32_t byteCount,
                                             const std::vector<ChannelRange>& ranges)
    : FSEQFile::FrameData(frame), m_byteCount(byteCount), m_bytes(bytes), m_copyRanges(ranges) {}

// A frame of zero bytes marked incomplete: its copyChannels returns false without touching dst.
UncompressedFrameData* UncompressedFrameData::incomplete(uint32_t frame,
                                                         const std::vector<ChannelRange>& ranges) {
  UncompressedFrameData* data = new UncompressedFrameData(frame, 0, ranges);
  data->markIncomplete();
  return data;
}

UncompressedFrameData::~UncompressedFrameData() { std::free(m_bytes); }

bool UncompressedFrameData::copyChannels(uint8_t* dst, uint32_t maxChannels) const {
  if (m_bytes == nullptr || m_incomplete) return false;
  return copyRanges(m_bytes, m_byteCount, m_copyRanges, Layout::Packed,
                    ShortBytes::KeepEarlierRanges, dst, maxChannels);
}

bool UncompressedFrameData::copyRanges(const uint8_t* bytes, uint64_t byteCount,
                                       const std::vector<ChannelRange>& ranges, Layout layout,
                                       ShortBytes shortBytes, uint8_t* dst, uint32_t maxChannels) {
  const bool packed = layout == Layout::Packed;
  // Written as two comparisons rather than at + count <= byteCount, so the sum cannot wrap. With
  // byteCount 10, at 8 and count 4, the check fails because 8 > 10 - 4.
  auto fits = [&](uint64_t at, uint32_t count) {
    return count <= byteCount && at <= byteCount - count;
  };
  // This pre-pass checks every range before the first copy, so a short range later in the list
  // cannot leave dst half written.
  if (shortBytes == ShortBytes::CopyNothing) {
    uint64_t pos = 0;
    for (const ChannelRange& range : ranges) {
      if (!fits(packed ? pos : range.first, range.second)) return false;
      pos += range.second;
    }
  }
  uint64_t pos = 0;
  for (const ChannelRange& range : ranges) {
    const uint32_t start = range.first;
    const uint32_t count = range.second;
    const uint64_t at = packed ? pos : start;
    if (!fits(at, count)) return false;
    // With maxChannels 100, a range at 90 of 20 channels copies 10 bytes, and a range at 120
    // copies none.
    const uint32_t n =
        start >= maxChannels ? 0 : (count < maxChannels - start ? count : maxChannels - start);
    if (n != 0) std::memcpy(dst + start, bytes + at, n);
    // pos advances by the whole count even when the copy was cut, so the next packed range is
    // still read from its own place.
    pos += count;
  }
  return true;
}
