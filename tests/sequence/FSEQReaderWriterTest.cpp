// The sequential reader and writer: copying any source frame by frame into a 2.2 file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "FSEQBytes.h"
#include "FSEQReader.h"
#include "FSEQWriter.h"
#include "Json.h"
#include "SeqTestUtil.h"
#include "Sha256.h"
#include "V2FSEQFile.h"
#include "WorkDir.h"

using seqtest::Bytes;

namespace {

// A version-1 file of the given frames.
void writeV1(const std::string& name, uint32_t channels, const std::vector<Bytes>& frames) {
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting(name, 1, NoCompression, 0));
  ASSERT_TRUE(seq);
  seq->setSeqChannelCount(channels);
  seq->setSeqNumPeriods(static_cast<uint32_t>(frames.size()));
  seq->writeFileHeader();
  for (uint32_t f = 0; f < frames.size(); ++f) seq->appendFrame(f, frames[f].data());
  seq->finishWriting();
}

std::vector<Bytes> noiseFrames(uint32_t channels, uint32_t count) {
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < count; ++f) frames.push_back(seqtest::noise(channels, f + 1));
  return frames;
}

// Copies a source the way the rewrite run does; false when anything failed.
bool copy(const std::string& source, const std::string& output) {
  FSEQReader reader;
  FSEQWriter writer;
  if (reader.openSequence(source.c_str())) return false;
  if (writer.createSequence(
          output.c_str(), reader.m_isVersion2, static_cast<int>(reader.m_stepTime),
          static_cast<int>(reader.m_channelCount), static_cast<int>(reader.m_frameCount))) {
    return false;
  }
  bool ok = true;
  for (uint32_t f = 0; f < reader.m_frameCount; ++f) {
    ok = reader.readNextFrame() && ok;
    ok = !writer.writeNextFrame(reader.m_frameBuffer) && ok;
  }
  reader.closeSequence();
  writer.closeSequence();
  return ok && writer.isComplete();
}

TEST(FSEQReader, OpensAnyVersionAndReadsInOrder) {
  const auto frames = noiseFrames(10, 3);
  writeV1("v1.fseq", 10, frames);
  FSEQReader r;
  ASSERT_FALSE(r.openSequence("v1.fseq"));
  EXPECT_EQ(r.m_isOpen, 1);
  EXPECT_EQ(r.m_isVersion2, 0);
  EXPECT_EQ(r.m_frameCount, 3u);
  EXPECT_EQ(r.m_framesLeft, 3u);
  EXPECT_EQ(r.m_channelCount, 10u);
  EXPECT_EQ(r.m_stepTime, 50u);
  EXPECT_EQ(r.m_channelRanges, (std::vector<ChannelRange>{{0, 10}}));
  for (uint32_t f = 0; f < 3; ++f) {
    ASSERT_TRUE(r.readNextFrame());
    EXPECT_EQ(Bytes(r.m_frameBuffer, r.m_frameBuffer + 10), frames[f]);
    EXPECT_EQ(Bytes(r.m_frameBuffer + 10, r.m_frameBuffer + 12), Bytes(2, 0));
  }
  EXPECT_FALSE(r.readNextFrame());
  EXPECT_EQ(r.m_nextFrame, 3u);
  EXPECT_EQ(r.m_framesLeft, 0u);

  ASSERT_FALSE(r.openSequence(testsupport::dataPath("samples/v2_zstd_25x512.fseq").c_str()));
  EXPECT_EQ(r.m_isVersion2, 1);
  EXPECT_EQ(r.m_frameCount, 25u);
  EXPECT_EQ(r.m_nextFrame, 0u);
  ASSERT_FALSE(r.openSequence(testsupport::dataPath("samples/v2_none_basic.fseq").c_str()));
  EXPECT_EQ(r.m_isVersion2, 1);
  EXPECT_EQ(r.m_stepTime, 40u);
}

