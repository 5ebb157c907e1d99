// zstd blocks: the block layout when writing, lazy block decoding when reading, damage.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_estimateDCtxSize: a decoder that holds no buffers
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "FSEQBytes.h"
#include "FSEQReader.h"
#include "SeqTestUtil.h"
#include "V2FSEQFile.h"
#include "V2ZSTDCompressionHandler.h"
#include "WorkDir.h"

using seqtest::Bytes;

namespace {

struct Written {
  std::vector<Bytes> frames;
  Bytes file;
  std::vector<std::pair<uint32_t, uint32_t>> index;  // used entries: first frame, length
  uint64_t chanDataOffset = 0;
};

// Frames whose content compresses somewhat but not to nothing.
Bytes showFrame(uint32_t channels, uint32_t f) {
  Bytes b = seqtest::noise(channels, f);
  for (uint32_t c = 0; c < channels; ++c) {
    if ((c + f) % 3 != 0) b[c] = 0;
  }
  return b;
}

// Writes a compressed file; tweak may change the handler after the header was planned.
Written writeZstd(uint32_t channels, uint32_t frames, int level = 1, int minor = 0,
                  void (*tweak)(V2ZSTDCompressionHandler*) = nullptr,
                  Bytes (*make)(uint32_t, uint32_t) = showFrame) {
  Written w;
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("z.fseq", 2, ZstdCompression, level));
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  EXPECT_NE(v2, nullptr);
  v2->setMinorVersion(static_cast<uint8_t>(minor));
  v2->setSeqChannelCount(channels);
  v2->setSeqNumPeriods(frames);
  v2->writeFileHeader();
  auto* h = dynamic_cast<V2ZSTDCompressionHandler*>(v2->m_frameHandler.get());
  if (tweak != nullptr) tweak(h);
  for (uint32_t f = 0; f < frames; ++f) {
    w.frames.push_back(make(channels, f));
    v2->appendFrame(f, w.frames.back().data());
  }
  v2->finishWriting();
  EXPECT_FALSE(v2->hasError());
  w.chanDataOffset = v2->getSeqChanDataOffset();
  seq.reset();
  w.file = seqtest::readBytesOfFile("z.fseq");
  const uint32_t slots = (w.file[20] >> 4) * 256u + w.file[21];
  for (uint32_t i = 0; i < slots; ++i) {
    const uint32_t len = readUInt32LE(&w.file[36 + 8 * i]);
    if (len != 0) w.index.emplace_back(readUInt32LE(&w.file[32 + 8 * i]), len);
  }
  return w;
}

// Every used index entry must be exactly one complete zstd frame holding its frames.
void expectIndependentBlocks(const Written& w, uint32_t channels) {
  uint64_t offset = w.chanDataOffset;
  for (size_t i = 0; i < w.index.size(); ++i) {
    const uint8_t* block = w.file.data() + offset;
    const size_t length = w.index[i].second;
    EXPECT_EQ(ZSTD_findFrameCompressedSize(block, length), length) << "block " << i;
    const uint32_t first = w.index[i].first;
    const uint32_t end =
        i + 1 < w.index.size() ? w.index[i + 1].first : static_cast<uint32_t>(w.frames.size());
    Bytes raw((end - first) * size_t{channels} + 1);
    const size_t got = ZSTD_decompress(raw.data(), raw.size(), block, length);
    ASSERT_FALSE(ZSTD_isError(got)) << ZSTD_getErrorName(got);
    ASSERT_EQ(got, (end - first) * size_t{channels}) << "block " << i;
    for (uint32_t f = first; f < end; ++f) {
      EXPECT_EQ(
          Bytes(raw.begin() + (f - first) * channels, raw.begin() + (f - first + 1) * channels),
          w.frames[f])
          << "frame " << f;
    }
    offset += length;
  }
}

void expectReadsBack(const Written& w, uint32_t channels) {
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  for (uint32_t f = 0; f < w.frames.size(); ++f) {
    bool ok = false;
    EXPECT_EQ(seqtest::frameBytes(*seq, f, channels, &ok), w.frames[f]) << f;
    EXPECT_TRUE(ok) << f;
  }
}

TEST(ZstdWrite, FirstBlockHoldsTenFramesAndTheRestGoesInTheLast) {
  const Written w = writeZstd(512, 25);
  ASSERT_EQ(w.index.size(), 2u);
  EXPECT_EQ(w.index[0].first, 0u);
  EXPECT_EQ(w.index[1].first, 10u);
  EXPECT_EQ(w.file[21], 4);  // the plan's 4 slots
  EXPECT_TRUE(seqtest::logHas("DEBUG -   Finalized last block of data.  Frames in block: 15.\n"));
  expectIndependentBlocks(w, 512);
  expectReadsBack(w, 512);
}

