// Version-2 header reading and writing; frames go through the file's frame handler.
#include "V2FSEQFile.h"

#include <algorithm>
#include <limits>

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "SystemTime.h"
#include "UncompressedFrameData.h"
#include "V2Handler.h"
#include "V2NoneCompressionHandler.h"
#include "V2ZSTDCompressionHandler.h"

namespace {

const uint32_t kMaxRangeField = 0xFFFFFF;  // sparse-range start and count are 24-bit fields

}  // namespace

// A file for writing: the compression type picks the frame handler now, before any header field is
// set.
V2FSEQFile::V2FSEQFile(const std::string& filename, int compressionType, int compressionLevel)
    : FSEQFile(filename), m_compressionType(compressionType), m_compressLevel(compressionLevel) {
  m_seqMajorVersion = 2;
  m_seqMinorVersion = 0;
  makeCompressionHandler();
}

V2FSEQFile::V2FSEQFile(const std::string& filename, FILE* file, const std::vector<uint8_t>& header,
                       bool eseq)
    : FSEQFile(filename, file, header, eseq) {
  // A newer minor version only gets a warning, and reading goes on.
  if (m_seqMajorVersion == 2 && m_seqMinorVersion > 2) {
    logErrorMessage(1, "Unknown minor version: %d.  FSEQ may not load properly.\n",
                    m_seqMinorVersion);
  }
  // This header form holds one range, with its first channel at byte 12 and its count at byte 16.
  // No block index is read.
  if (eseq) {
    // The stored first channel counts from 1; a stored 0 is taken as channel 0.
    uint32_t start = readUInt32LE(&header[12]);
    if (start > 0) --start;
    m_sparseRangeList.emplace_back(start, readUInt32LE(&header[16]));
    makeCompressionHandler();
    return;
  }

  // The low nibble of byte 20 is the compression type. An unknown type is logged and leaves
  // m_compressionType as it was.
  const int type = header[20] & 0x0F;
  if (type <= ZlibCompression) {
    m_compressionType = type;
  } else {
    logErrorMessage(1, "Unknown compression type: %d\n", static_cast<int>(header[20]));
  }

  // The slot count is 12 bits, with the high nibble of byte 20 above byte 21. Byte 20 of 0x21 and
  // byte 21 of 0x34 give type 1 and 2 * 256 + 52 = 564 slots.
  const uint32_t slots = uint32_t{static_cast<uint8_t>(header[20] >> 4)} * 256 + header[21];
  uint64_t readPos = 32;
  // Each block starts where the one before ended, the first at the channel data offset. Entries of
  // length 0 are unused slots and add nothing.
  uint64_t lastBlockOffset = m_seqChanDataOffset;
  for (uint32_t i = 0; i < slots; ++i) {
    const uint32_t firstFrame = readUInt32LE(&header[readPos]);
    const uint32_t length = readUInt32LE(&header[readPos + 4]);
    if (length != 0) {
      m_frameOffsets.emplace_back(firstFrame, lastBlockOffset);
      lastBlockOffset += length;
    }
    readPos += 8;
    // Only the first slot's length is read ahead, starting from the data offset.
    if (i == 0) readAhead(m_seqChanDataOffset, length);
  }
  // With no blocks listed, the data is taken to run to the end of the file.
  m_lastBlockEnd = m_frameOffsets.empty() ? m_seqFileLength : lastBlockOffset;
  // Uncompressed data is one block at the data offset. A compressed file that lists no block gets
  // the same single entry.
  if (m_compressionType == NoCompression) {
    m_frameOffsets.emplace_back(0, m_seqChanDataOffset);
  } else if (m_frameOffsets.empty()) {
    logErrorMessage(1, "FSEQ file corrupt: did not load any block references from header.\n");
    m_frameOffsets.emplace_back(0, m_seqChanDataOffset);
  }
  // The end entry's first frame is two past the frame count, held without wrapping.
  const uint64_t endFrame = uint64_t{getSeqNumPeriods()} + 2;
  // Its offset is the file length.
  m_frameOffsets.emplace_back(
      static_cast<uint32_t>(std::min<uint64_t>(endFrame, std::numeric_limits<uint32_t>::max())),
      m_seqFileLength);

  // Byte 22 counts the sparse ranges, stored right after the index slots at 6 bytes each: a 24-bit
  // start and a 24-bit count.
  for (uint32_t i = 0; i < header[22]; ++i) {
    m_sparseRangeList.emplace_back(readUInt24LE(&header[readPos]),
                                   readUInt24LE(&header[readPos + 3]));
    readPos += 6;
  }
  // Bytes 8 and 9 hold where the variable headers start. A mismatch is only logged, and records
  // are read from readPos.
  const uint32_t storedStart = readUInt16LE(&header[8]);
  if (readPos != storedStart) {
    logErrorMessage(1, "Read position (%d) does not match expected header size %d!\n",
                    static_cast<int>(readPos), static_cast<int>(storedStart));
  }
  m_seqUniqueId = readUInt64LE(&header[24]);
  readVariableHeaders(header, static_cast<uint32_t>(readPos));
  makeCompressionHandler();
}

