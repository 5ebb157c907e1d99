// Reads version-1 frames by their direct offset and writes version-1 files in one pass.
#include "V1FSEQFile.h"

#include <sys/stat.h>

#include <limits>

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "UncompressedFrameData.h"

// A version-1.0 file made for writing; writeFileHeader builds its header later.
V1FSEQFile::V1FSEQFile(const std::string& filename) : FSEQFile(filename) {
  m_seqMinorVersion = 0;
  m_seqMajorVersion = 1;
}

// The variable-header records begin right after the 28-byte fixed header. When fstat succeeds, the
// file's modification time stands as the unique id.
V1FSEQFile::V1FSEQFile(const std::string& filename, FILE* file, const std::vector<uint8_t>& header)
    : FSEQFile(filename, file, header, false) {
  readVariableHeaders(header, 28);
  struct stat st;
  if (m_fileHandle != nullptr && ::fstat(fileno(m_fileHandle), &st) == 0) {
    m_seqUniqueId = static_cast<uint64_t>(st.st_mtime);
  }
}

V1FSEQFile::~V1FSEQFile() = default;

// Each range is clipped to the channel count, and the frame size is the sum of the clipped counts.
// With 100 channels, (90, 20) becomes (90, 10) and (150, 5) keeps count 0. The start frame is then
// read once and dropped.
void V1FSEQFile::selectReadRanges(std::vector<ChannelRange>& ranges, uint32_t startFrame) {
  m_readRanges = ranges;
  uint64_t total = 0;
  for (ChannelRange& range : m_readRanges) {
    // Clipped without wrapping: a range at or past the channel count keeps count 0.
    const uint32_t room = range.first >= m_seqChannelCount ? 0 : m_seqChannelCount - range.first;
    if (range.second > room) range.second = room;
    total += range.second;
  }
  m_readRangesTooLarge = !frameSizeOf(total, m_frameDataSize);
  delete getFrame(startFrame);
}

FSEQFile::FrameData* V1FSEQFile::getFrame(uint32_t frame) {
  // An empty selection means every channel. selectReadRanges calls back into getFrame, which then
  // finds the ranges set and goes on to read.
  if (m_readRanges.empty()) {
    std::vector<ChannelRange> range{{0, m_seqChannelCount}};
    selectReadRanges(range, frame);
  }
  if (m_readRangesTooLarge) return UncompressedFrameData::incomplete(frame, m_readRanges);
  // Frames lie back to back from the data offset, each one channel count wide: with offset 32 and
  // 12 channels, frame 3 starts at 68. The product is taken in 64 bits.
  const uint64_t offset = m_seqChanDataOffset + uint64_t{frame} * m_seqChannelCount;
  if (seekTo(offset, 0) != 0) {
    logErrorMessage(1, "Failed to seek to proper offset for channel data for frame %d! %llu\n",
                    static_cast<int>(frame), static_cast<unsigned long long>(offset));
    return UncompressedFrameData::incomplete(frame, m_readRanges);
  }
  // A frame is allocated only when the file holds all of its bytes: a header may claim
  // frames far wider than the file.
  bool held = true;
  // A first pass asks how many bytes the file holds for each range, so no frame block is allocated
  // for bytes the file does not have.
  for (const ChannelRange& range : m_readRanges) {
    if (range.first >= m_seqChannelCount) continue;
    const uint64_t got = bytesHeldAt(offset + range.first, range.second);
    if (got < range.second) {
      logErrorMessage(
          1, "Failed to read channel data for frame %d!   Needed to read %d but read %d\n",
          static_cast<int>(frame), static_cast<int>(range.second), static_cast<int>(got));
      held = false;
    }
  }
  if (!held) return UncompressedFrameData::incomplete(frame, m_readRanges);

  // The block holds only the selected bytes, range after range in selection order, m_frameDataSize
  // bytes in all.
  UncompressedFrameData* data = new UncompressedFrameData(frame, m_frameDataSize, m_readRanges);
  if (data->m_bytes == nullptr) {
    logErrorMessage(1, "Failed to allocate %u bytes for frame %d\n",
                    static_cast<unsigned>(m_frameDataSize), static_cast<int>(frame));
    // Returned with null bytes, so copyChannels on it copies nothing.
    return data;
  }
  uint32_t pos = 0;
  for (const ChannelRange& range : data->m_copyRanges) {
    if (range.first >= m_seqChannelCount) continue;
    // Each range is sought on its own, since the selection may skip channels between ranges.
    seekTo(offset + range.first, 0);
    const uint64_t got = readBytes(data->m_bytes + pos, range.second);
    if (got < range.second) {
      logErrorMessage(
          1, "Failed to read channel data for frame %d!   Needed to read %d but read %d\n",
          static_cast<int>(frame), static_cast<int>(range.second), static_cast<int>(got));
      // A short read marks the frame incomplete, but the remaining ranges are still read.
      data->markIncomplete();
    }
    pos += range.second;
  }
  return data;
}

