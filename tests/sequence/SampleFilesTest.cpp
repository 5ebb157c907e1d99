// Reads the sample files made by an independent writer and checks every value they declare.
#include <gtest/gtest.h>

#include <string>

#include "Json.h"
#include "SeqTestUtil.h"
#include "Sha256.h"
#include "UncompressedFrameData.h"
#include "V2FSEQFile.h"
#include "WorkDir.h"

using testsupport::Json;

namespace {

// Each name is the stem of two files under samples/: a .fseq written by the other writer and a
// .json of what it declares. The instantiation below makes one test per name and names the test
// after it.
const char* const kSamples[] = {"v1_sp15_100ch",       "v2_none_basic",  "v2_zstd_25x512",
                                "v2_zstd_custom_37ch", "v2_sparse_none", "eseq_first_channel_101",
                                "v2_extended_zstd"};

class SampleFile : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleFile, ReadsEveryDeclaredValue) {
  const std::string name = GetParam();
  const Json want = testsupport::loadJson("samples/" + name + ".json");
  ASSERT_EQ(want.kind(), Json::Kind::Object);
  const Json& h = want["header"];

  auto seq = seqtest::open(testsupport::dataPath("samples/" + name + ".fseq"));
  ASSERT_TRUE(seq) << seqtest::logText();
  EXPECT_EQ(seq->getSeqMajorVersion(), static_cast<int>(h["major"].u64()));
  EXPECT_EQ(seq->getSeqMinorVersion(), static_cast<int>(h["minor"].u64()));
  EXPECT_EQ(seq->getSeqChanDataOffset(), h["channel_data_offset"].u64());
  EXPECT_EQ(seq->getSeqChannelCount(), h["channel_count"].u64());
  EXPECT_EQ(seq->getSeqNumPeriods(), h["frame_count"].u64());
  EXPECT_EQ(seq->getSeqStepTime(), h["step_time"].u64());
  EXPECT_EQ(seq->getSeqFileLength(), want["file_length"].u64());
  // Only version-2 headers have a unique-id field. A version-1 file's id is its modification time
  // (the version-1 tests check this), so the JSON cannot declare it.
  if (h["major"].u64() == 2) {
    EXPECT_EQ(seq->getSeqUniqueId(), h["unique_id"].u64());
  }

  const Json& vhs = want["variable_headers"];
  ASSERT_EQ(seq->variableHeaderList().size(), vhs.size());
  for (size_t i = 0; i < vhs.size(); ++i) {
    const VariableHeader& vh = seq->variableHeaderList()[i];
    // headerCode holds two characters with no terminator, so exactly 2 are taken. The streamed
    // index names the record that failed.
    EXPECT_EQ(std::string(vh.headerCode, 2), vhs[i]["code"].str()) << i;
    EXPECT_EQ(vh.isExtended, vhs[i]["extended"].boolean()) << i;
    EXPECT_EQ(vh.payload, testsupport::fromHex(vhs[i]["data_hex"].str())) << i;
  }

  // Compression type, sparse ranges and the block index are members of V2FSEQFile only. For a
  // version-1 sample the cast gives null and these checks are skipped.
  if (auto* v2 = dynamic_cast<V2FSEQFile*>(seq.get())) {
    EXPECT_EQ(v2->m_compressionType, static_cast<int>(h["compression"].u64()));
    const Json& ranges = want["sparse_ranges"];
    ASSERT_EQ(v2->m_sparseRangeList.size(), ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(v2->m_sparseRangeList[i].first, ranges[i][0].u64());
      EXPECT_EQ(v2->m_sparseRangeList[i].second, ranges[i][1].u64());
    }
    const Json& blocks = want["blocks"];
    if (blocks.size() > 0) {
      // The reader keeps one offset per block plus a closing end entry, hence blocks + 1. The end
      // entry itself is not compared, and samples that list no blocks skip the offsets altogether.
      ASSERT_EQ(v2->m_frameOffsets.size(), blocks.size() + 1);
      for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(v2->m_frameOffsets[i].first, blocks[i]["first_frame"].u64());
        EXPECT_EQ(v2->m_frameOffsets[i].second, blocks[i]["offset"].u64());
      }
    }
  }

  // Every stored frame, as getFrame hands it out whole: its hash must match.
  const Json& hashes = want["frame_sha256"];
  ASSERT_EQ(hashes.size(), seq->getSeqNumPeriods());
  // Every frame must have this byte count, whether or not the file stores only sparse ranges of
  // channels.
  const uint32_t stored = static_cast<uint32_t>(want["stored_frame_bytes"].u64());
  for (uint32_t f = 0; f < hashes.size(); ++f) {
    std::unique_ptr<FSEQFile::FrameData> frame(seq->getFrame(f));
    ASSERT_TRUE(frame) << f;
    // Even for zstd samples, getFrame must hand out a plain byte frame, so the hash covers exactly
    // m_byteCount bytes.
    auto* plain = dynamic_cast<UncompressedFrameData*>(frame.get());
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->isIncomplete()) << f;
    ASSERT_EQ(plain->m_byteCount, stored);
    EXPECT_EQ(testsupport::sha256Hex(plain->m_bytes, plain->m_byteCount), hashes[f].str())
        << name << " frame " << f;
  }
  // The log is checked once, after every read, so an ERROR line from any header or frame fails the
  // case.
  EXPECT_FALSE(seqtest::logHas("ERROR - ")) << seqtest::logText();
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleFile, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

TEST(SampleFile, FramesReadBackwardsMatchForwards) {
  // Random access across blocks reloads blocks; the bytes must not depend on the order.
  auto seq = seqtest::open(testsupport::dataPath("samples/v2_zstd_custom_37ch.fseq"));
  ASSERT_TRUE(seq);
  std::vector<seqtest::Bytes> forward;
  for (uint32_t f = 0; f < seq->getSeqNumPeriods(); ++f) {
    forward.push_back(seqtest::frameBytes(*seq, f, 37));
  }
  // The loop tests f before decrementing it, so it visits count-1 down to 0 and stops without the
  // unsigned counter wrapping.
  for (uint32_t f = seq->getSeqNumPeriods(); f-- > 0;) {
    EXPECT_EQ(seqtest::frameBytes(*seq, f, 37), forward[f]) << f;
  }
}

}  // namespace
