// Fuzz harness for the one outside input of the library: a sequence file. Opens the bytes as
// a file, walks frames in several orders and read-range choices, and copies through the
// sequential reader.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FSEQFile.h"
#include "FSEQReader.h"

namespace {

const uint32_t kMaxFrames = 40;
const uint32_t kWidth = 1 << 16;  // the copy buffer; wider frames are cut by copyChannels

void walk(FSEQFile& seq, std::vector<uint8_t>& buffer) {
  const uint32_t frames = std::min(seq.getSeqNumPeriods(), kMaxFrames);
  for (uint32_t f = 0; f < frames; ++f) {
    std::unique_ptr<FSEQFile::FrameData> frame(seq.getFrame(f));
    if (frame) frame->copyChannels(buffer.data(), kWidth);
  }
  for (uint32_t f : {seq.getSeqNumPeriods() - 1, 3u, 0u, seq.getSeqNumPeriods()}) {
    std::unique_ptr<FSEQFile::FrameData> frame(seq.getFrame(f));
    if (frame) frame->copyChannels(buffer.data(), kWidth);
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

  FSEQReader reader;
  if (!reader.openSequence(path.c_str())) {
    for (uint32_t i = 0; i < kMaxFrames && reader.readNextFrame(); ++i) {
    }
  }
  reader.closeSequence();
  std::remove(path.c_str());
  std::remove("FSEQ_LOG.txt");  // the log would grow without end
  return 0;
}
