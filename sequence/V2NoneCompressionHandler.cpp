// Reads uncompressed version-2 frames by their offset and appends frames as they come.
#include "V2NoneCompressionHandler.h"

#include "FSEQLog.h"
#include "UncompressedFrameData.h"
#include "V2FSEQFile.h"

V2NoneCompressionHandler::V2NoneCompressionHandler(V2FSEQFile* file) : V2Handler(file) {}

V2NoneCompressionHandler::~V2NoneCompressionHandler() = default;

FSEQFile::FrameData* V2NoneCompressionHandler::getFrame(uint32_t frame) {
  const uint32_t channels = m_file->getSeqChannelCount();
  const uint64_t begin = m_seqChanDataOffset + uint64_t{frame} * channels;
  if (seekTo(begin, 0) != 0) {
    logErrorMessage(1, "Failed to seek to proper offset for channel data! %llu\n",
                    static_cast<unsigned long long>(begin));
    return UncompressedFrameData::incomplete(frame, m_file->m_readRanges);
  }
  // A frame is allocated only when the file holds all of its bytes: a header may claim
  // frames far wider than the file.
  const bool sparse = !m_file->m_sparseRangeList.empty();
  bool held = true;
  auto check = [&](uint64_t offset, uint32_t count) {
    const uint64_t got = m_file->bytesHeldAt(offset, count);
    if (got >= count) return;
    logErrorMessage(1, "Failed to read channel data!   Needed to read %d but read %d\n",
                    static_cast<int>(count), static_cast<int>(got));
    held = false;
  };
  if (sparse) {
    check(begin, m_file->m_frameDataSize);
  } else {
    for (const ChannelRange& range : m_file->m_readRanges) {
      if (range.first < channels) check(begin + range.first, range.second);
    }
  }
  if (!held) return UncompressedFrameData::incomplete(frame, m_file->m_readRanges);

  UncompressedFrameData* data =
      new UncompressedFrameData(frame, m_file->m_frameDataSize, m_file->m_readRanges);
  if (data->m_bytes == nullptr) {
    logErrorMessage(1, "Failed to allocate %u bytes for frame %d\n",
                    static_cast<unsigned>(m_file->m_frameDataSize), static_cast<int>(frame));
    return data;
  }
  auto read = [&](uint8_t* to, uint32_t count) {
    const uint64_t got = readBytes(to, count);
    if (got >= count) return;
    logErrorMessage(1, "Failed to read channel data!   Needed to read %d but read %d\n",
                    static_cast<int>(count), static_cast<int>(got));
    data->markIncomplete();
  };
  if (sparse) {
    read(data->m_bytes, m_file->m_frameDataSize);
  } else {
    uint32_t pos = 0;
    for (const ChannelRange& range : data->m_copyRanges) {
      if (range.first >= channels) continue;
      seekTo(begin + range.first, 0);
      read(data->m_bytes + pos, range.second);
      pos += range.second;
    }
  }
  return data;
}

void V2NoneCompressionHandler::appendFrame(uint32_t, const uint8_t* data) {
  if (m_file->m_sparseRangeList.empty()) {
    writeBytes(data, m_file->getSeqChannelCount());
  } else {
    for (const ChannelRange& range : m_file->m_sparseRangeList) {
      writeBytes(data + range.first, range.second);
    }
  }
}

void V2NoneCompressionHandler::preloadFrame(uint32_t startFrame) { delete getFrame(startFrame); }
