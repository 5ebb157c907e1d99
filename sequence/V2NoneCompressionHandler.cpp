// Reads uncompressed version-2 frames by their offset and appends frames as they come.
#include "V2NoneCompressionHandler.h"

#include <algorithm>

#include "FSEQLog.h"
#include "UncompressedFrameData.h"
#include "V2FSEQFile.h"

V2NoneCompressionHandler::V2NoneCompressionHandler(V2FSEQFile* file) : V2Handler(file) {}

V2NoneCompressionHandler::~V2NoneCompressionHandler() = default;

bool V2NoneCompressionHandler::frameHeld(uint32_t frame, uint64_t& begin) {
  const uint32_t channels = m_file->getSeqChannelCount();
  // The 64-bit product keeps large frame numbers from overflowing. For example, offset 1024, frame
  // 10 and 512 channels give 1024 + 5120 = 6144.
  begin = m_seqChanDataOffset + uint64_t{frame} * channels;
  if (seekTo(begin, 0) != 0) {
    logErrorMessage(1, "Failed to seek to proper offset for channel data! %llu\n",
                    static_cast<unsigned long long>(begin));
    return false;
  }
  // A frame is allocated only when the file holds all of its bytes: a header may claim
  // frames far wider than the file.
  bool held = true;
  auto check = [&](uint64_t offset, uint32_t count) {
    const uint64_t got = m_file->bytesHeldAt(offset, count);
    if (got >= count) return;
    logErrorMessage(1, "Failed to read channel data!   Needed to read %d but read %d\n",
                    static_cast<int>(count), static_cast<int>(got));
    held = false;
  };
  // A sparse file stores m_frameDataSize packed bytes per frame, checked as one span. Otherwise
  // each read range that starts inside the channel count is checked at its own offset.
  if (!m_file->m_sparseRangeList.empty()) {
    check(begin, m_file->m_frameDataSize);
  } else {
    for (const ChannelRange& range : m_file->m_readRanges) {
      if (range.first < channels) check(begin + range.first, range.second);
    }
  }
  return held;
}

bool V2NoneCompressionHandler::readFrame(uint64_t begin, uint8_t* to) {
  bool whole = true;
  auto read = [&](uint8_t* at, uint32_t count) {
    const uint64_t got = readBytes(at, count);
    if (got >= count) return;
    logErrorMessage(1, "Failed to read channel data!   Needed to read %d but read %d\n",
                    static_cast<int>(count), static_cast<int>(got));
    whole = false;
  };
  // Relies on the seek to begin done by frameHeld, which must come first: this branch reads from
  // the current position without seeking.
  if (!m_file->m_sparseRangeList.empty()) {
    read(to, m_file->m_frameDataSize);
  } else {
    const uint32_t channels = m_file->getSeqChannelCount();
    uint32_t pos = 0;
    // Ranges are read from their channel offsets and packed back to back in to, skipping those
    // that start past the channel count.
    for (const ChannelRange& range : m_file->m_readRanges) {
      if (range.first >= channels) continue;
      seekTo(begin + range.first, 0);
      read(to + pos, range.second);
      pos += range.second;
    }
  }
  return whole;
}

FSEQFile::FrameData* V2NoneCompressionHandler::getFrame(uint32_t frame) {
  uint64_t begin = 0;
  if (!frameHeld(frame, begin)) {
    // A frame that the file cannot fully hold gets an incomplete frame object and no allocation
    // for its bytes.
    return UncompressedFrameData::incomplete(frame, m_file->m_readRanges);
  }
  UncompressedFrameData* data =
      new UncompressedFrameData(frame, m_file->m_frameDataSize, m_file->m_readRanges);
  if (data->m_bytes == nullptr) {
    logErrorMessage(1, "Failed to allocate %u bytes for frame %d\n",
                    static_cast<unsigned>(m_file->m_frameDataSize), static_cast<int>(frame));
    // The frame object is returned even without bytes; the caller sees the null m_bytes.
    return data;
  }
  // A short read still returns the frame, marked incomplete.
  if (!readFrame(begin, data->m_bytes)) data->markIncomplete();
  return data;
}

bool V2NoneCompressionHandler::copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) {
  uint64_t begin = 0;
  if (!frameHeld(frame, begin)) return false;
  const uint32_t size = m_file->m_frameDataSize;
  if (!m_frameBytes || size > m_frameBytesCapacity) {
    // Made once for the frame's size, which the file holds: no allocation per frame.
    m_frameBytes.reset(static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(size, 1))));
    // Capacity drops to 0 on failure, so the next call tries to allocate again.
    m_frameBytesCapacity = m_frameBytes ? size : 0;
    if (!m_frameBytes) {
      logErrorMessage(1, "Failed to allocate %u bytes for frame %d\n", static_cast<unsigned>(size),
                      static_cast<int>(frame));
      return false;
    }
  }
  if (!readFrame(begin, m_frameBytes.get())) return false;
  // Packed, because readFrame stored the selected ranges back to back.
  return UncompressedFrameData::copyRanges(
      m_frameBytes.get(), size, m_file->m_readRanges, UncompressedFrameData::Layout::Packed,
      UncompressedFrameData::ShortBytes::CopyNothing, dst, maxChannels);
}

// The frame number is unused: frames land in call order. The sparse ranges are written back to
// back, which is the packed layout that readFrame reads back as m_frameDataSize bytes.
void V2NoneCompressionHandler::appendFrame(uint32_t, const uint8_t* data) {
  if (m_file->m_sparseRangeList.empty()) {
    writeBytes(data, m_file->getSeqChannelCount());
  } else {
    for (const ChannelRange& range : m_file->m_sparseRangeList) {
      writeBytes(data + range.first, range.second);
    }
  }
}

// Reads the start frame once and discards it; this handler keeps nothing from it.
void V2NoneCompressionHandler::preloadFrame(uint32_t startFrame) { delete getFrame(startFrame); }