TEST(ZstdWrite, FewerThanTenFramesMakeOneBlock) {
  const Written w = writeZstd(1000, 5);
  ASSERT_EQ(w.index.size(), 1u);
  EXPECT_EQ(w.file[21], 3);
  EXPECT_TRUE(seqtest::logHas("Finalized last block of data.  Frames in block: 5.\n"));
  expectIndependentBlocks(w, 1000);
  expectReadsBack(w, 1000);
}

TEST(ZstdWrite, ExactlyTenFramesEndTheBlockInAppendFrame) {
  const Written w = writeZstd(512, 10);
  ASSERT_EQ(w.index.size(), 1u);
  EXPECT_FALSE(seqtest::logHas("Finalized last block"));
  expectIndependentBlocks(w, 512);
  expectReadsBack(w, 512);
}

TEST(ZstdWrite, PlannedBlocksFollowTheFirst) {
  // 512 x 1000: 10 slots, 142 frames a block after the first 10.
  const Written w = writeZstd(512, 1000, 3, 2);
  ASSERT_EQ(w.index.size(), 8u);
  for (size_t i = 1; i < w.index.size(); ++i) EXPECT_EQ(w.index[i].first, 10 + 142 * (i - 1));
  expectIndependentBlocks(w, 512);
}

TEST(ZstdWrite, FullIndexLetsTheLastBlockAbsorbTheRest) {
  const Written w = writeZstd(4, 40, 1, 0, [](V2ZSTDCompressionHandler* h) {
    h->m_framesInBlock = 10;
    h->m_numBlocks = 2;  // both slots are taken once the second block begins
  });
  ASSERT_EQ(w.index.size(), 2u);
  EXPECT_EQ(w.index[1].first, 10u);
  EXPECT_TRUE(seqtest::logHas("Frames in block: 30.\n"));
  expectIndependentBlocks(w, 4);
  expectReadsBack(w, 4);
}

TEST(ZstdWrite, FrameLargerThanTheOutputBufferIsCompressedWhole) {
  const Written w = writeZstd(3 * 1048576, 2, 1, 0, nullptr, [](uint32_t channels, uint32_t f) {
    return seqtest::noise(channels, f + 100);  // incompressible
  });
  ASSERT_EQ(w.index.size(), 1u);
  expectIndependentBlocks(w, 3 * 1048576);
  expectReadsBack(w, 3 * 1048576);
}

TEST(ZstdWrite, TinyIncompressibleFilesReadBack) {
  for (uint32_t channels : {1u, 4u, 7u}) {
    const Written w = writeZstd(channels, 10, 1, 0, nullptr,
                                [](uint32_t c, uint32_t f) { return seqtest::noise(c, f + 7); });
    expectIndependentBlocks(w, channels);
    expectReadsBack(w, channels);
  }
}

TEST(ZstdWrite, SparseRangesArePackedIntoTheBlocks) {
  std::unique_ptr<FSEQFile> seq(FSEQFile::createForWriting("z.fseq", 2, ZstdCompression, 1));
  auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get());
  v2->setSeqChannelCount(64);
  v2->setSeqNumPeriods(12);
  v2->setSparseRanges({{40, 8}, {0, 2}});
  v2->writeFileHeader();
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < 12; ++f) {
    frames.push_back(seqtest::noise(64, f));
    v2->appendFrame(f, frames.back().data());
  }
  v2->finishWriting();
  seq.reset();
  auto r = seqtest::open("z.fseq");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getSeqChannelCount(), 10u);
  for (uint32_t f : {11u, 0u, 5u}) {
    const Bytes got = seqtest::frameBytes(*r, f, 64);
    EXPECT_EQ(Bytes(got.begin() + 40, got.begin() + 48),
              Bytes(frames[f].begin() + 40, frames[f].begin() + 48));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 2), Bytes(frames[f].begin(), frames[f].begin() + 2));
    EXPECT_EQ(got[20], 0);
  }
}