TEST(FSEQReader, SourceWithoutFramesOpensAndHasNone) {
  for (uint32_t channels : {4u, 0u}) {
    writeV1("empty.fseq", channels, {});
    FSEQReader r;
    ASSERT_FALSE(r.openSequence("empty.fseq")) << channels;
    EXPECT_FALSE(r.readNextFrame());
    EXPECT_EQ(r.m_nextFrame, 0u);
  }
}

TEST(FSEQReader, RefusesFramesWithoutChannels) {
  // Version 2 also with a sparse range of no channels that starts past 0: the frames would be
  // as wide as the range's start, yet hold nothing of the file.
  seqtest::Bytes sparse = seqtest::fixedHeader(2, 0, 38, 0, 3, 50, 38);
  sparse[22] = 1;
  sparse[32] = 5;  // the range (5, 0) after the fixed header
  for (const seqtest::Bytes& header : {seqtest::fixedHeader(1, 0, 32, 0, 3, 50, 32),
                                       seqtest::fixedHeader(2, 0, 32, 0, 3, 50, 32), sparse}) {
    std::remove("FSEQ_LOG.txt");
    seqtest::writeBytesToFile("none.fseq", header);
    FSEQReader r;
    EXPECT_TRUE(r.openSequence("none.fseq")) << header.size();
    EXPECT_EQ(r.m_isOpen, 0);
    EXPECT_EQ(r.m_sequence, nullptr);
    EXPECT_TRUE(
        seqtest::logHas("ERROR - Error opening FSEQ file (none.fseq), 3 frames of no channels\n"));
  }
}

TEST(FSEQReader, FailuresAndClosedCallsAreHarmless) {
  FSEQReader r;
  EXPECT_FALSE(r.readNextFrame());
  r.closeSequence();
  EXPECT_TRUE(r.openSequence("missing.fseq"));
  EXPECT_EQ(r.m_isOpen, 0);
  EXPECT_FALSE(r.readNextFrame());
  r.closeSequence();
  r.closeSequence();

  writeV1("v1.fseq", 4, noiseFrames(4, 2));
  ASSERT_FALSE(r.openSequence("v1.fseq"));
  r.closeSequence();
  EXPECT_EQ(r.m_isOpen, 0);
  EXPECT_EQ(r.m_sequence, nullptr);
  EXPECT_EQ(r.m_frameBuffer, nullptr);
  EXPECT_EQ(r.m_frameCount, 2u);  // the counts keep their values
  EXPECT_FALSE(r.readNextFrame());
}

TEST(FSEQReader, TruncatedSourceReportsItsIncompleteFrames) {
  const auto frames = noiseFrames(8, 4);
  writeV1("v1.fseq", 8, frames);
  Bytes file = seqtest::readBytesOfFile("v1.fseq");
  file.resize(file.size() - 12);
  seqtest::writeBytesToFile("v1.fseq", file);
  FSEQReader r;
  ASSERT_FALSE(r.openSequence("v1.fseq"));
  EXPECT_TRUE(r.readNextFrame());
  EXPECT_TRUE(r.readNextFrame());
  EXPECT_FALSE(r.readNextFrame());                                    // 4 of its 8 bytes are there
  EXPECT_EQ(Bytes(r.m_frameBuffer, r.m_frameBuffer + 8), frames[1]);  // the buffer kept frame 1
  EXPECT_FALSE(r.readNextFrame());
  EXPECT_EQ(r.m_framesLeft, 0u);
}

TEST(FSEQReader, RefusesZlibSourcesAndFramesTooWideToHold) {
  Bytes z = seqtest::fixedHeader(2, 0, 40, 4, 1, 50, 40);
  z[20] = 0x02;
  z[21] = 1;
  seqtest::putU32(z, 36, 4);
  z.resize(44, 1);
  seqtest::writeBytesToFile("z.fseq", z);
  FSEQReader r;
  EXPECT_TRUE(r.openSequence("z.fseq"));
  EXPECT_EQ(r.m_isOpen, 0);
  EXPECT_TRUE(seqtest::logHas("ERROR - Error opening FSEQ file (z.fseq), zlib compressed frames"));

  Bytes wide = seqtest::fixedHeader(1, 0, 28, 0xFFFFFFFFu, 1, 50, 28);
  seqtest::writeBytesToFile("wide.fseq", wide);
  EXPECT_TRUE(r.openSequence("wide.fseq"));
  EXPECT_EQ(r.m_isOpen, 0);
  EXPECT_TRUE(
      seqtest::logHas("ERROR - Error opening FSEQ file (wide.fseq), frames of 4294967295 "
                      "channels are too wide\n"));
}