void V1FSEQFile::appendFrame(uint32_t frame, const uint8_t* data) {
  if (!mayAppendFrame(frame)) return;
  // Every frame is written as a full m_seqChannelCount bytes directly after the previous one. The
  // frame number is used only by mayAppendFrame.
  writeBytes(data, m_seqChannelCount);
}

void V1FSEQFile::writeFileHeader() {
  // The header is 28 fixed bytes, then each record as a 2-byte length, a 2-byte code and its
  // payload.
  uint64_t headerSize = 28;
  for (const VariableHeader& vh : m_variableHeaderList) {
    // The 16-bit length field holds the payload plus 4, so 65531 is the largest payload that fits.
    if (vh.payload.size() > 65531) {
      logErrorMessage(1,
                      "Error writing FSEQ file (%s), variable header '%c%c' of %llu bytes does not "
                      "fit a record\n",
                      m_seqFilename.c_str(), vh.headerCode[0], vh.headerCode[1],
                      static_cast<unsigned long long>(vh.payload.size()));
      setErrorState(nullptr);
      return;
    }
    headerSize += 4 + vh.payload.size();
  }
  // Channel data starts at the next multiple of 4: a 47-byte header puts it at 48, and the
  // zero-filled buffer supplies the padding.
  const uint64_t chanDataOffset = roundTo4(headerSize);
  // The offset is stored in a 16-bit field.
  if (chanDataOffset > 65535) {
    logErrorMessage(1,
                    "Error writing FSEQ file (%s), header of %llu bytes does not fit its field\n",
                    m_seqFilename.c_str(), static_cast<unsigned long long>(chanDataOffset));
    setErrorState(nullptr);
    return;
  }
  // Checked before m_seqChanDataOffset changes or any byte is written.
  if (!stepTimeFits()) return;
  m_seqChanDataOffset = chanDataOffset;

  std::vector<uint8_t> header(m_seqChanDataOffset, 0);
  fillFixedHeader(header, 28);
  header[24] = 1;
  header[25] = 2;

  size_t pos = 28;
  for (const VariableHeader& vh : m_variableHeaderList) {
    writeUInt16LE(&header[pos], static_cast<uint32_t>(vh.payload.size() + 4));
    header[pos + 2] = static_cast<uint8_t>(vh.headerCode[0]);
    header[pos + 3] = static_cast<uint8_t>(vh.headerCode[1]);
    std::copy(vh.payload.begin(), vh.payload.end(), header.begin() + static_cast<long>(pos + 4));
    pos += 4 + vh.payload.size();
  }
  checkHeaderEnd(pos);
  writeBytes(header.data(), header.size());
  // Marked only after the whole header has gone out in one write.
  markHeaderWritten();
  logDebugMessage(1, "Setup for writing v1 FSEQ\n");
  logFileInformation(true);
}

void V1FSEQFile::finishWriting() { FSEQFile::finishWriting(); }

// Version 1 has no sparse ranges, so the frame width is the channel count itself.
uint32_t V1FSEQFile::highestChannel() const { return m_seqChannelCount; }