TEST(ZstdLevel, RuleAtEachBlockStart) {
  struct Case {
    int level;
    uint32_t firstFrame;
    unsigned version;
    int expected;
  };
  const Case cases[] = {{-99, 10, 10504, 2},   {30, 10, 10504, 2},  {-26, 10, 10504, 2},
                        {-25, 10, 10504, -25}, {25, 10, 10504, 25}, {0, 10, 10504, 0},
                        {7, 0, 10504, -10},    {-5, 0, 10305, 0},   {-5, 10, 10305, 0},
                        {4, 0, 10305, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(V2ZSTDCompressionHandler::blockLevel(c.level, c.firstFrame, c.version), c.expected)
        << c.level << " " << c.firstFrame << " " << c.version;
  }
}

TEST(ZstdLevel, FirstBlockIsCompressedAtMinusTenAndLaterOnesAtTheFileLevel) {
  const Written w = writeZstd(512, 25, 5);
  ASSERT_EQ(w.index.size(), 2u);
  // Compress the same frames independently, frame by frame, at the expected levels.
  auto compress = [&](uint32_t first, uint32_t end, int level) {
    ZSTD_CStream* cs = ZSTD_createCStream();
    ZSTD_initCStream(cs, level);
    Bytes out(1 << 20);
    ZSTD_outBuffer ob = {out.data(), out.size(), 0};
    for (uint32_t f = first; f < end; ++f) {
      ZSTD_inBuffer ib = {w.frames[f].data(), w.frames[f].size(), 0};
      ZSTD_compressStream(cs, &ob, &ib);
    }
    while (ZSTD_endStream(cs, &ob) != 0) {
    }
    ZSTD_freeCStream(cs);
    out.resize(ob.pos);
    return out;
  };
  const uint64_t b0 = w.chanDataOffset, b1 = b0 + w.index[0].second;
  EXPECT_EQ(Bytes(w.file.begin() + static_cast<long>(b0), w.file.begin() + static_cast<long>(b1)),
            compress(0, 10, -10));
  EXPECT_EQ(Bytes(w.file.begin() + static_cast<long>(b1),
                  w.file.begin() + static_cast<long>(b1 + w.index[1].second)),
            compress(10, 25, 5));
}

// --- reading ---

V2ZSTDCompressionHandler* zstdOf(FSEQFile& seq) {
  auto* v2 = dynamic_cast<V2FSEQFile*>(&seq);
  return v2 == nullptr ? nullptr
                       : dynamic_cast<V2ZSTDCompressionHandler*>(v2->m_frameHandler.get());
}

TEST(ZstdRead, SequentialPassLoadsEachBlockOnceAndDecodesEachFrameOnce) {
  const Written w = writeZstd(512, 1000);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  auto* h = zstdOf(*seq);
  ASSERT_NE(h, nullptr);
  uint32_t loads = 0;
  uint32_t lastBlock = V2CompressedHandler::kNoBlock;
  for (uint32_t f = 0; f < 1000; ++f) {
    const uint32_t before = h->m_framesDone;
    ASSERT_EQ(seqtest::frameBytes(*seq, f, 512), w.frames[f]) << f;
    if (h->m_curBlock != lastBlock) {
      ++loads;
      lastBlock = h->m_curBlock;
      EXPECT_EQ(h->m_framesDone, 1u);
    } else {
      EXPECT_EQ(h->m_framesDone, before + 1) << f;
    }
  }
  EXPECT_EQ(loads, w.index.size());
  // 142 frames of 512 channels a block fit the window and are decoded straight into it: zstd
  // holds none of the bytes it decodes (no input buffer either).
  EXPECT_EQ(ZSTD_sizeof_DStream(h->m_decompressStream), ZSTD_estimateDCtxSize());
}

TEST(ZstdRead, EarlierFrameOfTheHeldBlockNeedsNoDecoding) {
  const Written w = writeZstd(512, 25);
  auto seq = seqtest::open("z.fseq");
  auto* h = zstdOf(*seq);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(seqtest::frameBytes(*seq, 5, 512), w.frames[5]);
  EXPECT_EQ(h->m_framesDone, 6u);
  EXPECT_EQ(seqtest::frameBytes(*seq, 3, 512), w.frames[3]);
  EXPECT_EQ(h->m_curBlock, 0u);
  EXPECT_EQ(h->m_framesDone, 6u);  // nothing decompressed again

  EXPECT_EQ(seqtest::frameBytes(*seq, 15, 512), w.frames[15]);
  EXPECT_EQ(h->m_curBlock, 1u);
  EXPECT_EQ(seqtest::frameBytes(*seq, 3, 512), w.frames[3]);
  EXPECT_EQ(h->m_curBlock, 0u);
  EXPECT_EQ(h->m_framesDone, 4u);  // block 0 reloaded and decoded up to frame 3
}

TEST(ZstdRead, ReadRangesArePackedFromTheDecodedFrame) {
  const Written w = writeZstd(16, 12);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  std::vector<ChannelRange> ranges = {{0, 4}, {10, 2}, {16, 3}};
  seq->selectReadRanges(ranges, 0);
  const Bytes got = seqtest::frameBytes(*seq, 11, 16);
  const Bytes& f = w.frames[11];
  EXPECT_EQ(got, (Bytes{f[0], f[1], f[2], f[3], 0, 0, 0, 0, 0, 0, f[10], f[11], 0, 0, 0, 0}));
}

TEST(ZstdRead, TruncatedLastBlockGivesIncompleteFrames) {
  Written w = writeZstd(512, 25);
  Bytes cut = w.file;
  cut.resize(cut.size() - w.index[1].second / 2);
  seqtest::writeBytesToFile("z.fseq", cut);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*seq, 9, 512, &ok), w.frames[9]);
  EXPECT_TRUE(ok);
  uint32_t good = 0, bad = 0;
  for (uint32_t f = 10; f < 25; ++f) {
    const Bytes got = seqtest::frameBytes(*seq, f, 512, &ok);
    if (ok) {
      EXPECT_EQ(got, w.frames[f]) << f;  // a frame that comes back whole is right
      EXPECT_EQ(bad, 0u) << "a whole frame after a failed one: " << f;
      ++good;
    } else {
      ++bad;
    }
  }
  EXPECT_GT(bad, 0u);
  EXPECT_TRUE(seqtest::logHas("ERROR - Block 1 ends before frame ")) << seqtest::logText();
}

