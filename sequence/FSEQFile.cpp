// The sequence file object: shared header values, variable headers, byte input and output,
// and the two factories that make the version classes.
#include "FSEQFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "RegularFile.h"
#include "V1FSEQFile.h"
#include "V2FSEQFile.h"

namespace {

// The writing constructor compares the filename with this name to pick memory mode: bytes then go
// to m_memBuffer, which reserves kMemoryReserve (1 MiB) up front so early writes do not
// reallocate.
const char kMemoryName[] = "-memory-";
const size_t kMemoryReserve = 1048576;

// Opens a path for binary reading only when it names a regular file, without waiting on a
// named pipe of that name.
FILE* openRegularFileForReading(const std::string& filename) {
  return os::openRegularStream(filename.c_str(), O_RDONLY, "rb");
}

// Length of an open file, with the position put back to the start.
bool measureLength(FILE* f, uint64_t& length) {
  // The length is read with ftello after a seek to the end; a failed seek or a negative position
  // returns false and leaves length as it was.
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(f);
  if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) return false;
  length = static_cast<uint64_t>(end);
  return true;
}

// Always reads from offset 0, so both the 8-byte peek and the full header read begin at the file's
// first byte; it returns fread's count, or 0 when the seek fails.
uint64_t readAt(FILE* f, uint8_t* buffer, uint64_t length) {
  if (fseeko(f, 0, SEEK_SET) != 0) return 0;
  return std::fread(buffer, 1, length, f);
}

// Bytes that a version-2 'P'/'F' header needs for its own fields, block index and ranges.
uint64_t v2FixedPartSize(const std::vector<uint8_t>& header) {
  // Under 32 bytes it returns 32, so the caller refuses before bytes 20 to 22 are read. Example:
  // byte 20 = 0x12, byte 21 = 3 and byte 22 = 2 give slots = 1*256+3 = 259 and a size of
  // 32+8*259+6*2 = 2116.
  if (header.size() < 32) return 32;
  const uint64_t slots = uint64_t{static_cast<uint8_t>(header[20] >> 4)} * 256 + header[21];
  return 32 + 8 * slots + 6 * uint64_t{header[22]};
}

// This deleter lets FileOwner close the stream on every early refusal; release() later hands the
// stream to the file object.
struct CloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FileOwner = std::unique_ptr<FILE, CloseFile>;

// The bytes shown as a hex dump after a refusal's ERROR line; none without a title.
struct Dump {
  const char* title;
  const uint8_t* bytes;
  uint64_t count;
};
// A null title makes refuse log only the ERROR line.
const Dump kNoDump = {nullptr, nullptr, 0};

// Every refusal of openForReading: its ERROR line, the dump, and the null object. The file's
// owner closes it as the refusal returns.
FSEQFile* refuse(const Dump& dump, const char* format, ...) FSEQ_PRINTF_LIKE(2, 3);

// The caller's arguments go to logErrorMessageV before the dump is logged. Returning null lets
// each refusal be a single return statement.
FSEQFile* refuse(const Dump& dump, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logErrorMessageV(1, format, args);
  va_end(args);
  if (dump.title != nullptr) logHexDump(dump.title, dump.bytes, static_cast<int>(dump.count));
  return nullptr;
}

}  // namespace