// --- the frame copy of every kind of source, and getFrame beside it ---

// Frames that compress, some bytes lit and the others dark.
Bytes litFrame(uint32_t channels, uint32_t f) {
  Bytes b = seqtest::noise(channels, f + 3);
  for (uint32_t c = 0; c < channels; ++c) {
    if ((c + f) % 4 != 0) b[c] = 0;
  }
  return b;
}

// A version-2 file of 512 channels x 1000 frames in zstd blocks (or of the given sparse
// ranges within 64 channels, when there are any), as the library writes it.
void writeV2(const std::string& name, CompressionType compression,
             const std::vector<ChannelRange>& sparse = {}) {
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting(name, 2, compression, 1));
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  const uint32_t channels = sparse.empty() ? 512 : 64;
  v2->setSeqChannelCount(channels);
  v2->setSeqNumPeriods(1000);
  v2->setSparseRanges(sparse);
  v2->writeFileHeader();
  for (uint32_t f = 0; f < 1000; ++f) v2->appendFrame(f, litFrame(channels, f).data());
  v2->finishWriting();
}

// The file offset and length of block i of a compressed file.
std::pair<size_t, size_t> blockOf(const Bytes& file, uint32_t i) {
  size_t offset = readUInt16LE(&file[4]);
  for (uint32_t k = 0; k < i; ++k) offset += readUInt32LE(&file[36 + 8 * k]);
  return {offset, readUInt32LE(&file[36 + 8 * i])};
}

// Block 2 of 8 (frames 152 to 293) no longer starts with the zstd magic number.
void damageMiddleBlockStart(const std::string& name) {
  writeV2(name, ZstdCompression);
  Bytes file = seqtest::readBytesOfFile(name);
  file[blockOf(file, 2).first] ^= 0x5A;
  seqtest::writeBytesToFile(name, file);
}

// The second half of block 2 is noise: the block fails from the frame that the noise reaches
// on (its frames make one zstd block, which decodes whole or not at all: the first).
void damageMiddleBlockEnd(const std::string& name) {
  writeV2(name, ZstdCompression);
  Bytes file = seqtest::readBytesOfFile(name);
  const auto [offset, length] = blockOf(file, 2);
  const Bytes noise = seqtest::noise(length - length / 2, 77);
  std::copy(noise.begin(), noise.end(), file.begin() + static_cast<long>(offset + length / 2));
  seqtest::writeBytesToFile(name, file);
}

// An uncompressed file that ends half-way into its frame 990.
void cutPlainShort(const std::string& name) {
  writeV2(name, NoCompression);
  Bytes file = seqtest::readBytesOfFile(name);
  file.resize(readUInt16LE(&file[4]) + 990 * 512 + 256);
  seqtest::writeBytesToFile(name, file);
}