TEST(ZstdRead, CorruptBlockIsReportedNotDecodedAsData) {
  Written w = writeZstd(512, 25);
  Bytes bad = w.file;
  bad[w.chanDataOffset] ^= 0x5A;  // block 0 no longer starts with the zstd magic number
  seqtest::writeBytesToFile("z.fseq", bad);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  for (uint32_t f = 0; f < 10; ++f) {
    bool ok = true;
    seqtest::frameBytes(*seq, f, 512, &ok);
    EXPECT_FALSE(ok) << f;
  }
  EXPECT_TRUE(seqtest::logHas("ERROR - ZSTD decompression of block 0 failed at frame 0: "))
      << seqtest::logText();
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*seq, 20, 512, &ok), w.frames[20]);  // block 1 is intact
  EXPECT_TRUE(ok);
}

TEST(ZstdRead, AWindowBeyondTheLimitIsReportedFromTheZstdFrameThatNamesIt) {
  // One block of two zstd frames: frames 0-3 in one of a 128 KiB window, frames 4-7 in one
  // that names 512 MiB. Behind the block, extended data of a third zstd frame.
  Bytes block = seqtest::runFrame({{64, 9}});
  const Bytes second = seqtest::runFrame({{64, 4}}, 29);
  block.insert(block.end(), second.begin(), second.end());
  seqtest::writeBytesToFile(
      "w.fseq", seqtest::zstdSequence(16, 8, {{0, block}}, seqtest::runFrame({{16, 1}}, 30)));
  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("w.fseq"));
  for (uint32_t f = 0; f < 4; ++f) {
    ASSERT_TRUE(reader.readNextFrame()) << f;
    EXPECT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + 16), Bytes(16, 9));
  }
  for (uint32_t f = 4; f < 8; ++f) EXPECT_FALSE(reader.readNextFrame()) << f;
  EXPECT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + 16), Bytes(16, 9));
  // The block starts at the channel-data offset, 60: after the index entry and the record.
  const std::vector<std::string> log = seqtest::logEntries();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "ERROR - ZSTD block at offset 60 needs a window of 536870912 bytes; the "
                       "limit is 134217728\n"),
            1)
      << seqtest::logText();
}

// A skippable zstd frame of the given content bytes.
Bytes skippableFrame(uint32_t length) {
  Bytes out = {0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0};
  seqtest::putU32(out, 4, length);
  out.resize(8 + length, 0xEE);
  return out;
}

// The bytes that runs of (length, byte) make, back to back.
Bytes runBytes(const std::vector<std::pair<uint32_t, uint8_t>>& runs) {
  Bytes out;
  for (const auto& [length, byte] : runs) out.insert(out.end(), length, byte);
  return out;
}

TEST(ZstdRead, ZstdFramesOfABlockJoinInsideAFrame) {
  // Six frames of 16 channels in one block of three zstd frames, a skippable one between the
  // others; frame 2 begins in the first and ends in the third.
  const std::vector<std::pair<uint32_t, uint8_t>> a = {{24, 1}, {16, 2}}, b = {{40, 3}, {16, 4}};
  Bytes block = seqtest::runFrame(a);
  const Bytes skip = skippableFrame(5), second = seqtest::runFrame(b);
  block.insert(block.end(), skip.begin(), skip.end());
  block.insert(block.end(), second.begin(), second.end());
  seqtest::writeBytesToFile("j.fseq", seqtest::zstdSequence(16, 6, {{0, block}}));
  Bytes all = runBytes(a);
  const Bytes rest = runBytes(b);
  all.insert(all.end(), rest.begin(), rest.end());
  auto frameOf = [&](uint32_t f) { return Bytes(all.begin() + 16 * f, all.begin() + 16 * f + 16); };

  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("j.fseq"));
  for (uint32_t f = 0; f < 6; ++f) {
    ASSERT_TRUE(reader.readNextFrame()) << f;
    EXPECT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + 16), frameOf(f)) << f;
  }
  auto seq = seqtest::open("j.fseq");
  ASSERT_TRUE(seq);
  for (uint32_t f : {2u, 5u, 0u, 3u}) {
    bool ok = false;
    EXPECT_EQ(seqtest::frameBytes(*seq, f, 16, &ok), frameOf(f)) << f;
    EXPECT_TRUE(ok) << f;
  }
  EXPECT_FALSE(seqtest::logHas("ERROR - "));
}