// Each step runs only if the one before it succeeded: open, measure, peek 8 bytes, check the
// identifier, read the header at its stated length, check the version and the minimum size, then
// build the version object.
FSEQFile* FSEQFile::openForReading(const std::string& filename) {
  FILE* f = openRegularFileForReading(filename);
  if (f == nullptr) {
    return refuse(kNoDump, "Error pre-reading FSEQ file (%s), fopen returned NULL\n",
                  filename.c_str());
  }
  FileOwner file(f);
  uint64_t length = 0;
  if (!measureLength(f, length)) {
    return refuse(kNoDump, "Error pre-reading FSEQ file (%s), could not measure its length\n",
                  filename.c_str());
  }

  // The peek buffer is zero-filled, so after a short read the dump shows zeros past the bytes
  // actually read.
  uint8_t headerPeek[8] = {0};
  const uint64_t peeked = readAt(f, headerPeek, sizeof headerPeek);
  if (peeked < sizeof headerPeek) {
    return refuse({"File hader peek:", headerPeek, peeked},
                  "Error pre-reading FSEQ file (%s) header, required %d bytes but read %d\n",
                  filename.c_str(), 8, static_cast<int>(peeked));
  }
  const bool idOk = (headerPeek[0] == 'P' || headerPeek[0] == 'F' || headerPeek[0] == 'E') &&
                    headerPeek[1] == 'S' && headerPeek[2] == 'E' && headerPeek[3] == 'Q';
  if (!idOk) {
    return refuse({"File header peek:", headerPeek, 8},
                  "Error pre-reading FSEQ file (%s) header, invalid identifier\n",
                  filename.c_str());
  }

  // The one place that tells the 20-byte 'E' header from the others.
  const bool eseq = headerPeek[0] == 'E';
  // For 'P' and 'F' files, bytes 4-5 give the header length, byte 6 the minor version and byte 7
  // the major version; bytes 0x20 0x00, for example, mean a 32-byte header. 'E' files are taken as
  // version 2.0 with 20 bytes.
  const uint32_t headerLength = eseq ? 20 : readUInt16LE(&headerPeek[4]);
  const int minor = eseq ? 0 : headerPeek[6];
  const int major = eseq ? 2 : headerPeek[7];

  // A stated length below 8 still passes this read: 0 bytes wanted and 0 read is not short. The
  // size check below then refuses it.
  std::vector<uint8_t> header(headerLength, 0);
  const uint64_t got = readAt(f, header.data(), headerLength);
  if (got < headerLength) {
    return refuse({"File header:", header.data(), got},
                  "Error reading FSEQ file (%s) header, length is %d bytes but read %d\n",
                  filename.c_str(), static_cast<int>(headerLength), static_cast<int>(got));
  }
  const Dump wholeHeader = {"File header:", header.data(), header.size()};

  // The version is checked only after the full header read, so this refusal can dump the whole
  // header.
  if (major != 1 && major != 2) {
    return refuse(wholeHeader, "Error opening FSEQ file (%s), unknown version %d.%d\n",
                  filename.c_str(), major, minor);
  }

  // The constructors read their fields straight from the header bytes: refuse headers too
  // short to hold them, and an 'E' file without channels (its frame count divides by them).
  if (eseq) {
    if (readUInt32LE(&header[8]) == 0) {
      return refuse(wholeHeader, "Error opening FSEQ file (%s), channel count is 0\n",
                    filename.c_str());
    }
  } else {
    // Version 1 needs 20 bytes, while version 2 needs a fixed part that grows with the counts in
    // bytes 20 to 22.
    const uint64_t needed = major == 1 ? 20 : v2FixedPartSize(header);
    if (header.size() < needed) {
      return refuse(wholeHeader,
                    "Error opening FSEQ file (%s), header is %d bytes but needs at least %d\n",
                    filename.c_str(), static_cast<int>(header.size()), static_cast<int>(needed));
    }
  }

  // The object owns the file from here on.
  FSEQFile* seq = nullptr;
  if (major == 1) {
    seq = new V1FSEQFile(filename, file.release(), header);
  } else {
    seq = new V2FSEQFile(filename, file.release(), header, eseq);
  }
  // Called after construction, so the version class's override of this virtual is the one that
  // runs.
  seq->logFileInformation(false);
  return seq;
}

// Only versions 1 and 2 are accepted. The object is returned only when its constructor opened the
// file or chose memory mode; a failed open deletes it and returns null without an ERROR line from
// here.
FSEQFile* FSEQFile::createForWriting(const std::string& filename, uint32_t version,
                                     CompressionType compressionType, int compressionLevel) {
  FSEQFile* seq = nullptr;
  if (version == 1) {
    seq = new V1FSEQFile(filename);
  } else if (version == 2) {
    seq = new V2FSEQFile(filename, compressionType, compressionLevel);
  } else {
    logErrorMessage(1, "Error creating FSEQ file (%s), unknown version %d\n", filename.c_str(),
                    static_cast<int>(version));
    return nullptr;
  }
  if (seq->isFileOpen() || seq->isMemoryMode()) return seq;
  delete seq;
  return nullptr;
}

// Setting m_forWriting makes seek failures set the error state. The "wb" mode truncates an
// existing file.
FSEQFile::FSEQFile(const std::string& filename) : m_seqFilename(filename), m_forWriting(true) {
  if (filename == kMemoryName) {
    m_memoryMode = true;
    m_memBuffer.reserve(kMemoryReserve);
  } else {
    m_fileHandle = std::fopen(filename.c_str(), "wb");
  }
}