V2FSEQFile::~V2FSEQFile() = default;

// Zlib files, like any unknown type, get the uncompressed handler; mayReadFrame still refuses
// their frames.
void V2FSEQFile::makeCompressionHandler() {
  if (m_compressionType == NoCompression) {
    m_frameHandler = std::make_unique<V2NoneCompressionHandler>(this);
  } else if (m_compressionType == ZstdCompression) {
    m_frameHandler = std::make_unique<V2ZSTDCompressionHandler>(this);
  } else if (m_compressionType == ZlibCompression) {
    logErrorMessage(1, "No support for zlib compression");
  }
  if (!m_frameHandler) {
    logDebugMessage(1, "Creating a default none compression handler. %d", m_compressionType);
    m_frameHandler = std::make_unique<V2NoneCompressionHandler>(this);
  }
}

void V2FSEQFile::setMinorVersion(uint8_t minor) {
  m_seqMinorVersion = minor;
  // Minor version 1 and above allow 4095 block slots; below that the limit is 255.
  m_allow4095Blocks = minor >= 1;
}

void V2FSEQFile::selectReadRanges(std::vector<ChannelRange>& ranges, uint32_t startFrame) {
  // Without sparse ranges the selection is clipped to the channel count: with 100 channels, (90,
  // 20) becomes (90, 10) and (150, 5) is dropped. A selection left empty reads every channel.
  if (m_sparseRangeList.empty()) {
    m_readRanges.clear();
    uint64_t total = 0;
    for (const ChannelRange& range : ranges) {
      if (range.first >= m_seqChannelCount) continue;
      const uint32_t count = std::min(range.second, m_seqChannelCount - range.first);
      m_readRanges.emplace_back(range.first, count);
      total += count;
    }
    if (total == 0) {
      m_readRanges.emplace_back(0, highestChannel());
      total = highestChannel();
    }
    m_readRangesTooLarge = !frameSizeOf(total, m_frameDataSize);
  } else {
    // A sparse file stores only its ranges' bytes, so these are read as stored whatever was
    // selected, and a frame is m_seqChannelCount bytes.
    m_readRanges = m_sparseRangeList;
    m_frameDataSize = m_seqChannelCount;
    m_readRangesTooLarge = false;
  }
  // The handler is told the frame where reading will start.
  m_frameHandler->preloadFrame(startFrame);
}

bool V2FSEQFile::mayReadFrame(uint32_t frame) {
  // With nothing selected yet, every channel up to highestChannel is selected.
  if (m_readRanges.empty()) {
    std::vector<ChannelRange> range{{0, highestChannel()}};
    selectReadRanges(range, frame);
  }
  // Frames past the declared count are refused.
  if (frame >= m_seqNumPeriods || !m_frameHandler) return false;
  if (m_compressionType == ZlibCompression) {
    // The bytes are zlib data that this library cannot decode: hand out no channel values.
    logErrorMessage(1, "No support for zlib compression: frame %d cannot be read\n",
                    static_cast<int>(frame));
    return false;
  }
  return true;
}

void V2FSEQFile::logHandlerFailure() {
  logErrorMessage(1, "Error getting frame from handler %s.\n",
                  m_frameHandler->compressionName().c_str());
}

FSEQFile::FrameData* V2FSEQFile::getFrame(uint32_t frame) {
  if (!mayReadFrame(frame)) return nullptr;
  if (m_readRangesTooLarge) return UncompressedFrameData::incomplete(frame, m_readRanges);
  // Any exception from the handler is logged and turned into a null frame, the same result as a
  // refused frame.
  try {
    return m_frameHandler->getFrame(frame);
  } catch (...) {
    logHandlerFailure();
    return nullptr;
  }
}