// One zstd frame of raw zstd blocks, each of length bytes of one value, as zstd stores bytes
// that do not compress; the frame names a window of 128 KiB and no content size.
Bytes rawFrame(const std::vector<std::pair<uint32_t, uint8_t>>& blocks) {
  Bytes out = {0x28, 0xB5, 0x2F, 0xFD, 0x00, (17 - 10) << 3};
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint32_t header = (blocks[i].first << 3) | (i + 1 == blocks.size() ? 1 : 0);
    out.insert(out.end(), {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                           static_cast<uint8_t>(header >> 16)});
    out.insert(out.end(), blocks[i].first, blocks[i].second);
  }
  return out;
}

// One block of eight frames of 16 channels in one zstd frame, damaged.
struct DamagedBlock {
  const char* name;
  std::vector<std::pair<uint32_t, uint8_t>> runs;  // each a zstd block of one byte value
  bool raw;                                        // raw zstd blocks, else run blocks
  void (*damage)(Bytes& zstdFrame);
  uint32_t firstBad;  // frames from here on cannot be had
  const char* line;   // the one ERROR line
};

void PrintTo(const DamagedBlock& c, std::ostream* os) { *os << c.name; }

// The type bits of the second zstd block's header, after the 6-byte frame header and the
// first run block's 4 bytes, set to the reserved type.
void reserveSecondType(Bytes& b) { b[10] |= 3 << 1; }

class ZstdDamagedBlock : public ::testing::TestWithParam<DamagedBlock> {};

TEST_P(ZstdDamagedBlock, GivesTheFramesBeforeTheDamageAndOneLine) {
  const DamagedBlock& c = GetParam();
  Bytes block = c.raw ? rawFrame(c.runs) : seqtest::runFrame(c.runs);
  c.damage(block);
  seqtest::writeBytesToFile("d.fseq", seqtest::zstdSequence(16, 8, {{0, block}}));
  const Bytes runs = runBytes(c.runs);
  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("d.fseq"));
  for (uint32_t f = 0; f < 8; ++f) {
    ASSERT_EQ(reader.readNextFrame(), f < c.firstBad) << f;
    const uint32_t held = std::min(f, c.firstBad - 1);  // a failed frame keeps the one before
    EXPECT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + 16),
              Bytes(runs.begin() + 16 * held, runs.begin() + 16 * held + 16))
        << f;
  }
  const std::vector<std::string> log = seqtest::logEntries();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.rfind("ERROR - ", 0) == 0; }),
            1);
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("ERROR - ") + c.line), 1)
      << seqtest::logText();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZstdDamagedBlock,
    ::testing::Values(
        DamagedBlock{"EndsInsideItsSecondZstdBlock",
                     {{64, 7}, {64, 8}},
                     false,
                     [](Bytes& b) { b.pop_back(); },  // the second run's byte
                     4,
                     "Block 0 ends before frame 4 could be decompressed\n"},
        DamagedBlock{"EndsWithItsOnlyZstdFrame",
                     {{64, 7}},
                     false,
                     [](Bytes&) {},
                     4,
                     "Block 0 ends before frame 4 could be decompressed\n"},
        // A frame that ends where a zstd block ends takes the next zstd block's header too.
        DamagedBlock{"ReservedZstdBlockAfterAFrameEnd",
                     {{64, 7}, {64, 8}},
                     false,
                     reserveSecondType,
                     3,
                     "ZSTD decompression of block 0 failed at frame 3: Data corruption detected\n"},
        DamagedBlock{"ReservedZstdBlockInsideAFrame",
                     {{40, 7}, {88, 8}},
                     false,
                     reserveSecondType,
                     2,
                     "ZSTD decompression of block 0 failed at frame 2: Data corruption detected\n"},
        DamagedBlock{"TrailingBytesThatAreNoZstdFrame",
                     {{64, 7}},
                     false,
                     [](Bytes& b) {
                       b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7, 8});
                     },
                     4,
                     "ZSTD decompression of block 0 failed at frame 4: Unknown frame descriptor\n"},
        // A raw zstd block cut short gives what zstd's streaming decoder gives: the frames of
        // the one call that reached its last bytes, and none after.
        DamagedBlock{"RawZstdBlockCutShort",
                     {{128, 5}},
                     true,
                     [](Bytes& b) { b.resize(6 + 3 + 70); },
                     1,
                     "Block 0 ends before frame 1 could be decompressed\n"},
        DamagedBlock{"RawZstdBlockCutShortAfterAFrameEnd",
                     {{64, 5}, {64, 6}},
                     true,
                     [](Bytes& b) { b.resize(6 + 3 + 64 + 3 + 20); },
                     4,
                     "Block 0 ends before frame 4 could be decompressed\n"}),
    seqtest::CaseName());