FSEQFile::FSEQFile(const std::string& filename, FILE* file, const std::vector<uint8_t>& header,
                   bool eseq)
    : m_seqFilename(filename), m_fileHandle(file) {
  // If the length cannot be measured it stays 0, and bytesHeldAt then returns 0 for every offset.
  if (!measureLength(m_fileHandle, m_seqFileLength)) m_seqFileLength = 0;
  if (eseq && header.size() >= 20) {
    m_seqChanDataOffset = 20;
    m_seqMinorVersion = 0;
    m_seqMajorVersion = 2;
    m_seqChannelCount = readUInt32LE(&header[8]);
    m_seqStepTime = 50;
    // Example: a file of 1020 bytes with 100 channels gives (1020-20)/100 = 10 frames, and any
    // leftover bytes are dropped. The min keeps files shorter than 20 bytes at 0 frames, and the
    // count is capped at the 32-bit maximum.
    const uint64_t frames =
        m_seqChannelCount == 0
            ? 0
            : (m_seqFileLength - std::min<uint64_t>(m_seqFileLength, 20)) / m_seqChannelCount;
    m_seqNumPeriods =
        static_cast<uint32_t>(std::min<uint64_t>(frames, std::numeric_limits<uint32_t>::max()));
  } else if (header.size() >= 19) {
    // Bytes 8-9, the variable header start, are not stored here.
    m_seqChanDataOffset = readUInt16LE(&header[4]);
    m_seqMinorVersion = header[6];
    m_seqMajorVersion = header[7];
    m_seqChannelCount = readUInt32LE(&header[10]);
    m_seqNumPeriods = readUInt32LE(&header[14]);
    m_seqStepTime = header[18];
  }
}

// The result of fclose is not checked here; call closeFile first to see a failed close.
FSEQFile::~FSEQFile() {
  if (m_fileHandle != nullptr) std::fclose(m_fileHandle);
}

// The handle is cleared before fclose, so a later closeFile or the destructor never closes the
// stream a second time, even after a failed close.
void FSEQFile::closeFile() {
  if (m_fileHandle == nullptr) return;
  FILE* f = m_fileHandle;
  m_fileHandle = nullptr;
  if (std::fclose(f) != 0) setErrorState("close");
}

void FSEQFile::setErrorState(const char* operation) {
  // Only the first failure sets the state and logs; every later call returns here.
  if (m_errorState) return;
  m_errorState = true;
  if (operation == nullptr) return;  // the caller has written its own line
  logErrorMessage(1, "Error writing FSEQ file (%s), %s failed\n", m_seqFilename.c_str(), operation);
}

void FSEQFile::selectReadRanges(std::vector<ChannelRange>&, uint32_t) {}

void FSEQFile::setMinorVersion(uint8_t) {}

// Counts, step time, variable headers and unique id are copied, but version, data offset and file
// length are not. Example: a source with 512 channels whose highest range ends at 1024 gives 1024.
void FSEQFile::copySettingsFrom(const FSEQFile& other) {
  m_seqNumPeriods = other.m_seqNumPeriods;
  m_seqChannelCount = other.m_seqChannelCount;
  m_seqStepTime = other.m_seqStepTime;
  m_variableHeaderList = other.m_variableHeaderList;
  m_seqUniqueId = other.m_seqUniqueId;
  // A version-2 file with sparse ranges addresses channels up to its highest range end.
  if (other.m_seqMajorVersion > 1) {
    m_seqChannelCount = std::max(m_seqChannelCount, other.highestChannel());
  }
}

bool FSEQFile::copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) {
  // The unique_ptr deletes the frame on every path, and a null frame gives false.
  const std::unique_ptr<FrameData> data(getFrame(frame));
  return data != nullptr && data->copyChannels(dst, maxChannels);
}

int FSEQFile::compressionType() const { return NoCompression; }

void FSEQFile::finishWriting() {
  if (m_fileHandle != nullptr && std::fflush(m_fileHandle) != 0) setErrorState("flush");
}

