// Shared handler operations: file forwarders, the extended header data, and compression.
#include "V2Handler.h"

#include <memory>

#include "FSEQBytes.h"
#include "FSEQLog.h"
#include "V2FSEQFile.h"

// Takes the file's channel data offset once, as the file reports it now; a later change to that
// offset on the file is not seen by this handler.
V2Handler::V2Handler(V2FSEQFile* file)
    : m_file(file), m_seqChanDataOffset(file->getSeqChanDataOffset()) {}

V2Handler::~V2Handler() = default;

uint32_t V2Handler::planBlocks(int) { return 0; }

void V2Handler::preloadFrame(uint32_t) {}

bool V2Handler::copyFrameTo(uint32_t frame, uint8_t* dst, uint32_t maxChannels) {
  // getFrame hands over a frame object that this pointer deletes after the copy; a null frame
  // gives false without copying.
  const std::unique_ptr<FSEQFile::FrameData> data(getFrame(frame));
  return data != nullptr && data->copyChannels(dst, maxChannels);
}

uint64_t V2Handler::readBytes(void* buf, uint64_t len) { return m_file->readBytes(buf, len); }

uint64_t V2Handler::writeBytes(const void* buf, uint64_t len) {
  return m_file->writeBytes(buf, len);
}

int V2Handler::seekTo(uint64_t offset, int origin) { return m_file->seekTo(offset, origin); }

uint64_t V2Handler::filePosition() { return m_file->filePosition(); }

void V2Handler::finishWriting() {
  std::vector<VariableHeader>& headers = m_file->variableHeaderList();
  if (headers.empty()) return;
  // Only indices present in both the slot list and the header list are visited; a slot of 0 marks
  // a header with no extended slot, which is skipped.
  for (size_t i = 0; i < m_extendedDataSlots.size() && i < headers.size(); ++i) {
    if (m_extendedDataSlots[i] == 0) continue;
    // The payload's offset is the end of the file as written so far, where its bytes are about to
    // go.
    const uint64_t curEnd = filePosition();
    writeBytes(headers[i].payload.data(), headers[i].payload.size());
    const uint64_t after = filePosition();
    uint8_t offset[8];
    writeUInt64LE(offset, curEnd);
    // Goes back to the header's 8-byte slot and stores the payload offset there in little-endian
    // form.
    seekTo(m_extendedDataSlots[i], 0);
    writeBytes(offset, sizeof offset);
    // Returns to the end, so that the next payload is appended rather than written over this one.
    seekTo(after, 0);
  }
}

bool V2Handler::compressBuffer(ZSTD_CStream* stream, ZSTD_inBuffer* input, ZSTD_outBuffer* output) {
  for (;;) {
    const size_t inBefore = input->pos;
    const size_t outBefore = output->pos;
    const size_t r = ZSTD_compressStream(stream, output, input);
    if (ZSTD_isError(r)) {
      logErrorMessage(1, "ZSTD compression failed: %s\n", ZSTD_getErrorName(r));
      m_file->setErrorState(nullptr);
      return false;
    }
    if (input->pos >= input->size) return true;
    // A full output buffer with no progress is not a failure: it is written out below and the call
    // is retried.
    if (input->pos == inBefore && output->pos == outBefore && output->pos < output->size) {
      logErrorMessage(1, "ZSTD compression made no progress\n");
      m_file->setErrorState(nullptr);
      return false;
    }
    // Advances src past the consumed bytes so that pos is relative again. For example, size 1000
    // with 600 consumed gives src+600, size 400, pos 0.
    input->src = static_cast<const uint8_t*>(input->src) + input->pos;
    input->size -= input->pos;
    input->pos = 0;
    // Output still buffered when the input is used up stays in output for the caller's later
    // writes.
    if (output->pos != 0) {
      writeBytes(output->dst, output->pos);
      output->pos = 0;
    }
  }
}
