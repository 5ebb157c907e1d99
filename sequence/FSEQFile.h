// The abstract sequence file, its factories, and the small types shared by the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// First channel (counted from 0) and number of channels.
using ChannelRange = std::pair<uint32_t, uint32_t>;

// Frame storage of version-2 files, the low 4 bits of header byte 20.
enum CompressionType : int { NoCompression = 0, ZstdCompression = 1, ZlibCompression = 2 };

// One variable header: a two-character code and its data.
class VariableHeader {
 public:
  VariableHeader() = default;

  char headerCode[2] = {0, 0};
  std::vector<uint8_t> payload;
  bool isExtended = false;  // the data lies outside the header, after the frames
};

class FSEQFile {
 public:
  // One frame handed out by getFrame; the caller deletes it.
  class FrameData {
   public:
    explicit FrameData(uint32_t frame) : m_frameNumber(frame) {}
    virtual ~FrameData() = default;
    FrameData(const FrameData&) = delete;
    FrameData& operator=(const FrameData&) = delete;

    // Copies the frame's channels into dst (maxChannels bytes indexed by channel).
    virtual bool copyChannels(uint8_t* dst, uint32_t maxChannels) const = 0;

    uint32_t m_frameNumber;
  };

  // A new V1FSEQFile or V2FSEQFile owned by the caller, or null after an ERROR line.
  static FSEQFile* openForReading(const std::string& filename);
  // A new file object for writing owned by the caller, or null.
  static FSEQFile* createForWriting(const std::string& filename, uint32_t version,
                                    CompressionType compressionType, int compressionLevel);

  virtual ~FSEQFile();
  FSEQFile(const FSEQFile&) = delete;
  FSEQFile& operator=(const FSEQFile&) = delete;

  virtual void selectReadRanges(std::vector<ChannelRange>& ranges, uint32_t startFrame);
  virtual FrameData* getFrame(uint32_t frame) = 0;
  virtual void setMinorVersion(uint8_t minor);
  virtual void copySettingsFrom(const FSEQFile& other);
  virtual void writeFileHeader() = 0;
  virtual void appendFrame(uint32_t frame, const uint8_t* data) = 0;
  virtual void finishWriting();
  virtual void logFileInformation(bool indent);
  virtual uint32_t highestChannel() const = 0;
  // The sequential reader's one road for a frame: its selected channels copied into dst
  // (maxChannels bytes indexed by channel), each byte where getFrame and the frame's
  // copyChannels put it. This default is just that: getFrame, copyChannels, delete. A version-2
  // file's handlers copy from where they hold the frame, with no frame object, and all or
  // nothing: false, dst untouched, when the frame cannot be had whole.
  virtual bool copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels);
  // The frame storage that the header names; NoCompression for a version-1 file.
  virtual int compressionType() const;

  uint32_t getSeqNumPeriods() const { return m_seqNumPeriods; }
  void setSeqNumPeriods(uint32_t n) { m_seqNumPeriods = n; }
  uint32_t getSeqChannelCount() const { return m_seqChannelCount; }
  void setSeqChannelCount(uint32_t n) { m_seqChannelCount = n; }
  uint32_t getSeqStepTime() const { return m_seqStepTime; }
  void setSeqStepTime(uint32_t t) { m_seqStepTime = t; }
  int getSeqMajorVersion() const { return m_seqMajorVersion; }
  int getSeqMinorVersion() const { return m_seqMinorVersion; }
  int isVersion2() const { return m_seqMajorVersion == 2 ? 1 : 0; }
  uint64_t getSeqUniqueId() const { return m_seqUniqueId; }
  void setSeqUniqueId(uint64_t id) { m_seqUniqueId = id; }
  uint64_t getSeqChanDataOffset() const { return m_seqChanDataOffset; }
  uint64_t getSeqFileLength() const { return m_seqFileLength; }
  const std::string& getSeqFilename() const { return m_seqFilename; }
  std::vector<VariableHeader>& variableHeaderList() { return m_variableHeaderList; }
  void appendVariableHeader(const VariableHeader& header) {
    m_variableHeaderList.push_back(header);
  }

  static bool isStringHeaderCode(char c0, char c1);
  static bool isOtherKnownHeaderCode(char c0, char c1);
  std::string mediaFileName() const;
  static std::string mediaFileNameOf(const std::string& filename);

  // Byte input and output, on the file or, in memory mode, on m_memBuffer.
  uint64_t readBytes(void* buffer, uint64_t length);
  uint64_t writeBytes(const void* buffer, uint64_t length);
  int seekTo(uint64_t offset, int origin);
  uint64_t filePosition();
  void readAhead(uint64_t offset, uint64_t length);

  // How many of count bytes from offset on the file holds (its length measured at opening):
  // frames are allocated only for bytes that the file can hold.
  uint64_t bytesHeldAt(uint64_t offset, uint64_t count) const;

  bool isFileOpen() const { return m_fileHandle != nullptr; }
  bool isMemoryMode() const { return m_memoryMode; }
  const std::vector<uint8_t>& memoryBuffer() const { return m_memBuffer; }

  // Sticky error state: set by the first failed write, seek, flush or close (which logs one
  // ERROR line) or by a header that its fields cannot hold; never cleared.
  bool hasError() const { return m_errorState; }
  // operation names what failed for the ERROR line; null when the caller logged it already.
  void setErrorState(const char* operation);
  // Closes the file now, so that a failed close is seen; the destructor does it otherwise.
  void closeFile();

 protected:
  explicit FSEQFile(const std::string& filename);  // for writing
  // For reading: eseq tells the 20-byte 'E' header, as openForReading found it from the
  // identifier.
  FSEQFile(const std::string& filename, FILE* file, const std::vector<uint8_t>& header, bool eseq);

  void readVariableHeaders(const std::vector<uint8_t>& header, uint32_t start);

  // Frames go after the header: false (logged, the error state set) before writeFileHeader
  // has written it, and false once the file is in its error state.
  bool mayAppendFrame(uint32_t frame);
  void markHeaderWritten() { m_headerWritten = true; }

  // The frame size of selected ranges that add up to total bytes: false (logged) when a frame
  // object cannot hold them (over 32 bits), the size then being 0.
  static bool frameSizeOf(uint64_t total, uint32_t& frameDataSize);

  // Header writing shared by the version classes.
  bool stepTimeFits();  // false (logged, error state set) for a step time above 255 ms
  // Bytes 0-18 of a new header: identifier, offsets, versions, counts and step time.
  void fillFixedHeader(std::vector<uint8_t>& header, uint32_t variableHeaderStart) const;
  // The consistency check of the header's end against the channel-data offset.
  void checkHeaderEnd(uint64_t endPosition) const;

  std::string m_seqFilename;
  uint64_t m_seqUniqueId = 0;
  uint32_t m_seqNumPeriods = 0;
  uint32_t m_seqChannelCount = 0;
  uint32_t m_seqStepTime = 50;
  int m_seqMajorVersion = 0;
  int m_seqMinorVersion = 0;
  std::vector<VariableHeader> m_variableHeaderList;
  uint64_t m_seqFileLength = 0;
  uint64_t m_seqChanDataOffset = 0;
  FILE* m_fileHandle = nullptr;
  std::vector<uint8_t> m_memBuffer;
  uint64_t m_memPosition = 0;

 private:
  bool m_memoryMode = false;
  bool m_forWriting = false;
  bool m_errorState = false;
  bool m_headerWritten = false;
};