void FSEQFile::logFileInformation(bool indent) {
  const char* in = indent ? "    " : "";
  logDebugMessage(1, "%sSequence File Information\n", in);
  logDebugMessage(1, "%sseqFilename           : %s\n", in, m_seqFilename.c_str());
  logDebugMessage(1, "%sseqVersion            : %d.%d\n", in, m_seqMajorVersion, m_seqMinorVersion);
  logDebugMessage(1, "%sseqChanDataOffset     : %d\n", in, static_cast<int>(m_seqChanDataOffset));
  logDebugMessage(1, "%sseqChannelCount       : %d\n", in, static_cast<int>(m_seqChannelCount));
  logDebugMessage(1, "%sseqNumPeriods         : %d\n", in, static_cast<int>(m_seqNumPeriods));
  logDebugMessage(1, "%sseqStepTime           : %dms\n", in, static_cast<int>(m_seqStepTime));
}

bool FSEQFile::isStringHeaderCode(char c0, char c1) {
  // 'mf' and 'sp' payloads are checked for a closing NUL by readVariableHeaders; the codes in
  // isOtherKnownHeaderCode are only spared the "unrecognized" line.
  return (c0 == 'm' && c1 == 'f') || (c0 == 's' && c1 == 'p');
}

bool FSEQFile::isOtherKnownHeaderCode(char c0, char c1) {
  return (c0 == 'F' && (c1 == 'C' || c1 == 'E')) || (c0 == 'E' && c1 == 'D');
}

// Uses the first 'mf' record: its payload up to the first NUL, or the whole payload when there is
// none; an empty string when no such record exists.
std::string FSEQFile::mediaFileName() const {
  for (const VariableHeader& vh : m_variableHeaderList) {
    if (vh.headerCode[0] == 'm' && vh.headerCode[1] == 'f') {
      const auto end = std::find(vh.payload.begin(), vh.payload.end(), uint8_t{0});
      return std::string(vh.payload.begin(), end);
    }
  }
  return std::string();
}

std::string FSEQFile::mediaFileNameOf(const std::string& filename) {
  // The full open logs the file information too, and the object is deleted once the name has been
  // copied out.
  FSEQFile* seq = openForReading(filename);
  if (seq == nullptr) return std::string();
  std::string name = seq->mediaFileName();
  delete seq;
  return name;
}

