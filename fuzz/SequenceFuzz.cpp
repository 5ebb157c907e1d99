// Fuzz harness for the one outside input of the library: a sequence file. Opens the bytes as
// a file, walks frames in several orders and read-range choices (through getFrame and through
// the frame copy), and copies the frames that the sequential reader gives into a new file
// through the sequential writer, which must read back the same.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FSEQBytes.h"
#include "FSEQFile.h"
#include "FSEQReader.h"
#include "FSEQWriter.h"

namespace {

const uint32_t kMaxFrames = 40;
const uint32_t kWidth = 1 << 16;  // the copy buffer; wider frames are cut by copyChannels

// Each frame through getFrame and through the frame copy.
void take(FSEQFile& seq, uint32_t f, std::vector<uint8_t>& buffer) {
  std::unique_ptr<FSEQFile::FrameData> frame(seq.getFrame(f));
  if (frame) frame->copyChannels(buffer.data(), kWidth);
  seq.copyFrameTo(f, buffer.data(), kWidth);
}

void walk(FSEQFile& seq, std::vector<uint8_t>& buffer) {
  const uint32_t frames = std::min(seq.getSeqNumPeriods(), kMaxFrames);
  for (uint32_t f = 0; f < frames; ++f) take(seq, f, buffer);
  for (uint32_t f : {seq.getSeqNumPeriods() - 1, 3u, 0u, seq.getSeqNumPeriods()}) {
    take(seq, f, buffer);
  }
}

// Copies are kept small, so that the fuzzer spends its time on the reading: at most this
// many bytes of frames.
const uint64_t kMaxCopyBytes = 1u << 20;

void fail(const char* what) {
  std::fprintf(stderr, "\nsequence harness: %s\n", what);
  std::abort();
}

// The frames the reader gives, whole or not, written as a new file (compressed or not, as
// the input's length chooses) and read back: every frame must come back as it was written.
void copyThroughWriter(FSEQReader& reader, const std::string& copyPath, bool compress) {
  const uint64_t width = roundTo4(uint64_t{reader.m_channelCount});
  if (width > kMaxCopyBytes) return;
  const uint64_t fit = width == 0 ? kMaxFrames : kMaxCopyBytes / width;
  const uint32_t frames =
      static_cast<uint32_t>(std::min<uint64_t>({reader.m_frameCount, kMaxFrames, fit}));
  std::vector<uint8_t> written;
  {
    FSEQWriter writer;
    if (writer.createSequence(copyPath.c_str(), compress ? 1 : 0,
                              static_cast<int>(reader.m_stepTime),
                              static_cast<int>(reader.m_channelCount), static_cast<int>(frames))) {
      fail("the copy could not be created");
    }
    for (uint32_t f = 0; f < frames; ++f) {
      reader.readNextFrame();
      if (writer.writeNextFrame(reader.m_frameBuffer)) fail("a frame of the copy was refused");
      written.insert(written.end(), reader.m_frameBuffer, reader.m_frameBuffer + width);
    }
    writer.closeSequence();
    if (!writer.isComplete()) fail("the copy is not complete");
  }
  FSEQReader copy;
  if (copy.openSequence(copyPath.c_str())) fail("the copy does not open");
  if (copy.m_frameCount != frames || copy.m_channelCount != width || copy.m_isVersion2 != 1) {
    fail("the copy has other counts");
  }
  for (uint32_t f = 0; f < frames; ++f) {
    if (!copy.readNextFrame()) fail("a frame of the copy does not read");
    if (width > 0 && std::memcmp(copy.m_frameBuffer, written.data() + f * width, width) != 0) {
      fail("a frame of the copy differs");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = "fuzz-input-" + std::to_string(getpid()) + ".fseq";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::vector<uint8_t> buffer(kWidth);
  if (FSEQFile* raw = FSEQFile::openForReading(path)) {
    std::unique_ptr<FSEQFile> seq(raw);
    (void)seq->mediaFileName();
    walk(*seq, buffer);
    std::vector<ChannelRange> ranges = {{0, 16}, {0xFFFFFFF0u, 0x20}, {5, 0xFFFFFFFFu}};
    seq->selectReadRanges(ranges, seq->getSeqNumPeriods() / 2);
    walk(*seq, buffer);
  }

  const std::string copyPath = "fuzz-copy-" + std::to_string(getpid()) + ".fseq";
  FSEQReader reader;
  if (!reader.openSequence(path.c_str())) copyThroughWriter(reader, copyPath, (size & 1) != 0);
  reader.closeSequence();
  std::remove(copyPath.c_str());
  std::remove(path.c_str());
  std::remove("FSEQ_LOG.txt");  // the log would grow without end
  return 0;
}