TEST(ZstdRead, OutOfOrderIndexEntriesDoNotUnderflow) {
  Written w = writeZstd(8, 25);
  Bytes file = w.file;
  // Block 1 claims to start at frame 30, past the frame count: block 0 then spans every
  // frame, and block 1 spans none.
  seqtest::putU32(file, 40, 30);
  seqtest::writeBytesToFile("z.fseq", file);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*seq, 3, 8, &ok), w.frames[3]);
  EXPECT_TRUE(ok);
  seqtest::frameBytes(*seq, 12, 8, &ok);  // block 0 holds only ten frames of data
  EXPECT_FALSE(ok);
  // Block 0 claims frames 0-29 but the entry of block 1 says 5: frames 5 and up fall in
  // block 1, which spans none of them.
  seqtest::putU32(file, 40, 5);
  seqtest::putU32(file, 32, 20);
  seqtest::writeBytesToFile("z.fseq", file);
  seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  seqtest::clearLog();
  seqtest::frameBytes(*seq, 3, 8, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(
      seqtest::logHas("ERROR - Frame index calculated as a negative number. Aborting "
                      "frame 3 load.\n"))
      << seqtest::logText();
  seqtest::frameBytes(*seq, 24, 8, &ok);
  EXPECT_FALSE(ok);
}

TEST(ZstdRead, IndexLengthBeyondTheFileIsBoundedByIt) {
  Written w = writeZstd(64, 25);
  Bytes file = w.file;
  seqtest::putU32(file, 44, 0x7FFFFFFF);  // the last block's length
  seqtest::writeBytesToFile("z.fseq", file);
  auto seq = seqtest::open("z.fseq");
  ASSERT_TRUE(seq);
  bool ok = false;
  EXPECT_EQ(seqtest::frameBytes(*seq, 24, 64, &ok), w.frames[24]);
  EXPECT_TRUE(ok);
}

// --- files whose blocks other zstd writers made ---

struct ForeignWriter {
  const char* name;
  uint32_t channels;
  uint32_t frames;
  std::vector<uint32_t> blockStarts;
  int level;
  bool flushEveryFrame;
  bool checksumAndContentSize;
  bool random;  // random frames; otherwise patterned ones
};

void PrintTo(const ForeignWriter& w, std::ostream* os) { *os << w.name; }

Bytes patternFrame(uint32_t channels, uint32_t f) {
  Bytes b(channels, 0);
  for (uint32_t c = 0; c < channels; ++c) {
    if ((c + 3 * f) % 11 < 4) b[c] = static_cast<uint8_t>(40 + (c * 5 + f) % 200);
  }
  return b;
}

// Frames first to end compressed as one zstd frame by libzstd's own streaming API.
Bytes foreignBlock(const ForeignWriter& w, const std::vector<Bytes>& frames, uint32_t first,
                   uint32_t end) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, w.level);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, w.checksumAndContentSize ? 1 : 0);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, w.checksumAndContentSize ? 1 : 0);
  if (w.checksumAndContentSize) {
    ZSTD_CCtx_setPledgedSrcSize(cctx, uint64_t{end - first} * w.channels);
  }
  Bytes out;
  Bytes chunk(ZSTD_CStreamOutSize());
  auto drive = [&](ZSTD_inBuffer& in, ZSTD_EndDirective mode) {
    for (;;) {
      ZSTD_outBuffer ob = {chunk.data(), chunk.size(), 0};
      const size_t left = ZSTD_compressStream2(cctx, &ob, &in, mode);
      EXPECT_FALSE(ZSTD_isError(left)) << ZSTD_getErrorName(left);
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<long>(ob.pos));
      const bool done = mode == ZSTD_e_continue ? in.pos == in.size : left == 0;
      if (done || ZSTD_isError(left)) return;
    }
  };
  for (uint32_t f = first; f < end; ++f) {
    ZSTD_inBuffer in = {frames[f].data(), frames[f].size(), 0};
    drive(in, w.flushEveryFrame ? ZSTD_e_flush : ZSTD_e_continue);
  }
  ZSTD_inBuffer none = {nullptr, 0, 0};
  drive(none, ZSTD_e_end);
  ZSTD_freeCCtx(cctx);
  return out;
}

