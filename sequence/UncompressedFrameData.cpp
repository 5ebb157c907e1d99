// Frame bytes laid out by the read ranges, copied to a buffer indexed by channel.
#include "UncompressedFrameData.h"

#include <cstdlib>
#include <cstring>

UncompressedFrameData::UncompressedFrameData(uint32_t frame, uint32_t byteCount,
                                             const std::vector<ChannelRange>& ranges)
    : FSEQFile::FrameData(frame),
      m_byteCount(byteCount),
      m_bytes(static_cast<uint8_t*>(std::calloc(byteCount == 0 ? 1 : byteCount, 1))),
      m_copyRanges(ranges) {}

UncompressedFrameData::UncompressedFrameData(uint32_t frame, uint8_t* bytes, uint32_t byteCount,
                                             const std::vector<ChannelRange>& ranges)
    : FSEQFile::FrameData(frame), m_byteCount(byteCount), m_bytes(bytes), m_copyRanges(ranges) {}

UncompressedFrameData* UncompressedFrameData::incomplete(uint32_t frame,
                                                         const std::vector<ChannelRange>& ranges) {
  UncompressedFrameData* data = new UncompressedFrameData(frame, 0, ranges);
  data->markIncomplete();
  return data;
}

UncompressedFrameData::~UncompressedFrameData() { std::free(m_bytes); }

bool UncompressedFrameData::copyChannels(uint8_t* dst, uint32_t maxChannels) const {
  if (m_bytes == nullptr || m_incomplete) return false;
  uint32_t pos = 0;
  for (const ChannelRange& range : m_copyRanges) {
    const uint32_t start = range.first;
    const uint32_t count = range.second;
    if (count > m_byteCount - pos) return false;
    const uint32_t n =
        start >= maxChannels ? 0 : (count < maxChannels - start ? count : maxChannels - start);
    if (n != 0) std::memcpy(dst + start, m_bytes + pos, n);
    pos += count;
  }
  return true;
}