// Each record has a 2-byte length that counts its 4-byte head, a 2-character code, then data. The
// loop needs at least 5 bytes left, so with 40 bytes and pos 36 it stops and the last 4 bytes are
// ignored.
void FSEQFile::readVariableHeaders(const std::vector<uint8_t>& header, uint32_t start) {
  const uint64_t size = header.size();
  uint64_t pos = start;
  // Extended data held by all records together: never more than the file itself holds, so
  // that records which each claim the whole file cannot multiply it in memory.
  uint64_t extendedHeld = 0;
  while (pos + 4 < size) {
    const uint32_t len = readUInt16LE(&header[pos]);
    VariableHeader vheader;
    vheader.headerCode[0] = static_cast<char>(header[pos + 2]);
    vheader.headerCode[1] = static_cast<char>(header[pos + 3]);
    const char c0 = vheader.headerCode[0];
    const char c1 = vheader.headerCode[1];

    // Lengths 0 to 4 are kept with an empty payload, and the read moves on 4 bytes whatever the
    // stated length.
    if (len <= 4) {
      logInfoMessage(1, "VariableHeader has 0 length data: %c%c", c0, c1);
      m_variableHeaderList.push_back(vheader);
      pos += 4;
      continue;
    }

    // An 'ED' record is always 18 bytes: the real code at bytes 4-5, a 64-bit data offset at 6-13
    // and a 32-bit length at 14-17, with the data elsewhere in the file.
    const bool extended = c0 == 'E' && c1 == 'D';
    const uint64_t recordLength = extended ? 18 : len;
    if (pos + recordLength > size) {
      logErrorMessage(1,
                      "VariableHeader '%c%c' has out of bounds data length: %d bytes, max length: "
                      "%d bytes\n",
                      c0, c1, static_cast<int>(recordLength), static_cast<int>(size - pos));
      return;
    }

    if (extended) {
      vheader.headerCode[0] = static_cast<char>(header[pos + 4]);
      vheader.headerCode[1] = static_cast<char>(header[pos + 5]);
      vheader.isExtended = true;
      const uint64_t dataOffset = readUInt64LE(&header[pos + 6]);
      const uint32_t dataLength = readUInt32LE(&header[pos + 14]);
      // The end is compared by subtraction, so offset plus length cannot overflow. extendedHeld
      // grows only by lengths that pass the third test, so it never exceeds the file length and
      // the subtraction cannot wrap.
      if (dataOffset > m_seqFileLength || dataLength > m_seqFileLength - dataOffset ||
          dataLength > m_seqFileLength - extendedHeld) {
        logErrorMessage(1,
                        "VariableHeader '%c%c' has out of bounds extended data: offset %llu, "
                        "length %u bytes, file length %llu bytes\n",
                        vheader.headerCode[0], vheader.headerCode[1],
                        static_cast<unsigned long long>(dataOffset),
                        static_cast<unsigned>(dataLength),
                        static_cast<unsigned long long>(m_seqFileLength));
        // A rejected record still moves on its 18 bytes, so the records after it are still read.
        pos += 18;
        continue;
      }
      try {
        vheader.payload.resize(dataLength);
      } catch (const std::bad_alloc&) {
        logErrorMessage(1, "VariableHeader '%c%c' extended data of %u bytes cannot be held\n",
                        vheader.headerCode[0], vheader.headerCode[1],
                        static_cast<unsigned>(dataLength));
        pos += 18;
        continue;
      }
      // The file position is saved and restored around the extended read; resize zero-filled the
      // payload, so a short read leaves zeros at its end.
      const uint64_t here = filePosition();
      seekTo(dataOffset, 0);
      readBytes(vheader.payload.data(), dataLength);
      seekTo(here, 0);
      extendedHeld += dataLength;
      m_variableHeaderList.push_back(std::move(vheader));
      pos += 18;
      continue;
    }

    const uint32_t dataLength = len - 4;
    // The record's last byte lies inside the header, since pos + len <= size was checked above.
    if (isStringHeaderCode(c0, c1) && header[pos + len - 1] != 0) {
      logErrorMessage(1, "VariableHeader %c%c data is not NULL terminated!\n", c0, c1);
    }
    // Unknown codes are still kept; they only get a debug line.
    if (!isStringHeaderCode(c0, c1) && !isOtherKnownHeaderCode(c0, c1)) {
      logDebugMessage(1, "Unrecognized VariableHeader code: %c%c, length: %d bytes\n", c0, c1,
                      static_cast<int>(dataLength));
    }
    vheader.payload.assign(header.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                           header.begin() + static_cast<std::ptrdiff_t>(pos + len));
    logDebugMessage(1, "Read VariableHeader: %c%c, length: %d bytes\n", c0, c1,
                    static_cast<int>(dataLength));
    m_variableHeaderList.push_back(std::move(vheader));
    pos += len;
  }
}

// Example: with a length of 1000, offset 900 and count 200 give 100, and offset 1000 gives 0.
uint64_t FSEQFile::bytesHeldAt(uint64_t offset, uint64_t count) const {
  if (offset >= m_seqFileLength) return 0;
  return std::min(count, m_seqFileLength - offset);
}

bool FSEQFile::mayAppendFrame(uint32_t frame) {
  // The error state is checked before the header flag, so even a file whose header was written
  // refuses frames once it has failed.
  if (m_errorState) return false;
  if (m_headerWritten) return true;
  // The header is written over the start of the file later, and would hide these bytes.
  logErrorMessage(1, "Error writing FSEQ file (%s), frame %u appended before the header\n",
                  m_seqFilename.c_str(), static_cast<unsigned>(frame));
  setErrorState(nullptr);
  return false;
}

bool FSEQFile::frameSizeOf(uint64_t total, uint32_t& frameDataSize) {
  if (total <= std::numeric_limits<uint32_t>::max()) {
    frameDataSize = static_cast<uint32_t>(total);
    return true;
  }
  frameDataSize = 0;
  logErrorMessage(1, "Selected read ranges need %llu bytes a frame, more than a frame can hold\n",
                  static_cast<unsigned long long>(total));
  return false;
}

bool FSEQFile::stepTimeFits() {
  // Header byte 18 holds one byte and fillFixedHeader masks with 0xFF, so without this check 300
  // ms would be stored as 44.
  if (m_seqStepTime <= 255) return true;
  logErrorMessage(1, "Error writing FSEQ file (%s), step time of %u ms does not fit its field\n",
                  m_seqFilename.c_str(), static_cast<unsigned>(m_seqStepTime));
  setErrorState(nullptr);
  return false;
}