std::vector<Bytes> foreignFrames(const ForeignWriter& w) {
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < w.frames; ++f) {
    frames.push_back(w.random ? seqtest::noise(w.channels, f + 11) : patternFrame(w.channels, f));
  }
  return frames;
}

std::vector<seqtest::ReadyBlock> foreignBlocks(const ForeignWriter& w,
                                               const std::vector<Bytes>& frames) {
  std::vector<seqtest::ReadyBlock> blocks;
  for (size_t i = 0; i < w.blockStarts.size(); ++i) {
    const uint32_t end = i + 1 < w.blockStarts.size() ? w.blockStarts[i + 1] : w.frames;
    blocks.push_back({w.blockStarts[i], foreignBlock(w, frames, w.blockStarts[i], end)});
  }
  return blocks;
}

class ZstdForeign : public ::testing::TestWithParam<ForeignWriter> {};

TEST_P(ZstdForeign, EveryFrameReadsBackInOrderAndThroughTheReader) {
  const ForeignWriter& w = GetParam();
  const std::vector<Bytes> frames = foreignFrames(w);
  seqtest::writeBytesToFile("f.fseq",
                            seqtest::zstdSequence(w.channels, w.frames, foreignBlocks(w, frames)));
  auto seq = seqtest::open("f.fseq");
  ASSERT_TRUE(seq);
  uint32_t wrong = 0;
  for (uint32_t f = 0; f < w.frames; ++f) {
    bool ok = false;
    const Bytes got = seqtest::frameBytes(*seq, f, w.channels, &ok);
    if (!ok || got != frames[f]) {
      ADD_FAILURE() << "frame " << f << (ok ? " differs" : " incomplete");
      if (++wrong == 3) break;
    }
  }
  // Backwards too: every frame of a block is reached again from the block's start.
  for (uint32_t f = w.frames; f-- > 0 && wrong == 0;) {
    EXPECT_EQ(seqtest::frameBytes(*seq, f, w.channels), frames[f]) << f;
  }
  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("f.fseq"));
  for (uint32_t f = 0; f < w.frames && wrong == 0; ++f) {
    ASSERT_TRUE(reader.readNextFrame()) << f;
    ASSERT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + w.channels), frames[f]) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ZstdForeign,
    ::testing::Values(
        ForeignWriter{"FlushedRandom4Channels", 4, 1000, {0}, 3, true, false, true},
        ForeignWriter{"FlushedRandom16Channels", 16, 200, {0}, 3, true, false, true},
        ForeignWriter{"FlushedPatterned", 64, 600, {0, 10, 300}, 1, true, false, false},
        ForeignWriter{"FlushedWithChecksum", 16, 300, {0, 100}, 5, true, true, true},
        ForeignWriter{"ChecksumAndContentSize", 96, 300, {0, 10, 150}, 3, false, true, false},
        ForeignWriter{"Level19", 128, 120, {0, 10}, 19, false, false, false},
        ForeignWriter{"HighestLevelFlushed", 33, 150, {0}, ZSTD_maxCLevel(), true, true, true},
        ForeignWriter{"NegativeLevelOneBlock", 512, 50, {0}, -5, false, false, false},
        // Decoded into the window, from zstd blocks that lie across the pieces read.
        ForeignWriter{"WideRandomFramesOverSeveralReads", 1 << 20, 12, {0}, 1, false, false, true}),
    seqtest::CaseName());

TEST(ZstdForeign, LastBlockEndsWhereItsIndexEntrySays) {
  // The last block holds frames 10-24 of 30 declared; the extended data after it is itself
  // a zstd frame of five more frames, which must not be taken for frames 25-29.
  const ForeignWriter w{"", 24, 25, {0, 10}, 3, true, false, true};
  const std::vector<Bytes> frames = foreignFrames(w);
  const Bytes trailer = foreignBlock(w, std::vector<Bytes>(5, Bytes(24, 0xEE)), 0, 5);
  seqtest::writeBytesToFile("f.fseq",
                            seqtest::zstdSequence(24, 30, foreignBlocks(w, frames), trailer));
  auto seq = seqtest::open("f.fseq");
  ASSERT_TRUE(seq);
  ASSERT_EQ(seq->variableHeaderList().size(), 1u);
  EXPECT_EQ(seq->variableHeaderList()[0].payload, trailer);
  for (uint32_t f = 0; f < 25; ++f) EXPECT_EQ(seqtest::frameBytes(*seq, f, 24), frames[f]) << f;
  for (uint32_t f = 25; f < 30; ++f) {
    bool ok = true;
    seqtest::frameBytes(*seq, f, 24, &ok);
    EXPECT_FALSE(ok) << f;
  }
  EXPECT_TRUE(seqtest::logHas("ERROR - Block 1 ends before frame 25 could be decompressed\n"))
      << seqtest::logText();
}