bool V2FSEQFile::copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) {
  // A selection too wide for a frame object copies nothing and reports failure.
  if (!mayReadFrame(frame) || m_readRangesTooLarge) return false;
  try {
    return m_frameHandler->copyFrameTo(frame, dst, maxChannels);
  } catch (...) {
    logHandlerFailure();
    return false;
  }
}

uint32_t V2FSEQFile::highestChannel() const {
  // The width covers the stored channels and the end of each sparse range: 10 stored channels with
  // a range (500, 10) give 510. The 64-bit result is capped at the 32-bit maximum.
  uint64_t highest = m_seqChannelCount;
  for (const ChannelRange& range : m_sparseRangeList) {
    highest = std::max(highest, uint64_t{range.first} + range.second);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(highest, std::numeric_limits<uint32_t>::max()));
}

void V2FSEQFile::appendFrame(uint32_t frame, const uint8_t* data) {
  if (m_frameHandler && mayAppendFrame(frame)) m_frameHandler->appendFrame(frame, data);
}

void V2FSEQFile::finishWriting() {
  // A file already in its error state skips the handler's part, the block index and the extended
  // data; the base part still runs.
  if (m_frameHandler && !hasError()) m_frameHandler->finishWriting();
  FSEQFile::finishWriting();
}

void V2FSEQFile::writeFileHeader() {
  // Sparse ranges are clipped to the declared channel count, and ranges starting past it are
  // dropped. The channel count then becomes the bytes each frame stores: with 1000 channels, (0,
  // 100), (900, 200) and (1200, 5) become (0, 100) and (900, 100), so 200 channels.
  if (!m_sparseRangeList.empty()) {
    std::vector<ChannelRange> newRanges;
    uint64_t stored = 0;
    for (ChannelRange range : m_sparseRangeList) {
      if (range.first >= m_seqChannelCount) continue;
      range.second = std::min(range.second, m_seqChannelCount - range.first);
      newRanges.push_back(range);
      stored += range.second;
    }
    m_sparseRangeList = newRanges;
    if (!m_sparseRangeList.empty()) {
      if (stored > std::numeric_limits<uint32_t>::max()) {
        logErrorMessage(1, "Error writing FSEQ file (%s), sparse ranges of %llu bytes a frame\n",
                        m_seqFilename.c_str(), static_cast<unsigned long long>(stored));
        setErrorState(nullptr);
        return;
      }
      m_seqChannelCount = static_cast<uint32_t>(stored);
    }
  }
  // Byte 22 holds the range count.
  if (m_sparseRangeList.size() > 255) {
    logErrorMessage(1, "Error writing FSEQ file (%s), %d sparse ranges do not fit its field\n",
                    m_seqFilename.c_str(), static_cast<int>(m_sparseRangeList.size()));
    setErrorState(nullptr);
    return;
  }
  for (const ChannelRange& range : m_sparseRangeList) {
    if (range.first > kMaxRangeField || range.second > kMaxRangeField) {
      logErrorMessage(1,
                      "Error writing FSEQ file (%s), sparse range (%u, %u) does not fit its "
                      "24-bit fields\n",
                      m_seqFilename.c_str(), static_cast<unsigned>(range.first),
                      static_cast<unsigned>(range.second));
      setErrorState(nullptr);
      return;
    }
  }
  if (!stepTimeFits()) return;

  // The plan is cut to 12 bits, the width of the slot-count field.
  const uint32_t slots = m_frameHandler->planBlocks(m_allow4095Blocks ? 4095 : 255) & 0xFFF;
  // The fixed 32 bytes, then 8 per index slot and 6 per sparse range; the variable headers start
  // here.
  const uint64_t headerStart = 32 + 8 * uint64_t{slots} + 6 * uint64_t{m_sparseRangeList.size()};
  uint64_t inlineSize = headerStart;
  uint64_t extendedSize = headerStart;
  // Two sizes are kept. inlineSize has every plain record in place; extendedSize replaces each
  // record over 18 bytes with an 18-byte reference. Flagged extended records take 18 bytes either
  // way.
  for (const VariableHeader& vh : m_variableHeaderList) {
    const uint64_t size = vh.payload.size() + 4;
    if (vh.isExtended) {
      inlineSize += 18;
      extendedSize += 18;
    } else if (size <= 18) {
      inlineSize += size;
      extendedSize += size;
    } else {
      inlineSize += size;
      extendedSize += 18;
    }
  }
  // From minor version 2 on, a header that would reach 0xFFFF bytes inline moves its long records
  // out instead.
  const bool convert = m_seqMinorVersion >= 2 && inlineSize >= 0xFFFF;
  const uint64_t headerSize = convert ? extendedSize : inlineSize;
  const uint64_t chanDataOffset = roundTo4(headerSize);
  // The rounded offset must fit the 16-bit field.
  if (chanDataOffset > 0xFFFF) {
    logErrorMessage(1,
                    "Error writing FSEQ file (%s), header of %llu bytes does not fit its field\n",
                    m_seqFilename.c_str(), static_cast<unsigned long long>(chanDataOffset));
    setErrorState(nullptr);
    return;
  }
  m_seqChanDataOffset = chanDataOffset;

  std::vector<uint8_t> header(m_seqChanDataOffset, 0);
  fillFixedHeader(header, static_cast<uint32_t>(headerStart));
  // The low nibble is the compression code and the high nibble the top 4 bits of the slot count.
  // 564 slots (0x234) give a high nibble of 2 and byte 21 of 0x34, as the reading constructor
  // decodes them.
  header[20] =
      static_cast<uint8_t>((m_frameHandler->compressionCode() & 0x0F) | ((slots >> 4) & 0xF0));
  header[21] = static_cast<uint8_t>(slots & 0xFF);
  header[22] = static_cast<uint8_t>(m_sparseRangeList.size());
  // A new id comes from GetSystemTime64 only when none is set; a test's clock makes it repeatable.
  if (m_seqUniqueId == 0) m_seqUniqueId = GetSystemTime64();
  writeUInt64LE(&header[24], m_seqUniqueId);

  // The index slots stay zero here; the compressed handler fills them when writing ends.
  size_t pos = 32 + 8 * size_t{slots};
  for (const ChannelRange& range : m_sparseRangeList) {
    writeUInt24LE(&header[pos], range.first);
    writeUInt24LE(&header[pos + 3], range.second);
    pos += 6;
  }

  // One entry per variable header, and only extended ones get a nonzero position.
  m_frameHandler->m_extendedDataSlots.assign(m_variableHeaderList.size(), 0);
  for (size_t i = 0; i < m_variableHeaderList.size(); ++i) {
    const VariableHeader& vh = m_variableHeaderList[i];
    const bool extended = vh.isExtended || (convert && vh.payload.size() + 4 > 18);
    // An 18-byte record: the length 18, the code 'E' 'D' and the header's own code. Next come 8
    // zero bytes, whose position is recorded in the handler, then the payload length. The payload
    // itself is not put in the header.
    if (extended) {
      writeUInt16LE(&header[pos], 18);
      header[pos + 2] = 'E';
      header[pos + 3] = 'D';
      header[pos + 4] = static_cast<uint8_t>(vh.headerCode[0]);
      header[pos + 5] = static_cast<uint8_t>(vh.headerCode[1]);
      m_frameHandler->m_extendedDataSlots[i] = pos + 6;
      writeUInt32LE(&header[pos + 14], static_cast<uint32_t>(vh.payload.size()));
      pos += 18;
    } else {
      writeUInt16LE(&header[pos], static_cast<uint32_t>(vh.payload.size() + 4));
      header[pos + 2] = static_cast<uint8_t>(vh.headerCode[0]);
      header[pos + 3] = static_cast<uint8_t>(vh.headerCode[1]);
      std::copy(vh.payload.begin(), vh.payload.end(), header.begin() + static_cast<long>(pos + 4));
      pos += 4 + vh.payload.size();
    }
  }
  checkHeaderEnd(pos);
  writeBytes(header.data(), header.size());
  markHeaderWritten();
  logDebugMessage(1, "Setup for writing v2 FSEQ\n");
  logFileInformation(true);
}

void V2FSEQFile::logFileInformation(bool indent) {
  FSEQFile::logFileInformation(indent);
  const char* in = indent ? "    " : "";
  logDebugMessage(1, "%sSequence File Information\n", in);
  logDebugMessage(1, "%scompressionType       : %d\n", in, m_compressionType);
  // Goes through planBlocks(255); a compressed handler that has already planned returns its stored
  // plan.
  logDebugMessage(1, "%snumBlocks             : %d\n", in,
                  static_cast<int>(m_frameHandler->planBlocks(255)));
  logDebugMessage(1, "%snumRanges             : %d\n", in,
                  static_cast<int>(m_sparseRangeList.size()));
}