// Sparse ranges (0, 4) and (10, 4) over stored frames of 6 bytes: every frame falls short.
void sparseRangesBeyondTheFrame(const std::string& name) {
  Bytes file = seqtest::fixedHeader(2, 0, 44, 6, 3, 50, 44);
  file[22] = 2;
  seqtest::putU24(file, 35, 4);
  seqtest::putU24(file, 38, 10);
  seqtest::putU24(file, 41, 4);
  for (uint32_t f = 0; f < 3; ++f) {
    const Bytes frame = seqtest::noise(6, f);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  seqtest::writeBytesToFile(name, file);
}

const std::vector<ChannelRange> kAllOf512 = {{0, 512}};

struct SourceCase {
  const char* name;
  const char* sample;                     // a sample file, whose description gives its frames, or
  void (*make)(const std::string& name);  // a file made here by writeV2 (but for the last case)
  std::vector<ChannelRange> stored;       // made here: the channels that a stored frame holds
  uint32_t failFrom, failTo;              // the frames that cannot be had, or
  bool failsPartWay;                      // the run of frames from some frame of them on
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

// A stored frame as the reader's buffer holds it: the bytes of its ranges, back to back.
Bytes storedPart(const Bytes& buffer, const std::vector<ChannelRange>& ranges) {
  Bytes out;
  for (const ChannelRange& r : ranges) {
    out.insert(out.end(), buffer.begin() + r.first, buffer.begin() + r.first + r.second);
  }
  return out;
}

// The hash of every stored frame of a source, and the channels that a stored frame holds.
std::vector<std::string> storedHashes(const SourceCase& c, std::vector<ChannelRange>& ranges) {
  std::vector<std::string> hashes;
  if (c.sample != nullptr) {
    const std::string sample = c.sample;
    const testsupport::Json want =
        testsupport::loadJson("samples/" + sample.substr(0, sample.rfind(".fseq")) + ".json");
    const testsupport::Json& sparse = want["sparse_ranges"];
    for (size_t i = 0; i < sparse.size(); ++i) {
      ranges.emplace_back(sparse[i][0].u64(), sparse[i][1].u64());
    }
    if (ranges.empty()) ranges.emplace_back(0, want["header"]["channel_count"].u64());
    for (size_t f = 0; f < want["frame_sha256"].size(); ++f) {
      hashes.push_back(want["frame_sha256"][f].str());
    }
    return hashes;
  }
  ranges = c.stored;
  const uint32_t channels = c.stored == kAllOf512 ? 512 : 64;  // the frames writeV2 writes
  for (uint32_t f = 0; f < 1000; ++f) {
    const Bytes stored = storedPart(litFrame(channels, f), ranges);
    hashes.push_back(testsupport::sha256Hex(stored.data(), stored.size()));
  }
  return hashes;
}

// A pass gives every frame that can be had as it is stored, fails the others, and leaves the
// buffer of a failed frame as the frame before left it.
void expectSourceFrames(const SourceCase& c, const seqtest::ReadPass& pass, const char* road) {
  std::vector<ChannelRange> ranges;
  const std::vector<std::string> hashes = storedHashes(c, ranges);
  ASSERT_TRUE(pass.opened) << road;
  ASSERT_FALSE(pass.copied.empty()) << road;
  const uint32_t frames = static_cast<uint32_t>(pass.copied.size());
  const uint32_t firstFailed = static_cast<uint32_t>(
      std::find(pass.copied.begin(), pass.copied.end(), false) - pass.copied.begin());
  if (c.failsPartWay) {
    EXPECT_GE(firstFailed, c.failFrom) << road;
    EXPECT_LT(firstFailed, c.failTo) << road;
  }
  const uint32_t failFrom = c.failsPartWay ? firstFailed : c.failFrom;
  for (uint32_t f = 0; f < frames; ++f) {
    const bool fails = f >= failFrom && f < c.failTo;
    ASSERT_EQ(pass.copied[f], !fails) << road << ", frame " << f;
    if (fails) {
      const Bytes before = f == 0 ? Bytes(pass.buffers[0].size(), 0) : pass.buffers[f - 1];
      EXPECT_EQ(pass.buffers[f], before) << road << ", frame " << f;
    } else {
      const Bytes stored = storedPart(pass.buffers[f], ranges);
      EXPECT_EQ(testsupport::sha256Hex(stored.data(), stored.size()), hashes.at(f))
          << road << ", frame " << f;
    }
  }
}

class ReaderFrames : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ReaderFrames, AreTheStoredFramesWithOnlyTheDamagedOnesFailed) {
  const SourceCase& c = GetParam();
  std::string path = "source.fseq";
  if (c.sample != nullptr) {
    path = testsupport::dataPath(std::string("samples/") + c.sample);
  } else {
    c.make(path);
  }
  const seqtest::ReadPass reader = seqtest::readerPass(path, 1000);
  const seqtest::ReadPass getFrames = seqtest::getFramePass(path, 1000);
  expectSourceFrames(c, reader, "reader");
  expectSourceFrames(c, getFrames, "getFrame");
  // Both report the same failures with the same lines: a damaged frame has an ERROR line but
  // for frames short of their own sparse ranges, which no part of the library reports.
  seqtest::expectSamePasses(reader, getFrames, c.name);
  const bool errors = std::any_of(reader.log.begin(), reader.log.end(),
                                  [](const std::string& e) { return e.rfind("ERROR - ", 0) == 0; });
  EXPECT_EQ(errors, c.failFrom < c.failTo && c.make != sparseRangesBeyondTheFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ReaderFrames,
    ::testing::Values(
        SourceCase{"Version1", "v1_sp15_100ch.fseq", nullptr, {}, 0, 0, false},
        SourceCase{"Version2Plain", "v2_none_basic.fseq", nullptr, {}, 0, 0, false},
        SourceCase{"Sparse", "v2_sparse_none.fseq", nullptr, {}, 0, 0, false},
        SourceCase{"ESeq", "eseq_first_channel_101.fseq", nullptr, {}, 0, 0, false},
        SourceCase{"Zstd", "v2_zstd_custom_37ch.fseq", nullptr, {}, 0, 0, false},
        SourceCase{"ZstdExtended", "v2_extended_zstd.fseq", nullptr, {}, 0, 0, false},
        SourceCase{"ZstdSparse",
                   nullptr,
                   [](const std::string& n) {
                     writeV2(n, ZstdCompression, {{40, 8}, {0, 2}});
                   },
                   {{40, 8}, {0, 2}},
                   0,
                   0,
                   false},
        SourceCase{"PlainSparse",
                   nullptr,
                   [](const std::string& n) {
                     writeV2(n, NoCompression, {{3, 20}, {50, 9}});
                   },
                   {{3, 20}, {50, 9}},
                   0,
                   0,
                   false},
        SourceCase{"ZstdMiddleBlockWithoutItsStart", nullptr, damageMiddleBlockStart, kAllOf512,
                   152, 294, false},
        SourceCase{"ZstdMiddleBlockEndingInNoise", nullptr, damageMiddleBlockEnd, kAllOf512, 152,
                   294, true},
        SourceCase{"PlainCutShort", nullptr, cutPlainShort, kAllOf512, 990, 1000, false},
        SourceCase{
            "SparseRangesBeyondTheFrame", nullptr, sparseRangesBeyondTheFrame, {}, 0, 3, false}),
    seqtest::CaseName());

TEST(FSEQReader, ADamagedMiddleBlockFailsItsFramesAndTheNextBlocksRead) {
  damageMiddleBlockStart("d.fseq");
  FSEQReader r;
  ASSERT_FALSE(r.openSequence("d.fseq"));
  for (uint32_t f = 0; f < 1000; ++f) {
    const bool inDamagedBlock = f >= 152 && f < 294;
    ASSERT_EQ(r.readNextFrame(), !inDamagedBlock) << f;
    EXPECT_EQ(Bytes(r.m_frameBuffer, r.m_frameBuffer + 512),
              litFrame(512, inDamagedBlock ? 151 : f))
        << f;
  }
  EXPECT_TRUE(seqtest::logHas("ERROR - ZSTD decompression of block 2 failed at frame 152: "));
}

TEST(FSEQReader, AFrameShortOfItsSparseRangesLeavesTheBufferUntouched) {
  // The first range fits the stored frame, the second does not: nothing of the frame is
  // copied, not even the first range.
  sparseRangesBeyondTheFrame("s.fseq");
  FSEQReader r;
  ASSERT_FALSE(r.openSequence("s.fseq"));
  ASSERT_EQ(r.m_channelCount, 14u);
  std::fill(r.m_frameBuffer, r.m_frameBuffer + 16, 0xAB);
  EXPECT_FALSE(r.readNextFrame());
  EXPECT_EQ(Bytes(r.m_frameBuffer, r.m_frameBuffer + 16), Bytes(16, 0xAB));
  EXPECT_EQ(r.m_nextFrame, 1u);
}

TEST(FSEQWriter, WritesA22FileWithTheProducerHeader) {
  FSEQWriter w;
  ASSERT_FALSE(w.createSequence("out.fseq", 0, 25, 10, 2));
  const Bytes a = seqtest::noise(12, 1), b = seqtest::noise(12, 2);
  EXPECT_FALSE(w.writeNextFrame(a.data()));
  EXPECT_FALSE(w.writeNextFrame(b.data()));
  EXPECT_TRUE(w.writeNextFrame(a.data()));  // one too many
  EXPECT_EQ(w.m_framesWritten, 2u);
  w.closeSequence();
  EXPECT_TRUE(w.isComplete());
  w.closeSequence();

  const Bytes file = seqtest::readBytesOfFile("out.fseq");
  EXPECT_EQ(file[20] & 0x0F, 0);
  EXPECT_EQ(readUInt32LE(&file[10]), 12u);  // 10 channels rounded up
  EXPECT_EQ(file[18], 25);
  auto seq = seqtest::open("out.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->getSeqMajorVersion(), 2);
  EXPECT_EQ(seq->getSeqMinorVersion(), 2);
  EXPECT_EQ(seq->getSeqNumPeriods(), 2u);
  ASSERT_EQ(seq->variableHeaderList().size(), 1u);
  const VariableHeader& vh = seq->variableHeaderList()[0];
  EXPECT_EQ(std::string(vh.headerCode, 2), "sp");
  const char producer[] = "Ambrel Dimming";
  EXPECT_EQ(vh.payload, Bytes(producer, producer + 15));
  EXPECT_EQ(file.size(), seq->getSeqChanDataOffset() + 24);
  EXPECT_EQ(seqtest::frameBytes(*seq, 1, 12), b);
}

TEST(FSEQWriter, AnyNonZeroFlagCompresses) {
  FSEQWriter w;
  ASSERT_FALSE(w.createSequence("out.fseq", 7, 50, 4, 12));
  for (uint32_t f = 0; f < 12; ++f) EXPECT_FALSE(w.writeNextFrame(seqtest::noise(4, f).data()));
  w.closeSequence();
  auto seq = seqtest::open("out.fseq");
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->m_compressionType, ZstdCompression);
  EXPECT_EQ(v2->m_frameOffsets.size(), 3u);  // blocks at 0 and 10, and the end entry
  EXPECT_EQ(seqtest::frameBytes(*seq, 11, 4), seqtest::noise(4, 11));
}

TEST(FSEQWriter, RefusalsAndClosedCalls) {
  FSEQWriter w;
  EXPECT_TRUE(w.writeNextFrame(nullptr));
  w.closeSequence();
  EXPECT_TRUE(w.createSequence("no/such/folder/out.fseq", 1, 50, 4, 1));
  EXPECT_EQ(w.m_isOpen, 0);
  EXPECT_EQ(w.m_channelCount, 4);  // the values stay stored
  EXPECT_EQ(w.m_frameCount, 1u);
  w.closeSequence();
  EXPECT_TRUE(w.createSequence("neg.fseq", 0, 50, -4, 1));
  EXPECT_TRUE(w.createSequence("big.fseq", 0, 50, 2147483646, 1));
  EXPECT_TRUE(w.createSequence("slow.fseq", 0, 300, 4, 1));  // step time beyond its field
  EXPECT_EQ(w.m_isOpen, 0);
}

TEST(FSEQWriter, MemoryNameIsAFileThatCouldNotBeCreated) {
  FSEQWriter w;
  EXPECT_TRUE(w.createSequence("no/such/folder/out.fseq", 1, 50, 4, 2));
  const std::string uncreatable = seqtest::logText();
  seqtest::clearLog();
  EXPECT_TRUE(w.createSequence("-memory-", 1, 50, 4, 2));
  EXPECT_EQ(w.m_isOpen, 0);
  EXPECT_EQ(w.m_sequence, nullptr);
  EXPECT_TRUE(w.writeNextFrame(seqtest::noise(4, 1).data()));
  w.closeSequence();
  EXPECT_FALSE(w.isComplete());
  EXPECT_EQ(seqtest::logText(), uncreatable);  // nothing but the handler's DEBUG line
  EXPECT_FALSE(seqtest::logHas("ERROR"));
  EXPECT_FALSE(std::filesystem::exists("-memory-"));
}

TEST(FSEQWriter, ReportsAFileClosedEarly) {
  FSEQWriter w;
  ASSERT_FALSE(w.createSequence("out.fseq", 1, 50, 4, 3));
  EXPECT_FALSE(w.writeNextFrame(seqtest::noise(4, 1).data()));
  w.closeSequence();
  EXPECT_FALSE(w.isComplete());
  EXPECT_TRUE(seqtest::logHas("ERROR - FSEQ file (out.fseq) closed after 1 of its 3 frames\n"));
  auto seq = seqtest::open("out.fseq");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->getSeqNumPeriods(), 3u);  // the declared count stays
}

TEST(FSEQWriter, ReportsAWriteFailure) {
  for (int compress : {0, 1}) {
    FSEQWriter w;
    ASSERT_FALSE(w.createSequence("/dev/full", compress, 50, 4000, 300));
    bool refused = false;
    for (uint32_t f = 0; f < 300; ++f) {
      refused = w.writeNextFrame(seqtest::noise(4000, f).data()) || refused;
    }
    w.closeSequence();
    EXPECT_FALSE(w.isComplete()) << compress;
    EXPECT_TRUE(refused) << compress;  // frames are refused once the file is in error
    EXPECT_TRUE(seqtest::logHas("ERROR - Error writing FSEQ file (/dev/full)")) << compress;
  }
}

// --- copies of every kind of source ---

struct CopyCase {
  const char* name;
  const char* sample;
  int compressed;  // the output's compression
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopySource : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopySource, EqualsTheSourceFrameForFrame) {
  const std::string source = testsupport::dataPath(std::string("samples/") + GetParam().sample);
  ASSERT_TRUE(copy(source, "out.fseq")) << seqtest::logText();
  auto src = seqtest::open(source);
  auto out = seqtest::open("out.fseq");
  ASSERT_TRUE(src && out);
  auto* v2 = dynamic_cast<V2FSEQFile*>(out.get());
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->m_compressionType, GetParam().compressed);
  EXPECT_EQ(out->getSeqMinorVersion(), 2);
  const uint32_t width = src->highestChannel();
  EXPECT_EQ(out->getSeqChannelCount(),
            static_cast<uint32_t>(roundTo4(static_cast<int32_t>(width))));
  EXPECT_EQ(out->getSeqNumPeriods(), src->getSeqNumPeriods());
  EXPECT_EQ(out->getSeqStepTime(), src->getSeqStepTime());
  const uint32_t outWidth = out->getSeqChannelCount();
  for (uint32_t f = 0; f < src->getSeqNumPeriods(); ++f) {
    Bytes expected = seqtest::frameBytes(*src, f, width);
    expected.resize(outWidth, 0);  // the added channels are dark
    EXPECT_EQ(seqtest::frameBytes(*out, f, outWidth), expected) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, CopySource,
                         ::testing::Values(CopyCase{"Version1", "v1_sp15_100ch.fseq", 0},
                                           CopyCase{"Version2Plain", "v2_none_basic.fseq", 1},
                                           CopyCase{"Version2Zstd", "v2_zstd_custom_37ch.fseq", 1},
                                           CopyCase{"Sparse", "v2_sparse_none.fseq", 1},
                                           CopyCase{"ESeq", "eseq_first_channel_101.fseq", 1},
                                           CopyCase{"Extended", "v2_extended_zstd.fseq", 1}),
                         seqtest::CaseName());

}  // namespace