// --- blocks larger than the decode window ---

const uint32_t kWideChannels = 1 << 20;

// One block of 40 frames of 1 MiB noise: 40 MiB decoded, more than the window holds, and
// stored over several read chunks.
std::vector<Bytes> writeWindowSizedBlock() {
  ForeignWriter w{"", kWideChannels, 40, {0}, 1, false, false, true};
  const std::vector<Bytes> frames = foreignFrames(w);
  const Bytes file = seqtest::zstdSequence(w.channels, w.frames, foreignBlocks(w, frames));
  EXPECT_GT(file.size(), 2 * V2ZSTDCompressionHandler::kReadChunkBytes);
  EXPECT_GT(40 * size_t{kWideChannels}, 2 * V2ZSTDCompressionHandler::kDecodeWindowBytes);
  seqtest::writeBytesToFile("w.fseq", file);
  return frames;
}

TEST(ZstdWindow, SequentialPassDecodesTheBlockOnce) {
  const std::vector<Bytes> frames = writeWindowSizedBlock();
  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("w.fseq"));
  auto* h = zstdOf(*reader.m_sequence);
  ASSERT_NE(h, nullptr);
  for (uint32_t f = 0; f < 40; ++f) {
    ASSERT_TRUE(reader.readNextFrame()) << f;
    ASSERT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + kWideChannels), frames[f]) << f;
    EXPECT_EQ(h->m_framesDone, f + 1);  // never decoded again from the start
  }
  // Through zstd's streaming decoder, which holds the block's history itself.
  EXPECT_GT(ZSTD_sizeof_DStream(h->m_decompressStream), ZSTD_estimateDCtxSize());
}

TEST(ZstdWindow, EarlierFrameThatLeftTheWindowIsDecodedAgainFromTheBlockStart) {
  const std::vector<Bytes> frames = writeWindowSizedBlock();
  auto seq = seqtest::open("w.fseq");
  auto* h = zstdOf(*seq);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(seqtest::frameBytes(*seq, 39, kWideChannels), frames[39]);
  EXPECT_EQ(h->m_framesDone, 40u);
  EXPECT_EQ(seqtest::frameBytes(*seq, 38, kWideChannels), frames[38]);  // still held
  EXPECT_EQ(h->m_framesDone, 40u);
  EXPECT_EQ(seqtest::frameBytes(*seq, 3, kWideChannels), frames[3]);  // left it
  EXPECT_EQ(h->m_framesDone, 4u);
  EXPECT_EQ(seqtest::frameBytes(*seq, 30, kWideChannels), frames[30]);
  EXPECT_EQ(seqtest::frameBytes(*seq, 16, kWideChannels), frames[16]);
  EXPECT_EQ(h->m_framesDone, 31u);  // 16 was still held
  EXPECT_EQ(seqtest::frameBytes(*seq, 0, kWideChannels), frames[0]);
  EXPECT_EQ(h->m_framesDone, 1u);
}

TEST(ZstdWindow, FramesWiderThanTheWindowReadInAnyOrder) {
  // Three frames of 20 MiB, made of runs: the window holds one at a time.
  const uint32_t channels = 20 << 20;
  std::vector<std::pair<uint32_t, uint8_t>> runs;
  const uint32_t runLength = 128 * 1024;
  for (uint32_t i = 0; i < 3 * (channels / runLength); ++i) {
    runs.emplace_back(runLength, static_cast<uint8_t>(i * 13 + 5));
  }
  auto expected = [&](uint32_t f) {
    Bytes b(channels);
    for (uint32_t c = 0; c < channels; c += runLength) {
      const uint32_t run = f * (channels / runLength) + c / runLength;
      std::fill(b.begin() + c, b.begin() + c + runLength, static_cast<uint8_t>(run * 13 + 5));
    }
    return b;
  };
  seqtest::writeBytesToFile("w.fseq",
                            seqtest::zstdSequence(channels, 3, {{0, seqtest::runFrame(runs)}}));
  FSEQReader reader;
  ASSERT_FALSE(reader.openSequence("w.fseq"));
  for (uint32_t f = 0; f < 3; ++f) {
    ASSERT_TRUE(reader.readNextFrame()) << f;
    EXPECT_EQ(Bytes(reader.m_frameBuffer, reader.m_frameBuffer + channels), expected(f)) << f;
  }
  for (uint32_t f : {1u, 1u, 0u, 2u}) {
    EXPECT_EQ(seqtest::frameBytes(*reader.m_sequence, f, channels), expected(f)) << f;
  }
}

}  // namespace