// header needs at least 19 bytes. The identifier is always 'P', and the channel-data offset and
// variableHeaderStart keep only their low 16 bits.
void FSEQFile::fillFixedHeader(std::vector<uint8_t>& header, uint32_t variableHeaderStart) const {
  header[0] = 'P';
  header[1] = 'S';
  header[2] = 'E';
  header[3] = 'Q';
  writeUInt16LE(&header[4], static_cast<uint32_t>(m_seqChanDataOffset));
  header[6] = static_cast<uint8_t>(m_seqMinorVersion);
  header[7] = static_cast<uint8_t>(m_seqMajorVersion);
  writeUInt16LE(&header[8], variableHeaderStart);
  writeUInt32LE(&header[10], m_seqChannelCount);
  writeUInt32LE(&header[14], m_seqNumPeriods);
  header[18] = static_cast<uint8_t>(m_seqStepTime & 0xFF);
}

void FSEQFile::checkHeaderEnd(uint64_t endPosition) const {
  // Example: an end position of 61 rounds to 64 and matches a data offset of 64. A mismatch is
  // only logged; the error state is left as it was.
  if (roundTo4(endPosition) == m_seqChanDataOffset) return;
  logErrorMessage(1,
                  "Final write position (%d, roundTo4 = %d) does not match channel data offset "
                  "(%d)! This means the header size failed to compute an accurate buffer size.\n",
                  static_cast<int>(endPosition), static_cast<int>(roundTo4(endPosition)),
                  static_cast<int>(m_seqChanDataOffset));
}

uint64_t FSEQFile::readBytes(void* buffer, uint64_t length) {
  // There is no memory-mode path: with no handle it returns 0.
  if (m_fileHandle == nullptr || length == 0) return 0;
  return std::fread(buffer, 1, length, m_fileHandle);
}

uint64_t FSEQFile::writeBytes(const void* buffer, uint64_t length) {
  // The buffer grows zero-filled up to the write's end, so a seek past the end leaves a zero gap:
  // with a size of 10, position 20 and a 4-byte write, the size becomes 24 and bytes 10-19 are
  // zero.
  if (m_memoryMode) {
    if (m_memPosition > std::numeric_limits<uint64_t>::max() - length) {
      setErrorState("write");
      return 0;
    }
    const uint64_t end = m_memPosition + length;
    try {
      if (end > m_memBuffer.size()) m_memBuffer.resize(end, 0);
    } catch (const std::exception&) {
      setErrorState("write");
      return 0;
    }
    if (length != 0) std::memcpy(m_memBuffer.data() + m_memPosition, buffer, length);
    m_memPosition = end;
    return length;
  }
  if (m_fileHandle == nullptr) {
    setErrorState("write");
    return 0;
  }
  // A zero-length write to a file returns 0 and is not an error.
  if (length == 0) return 0;
  const uint64_t written = std::fwrite(buffer, 1, length, m_fileHandle);
  if (written != length) setErrorState("write");
  return written;
}

// Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; it returns 0 on success and 1 on
// failure. In memory mode every seek succeeds, and origin 2 ignores offset. Offsets beyond off_t
// are refused rather than passed on as negative values.
int FSEQFile::seekTo(uint64_t offset, int origin) {
  if (m_memoryMode) {
    if (origin == 0) {
      m_memPosition = offset;
    } else if (origin == 1) {
      m_memPosition += offset;
    } else {
      m_memPosition = m_memBuffer.size();
    }
    return 0;
  }
  const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
  if (m_fileHandle == nullptr ||
      offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
      fseeko(m_fileHandle, static_cast<off_t>(offset), whence) != 0) {
    // A failed seek while reading is reported by the caller's own line.
    if (m_forWriting) setErrorState("seek");
    return 1;
  }
  return 0;
}

uint64_t FSEQFile::filePosition() {
  if (m_memoryMode) return m_memPosition;
  if (m_fileHandle == nullptr) return 0;
  const off_t pos = ftello(m_fileHandle);
  // A closed file and a failed ftello both give 0, the same as the start of the file.
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

// A no-op that takes nothing from its arguments.
void FSEQFile::readAhead(uint64_t, uint64_t) {}
