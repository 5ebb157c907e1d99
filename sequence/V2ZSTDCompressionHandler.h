// Version-2 frames in zstd-compressed blocks: each block one complete zstd frame.
#pragma once

#include <zstd.h>

#include "V2CompressedHandler.h"

class UncompressedFrameData;

class V2ZSTDCompressionHandler : public V2CompressedHandler {
 public:
  explicit V2ZSTDCompressionHandler(V2FSEQFile* file);
  ~V2ZSTDCompressionHandler() override;

  uint8_t compressionCode() override { return 1; }
  FSEQFile::FrameData* getFrame(uint32_t frame) override;
  void appendFrame(uint32_t frame, const uint8_t* data) override;
  std::string compressionName() override { return "Compressed ZSTD"; }
  void finishWriting() override;
  // The frame's selected channels copied straight from the decode window.
  bool copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) override;

  void readAhead(uint64_t offset, uint64_t length);

  // The level rule applied at each block start: level as the file asks for it, the block's
  // first frame and the linked library's version number.
  static int blockLevel(int level, uint32_t firstFrame, unsigned versionNumber);

  // Reading holds the decoded frames of one block in a window of at most this many bytes
  // (one frame when a frame is wider); frames that leave it are decoded again from the
  // block's start when asked for. A block whose frames all fit it is decoded straight into
  // it, with room for one zstd block (ZSTD_BLOCKSIZE_MAX) more; any other block through
  // zstd's streaming decoder, which keeps the history itself.
  static constexpr size_t kDecodeWindowBytes = size_t{16} << 20;
  // Reading decodes zstd frames whose history window is at most 2^this bytes (128 MiB), as
  // libzstd's own streaming decoder does by default (ZSTD_WINDOWLOG_LIMIT_DEFAULT): what any
  // writer makes at any level, long-distance matching included, unless it was told to use a
  // larger window. A block that names a larger one is refused with a line of its own.
  static constexpr int kWindowLogMax = 27;
  // Reading takes a block's compressed bytes from the file in pieces of at most this size.
  static constexpr size_t kReadChunkBytes = size_t{4} << 20;

  ZSTD_CStream* m_compressStream = nullptr;
  ZSTD_DStream* m_decompressStream = nullptr;
  ZSTD_outBuffer m_outBuffer = {nullptr, 0, 0};
  ZSTD_inBuffer m_inBuffer = {nullptr, 0, 0};

 private:
  // Frees the streams and the buffers: the one place that releases them.
  void release();
  bool endBlock();  // ends the open block and writes its bytes
  // Makes block the held one; mayGoDirect: it is decoded straight into the window when its
  // frames fit it.
  bool loadBlock(uint32_t block, uint32_t frame, bool mayGoDirect);
  // The held block's next compressed bytes, after those not consumed yet.
  bool readChunk(uint32_t frame);
  // Whether the held block's input holds count bytes not consumed yet, read on as needed.
  enum class Input { Held, Ended, Failed };
  Input holdInput(size_t count, uint32_t frame);
  uint64_t inputOffset() const;  // the file offset of the input's next byte
  // Decompresses frames up to index through zstd's streaming decoder, into the window as a
  // ring of frame slots.
  bool decodeUpTo(uint32_t index, uint32_t frame);
  // Decompresses frames up to index straight into the window, which holds the whole block.
  bool decodeDirect(uint32_t index, uint32_t frame);
  // One step of zstd's decoding, of step input bytes held: decoded at the window's end.
  size_t directStep(size_t step);
  bool rawContent();  // the next step is the content of a raw zstd block
  // The direct road stopped for want of input: the frames decoded so far stay.
  bool stopDirect(Input input, uint32_t frame);
  // The held block decoded again from its start on the streaming road, up to index: for what
  // the direct road does not take (a zstd frame of an older format, a zstd error), which that
  // road reads or reports as it always has.
  bool streamBlock(uint32_t index, uint32_t frame);
  // The held block's bytes end before frame: its line, and it fails from here on.
  bool blockEnded(uint32_t frame);
  void logDecodeError(size_t error, uint32_t frame);
  // Finds, loads and decodes the frame: false (logged) when its bytes cannot be had; begin
  // then points at the stored frame in the decode window (null for frames of no channels).
  bool decodedFrame(uint32_t frame, uint8_t*& begin);
  void forgetBlock() { m_curBlock = kNoBlock; }
  bool reserveOut(uint64_t size);
  FSEQFile::FrameData* failedFrame(uint32_t frame);

  size_t m_outCapacity = 0;       // bytes allocated behind m_outBuffer.dst
  size_t m_inCapacity = 0;        // bytes allocated behind m_inBuffer.src
  uint64_t m_blockNext = 0;       // file offset of the held block's next unread byte
  uint64_t m_blockEnd = 0;        // file offset where the held block's bytes end
  uint64_t m_zstdFrameStart = 0;  // file offset of the zstd frame being decoded in the block
  uint32_t m_windowFrames = 0;    // frames the decode window holds, as a ring of frame slots
  uint32_t m_windowFirst = 0;     // index in the block of the oldest frame still held
  bool m_blockFailed = false;     // the held block cannot be decoded past m_framesDone
  // The held block is decoded straight into the window (its frames fit it): m_outBuffer.pos
  // counts its bytes decoded, which may run past the frames asked for (m_framesDone) to the
  // end of a zstd block.
  bool m_direct = false;
  bool m_zstdFrameOpen = false;  // the direct road is inside a zstd frame of the block
  bool m_rawBlock = false;       // the direct road's last zstd block header named a raw block
  uint64_t m_zstdFrameEnd = 0;   // where the direct road's zstd frame ends in the window
  uint64_t m_zstdBlockMax = 0;   // the most that a zstd block of the frame yields
};
