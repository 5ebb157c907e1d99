// copyChannels: stored bytes laid out by ranges, copied to a buffer indexed by channel.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "SeqTestUtil.h"
#include "UncompressedFrameData.h"

namespace {

struct CopyCase {
  const char* name;
  std::vector<ChannelRange> ranges;
  uint32_t stored;       // bytes held by the frame
  uint32_t maxChannels;  // size of the destination
  bool result;
  std::string expected;  // destination afterwards; '.' is an untouched byte
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyChannels : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyChannels, CopiesEachRangeToItsChannels) {
  const CopyCase& c = GetParam();
  UncompressedFrameData frame(7, c.stored, c.ranges);
  ASSERT_NE(frame.m_bytes, nullptr);
  // Each stored byte holds its own index as a digit, so the expected string shows which byte
  // reached which channel; for example, '4' is the fifth stored byte.
  for (uint32_t i = 0; i < c.stored; ++i) frame.m_bytes[i] = static_cast<uint8_t>('0' + i);
  // Sixteen dots make every untouched byte visible. No row asks for more than 16 channels, so the
  // copy stays inside this buffer.
  std::string dst(16, '.');
  EXPECT_EQ(frame.copyChannels(reinterpret_cast<uint8_t*>(dst.data()), c.maxChannels), c.result);
  EXPECT_EQ(dst, c.expected);
  EXPECT_EQ(frame.m_frameNumber, 7u);
}

// Stored bytes are consumed in range order. With ranges {0,4} and {10,2}, bytes 0-3 go to channels
// 0-3 and bytes 4-5 to channels 10-11. maxChannels clips a range: 11 keeps channel 10 only. A
// range starting at 0xFFFFFFFE copies nothing rather than wrapping, yet its four bytes are still
// skipped, so {1,2} receives '4' and '5'.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyChannels,
    ::testing::Values(
        CopyCase{"TwoRanges", {{0, 4}, {10, 2}}, 6, 16, true, "0123......45...."},
        CopyCase{"SecondRangeCutAtEnd", {{0, 4}, {10, 2}}, 6, 11, true, "0123......4....."},
        CopyCase{"SecondRangePastEnd", {{0, 4}, {10, 2}}, 6, 8, true, "0123............"},
        CopyCase{"FirstRangeCut", {{0, 4}, {10, 2}}, 6, 2, true, "01.............."},
        CopyCase{"TooFewStoredBytes", {{0, 4}, {10, 2}}, 5, 16, false, "0123............"},
        CopyCase{"NoRanges", {}, 6, 16, true, "................"},
        CopyCase{"ZeroBytesNoRanges", {}, 0, 16, true, "................"},
        CopyCase{"RangeStartNearTopDoesNotWrap",
                 {{0xFFFFFFFE, 4}, {1, 2}},
                 6,
                 16,
                 true,
                 ".45............."}),
    seqtest::CaseName());

// The same copy as the handlers use it: all or nothing, or from each range's own channel.
struct RangesCase {
  const char* name;
  // Packed takes each range's bytes straight after the previous range's. AtChannel reads each
  // range from its own channel offset in the source, so {10,2} needs 12 source bytes.
  UncompressedFrameData::Layout layout;
  // Chooses what stays in the destination when the source is too short. CopyNothing leaves it
  // untouched; KeepEarlierRanges keeps the ranges already copied. Both return false.
  UncompressedFrameData::ShortBytes shortBytes;
  uint32_t stored;
  uint32_t maxChannels;
  bool result;
  std::string expected;
};

void PrintTo(const RangesCase& c, std::ostream* os) { *os << c.name; }

class CopyRanges : public ::testing::TestWithParam<RangesCase> {};

TEST_P(CopyRanges, CopiesTheRangesOfTheirLayoutOrNothing) {
  const RangesCase& c = GetParam();
  std::string bytes;
  // Letters make source positions readable: 'k' is byte 10.
  for (uint32_t i = 0; i < c.stored; ++i) bytes += static_cast<char>('a' + i);
  std::string dst(16, '.');
  // Every row uses the same two ranges; only the layout, the short-source policy and the sizes
  // vary.
  EXPECT_EQ(UncompressedFrameData::copyRanges(
                reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {{0, 4}, {10, 2}},
                c.layout, c.shortBytes, reinterpret_cast<uint8_t*>(dst.data()), c.maxChannels),
            c.result);
  EXPECT_EQ(dst, c.expected);
}

using L = UncompressedFrameData::Layout;
using S = UncompressedFrameData::ShortBytes;

// AtChannelShortCopiesNothing: 11 source bytes end before channel 11 of range {10,2}, so the
// result is false and nothing is written.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyRanges,
    ::testing::Values(RangesCase{"PackedWhole", L::Packed, S::CopyNothing, 6, 16, true,
                                 "abcd......ef...."},
                      RangesCase{"PackedShortCopiesNothing", L::Packed, S::CopyNothing, 5, 16,
                                 false, "................"},
                      RangesCase{"PackedShortKeepsTheFirstRange", L::Packed, S::KeepEarlierRanges,
                                 5, 16, false, "abcd............"},
                      RangesCase{"AtChannelWhole", L::AtChannel, S::CopyNothing, 12, 16, true,
                                 "abcd......kl...."},
                      RangesCase{"AtChannelCutAtTheEnd", L::AtChannel, S::CopyNothing, 12, 11, true,
                                 "abcd......k....."},
                      RangesCase{"AtChannelShortCopiesNothing", L::AtChannel, S::CopyNothing, 11,
                                 16, false, "................"},
                      RangesCase{"AtChannelShortKeepsTheFirstRange", L::AtChannel,
                                 S::KeepEarlierRanges, 11, 16, false, "abcd............"}),
    seqtest::CaseName());

TEST(CopyChannels, IncompleteFrameCopiesNothing) {
  UncompressedFrameData frame(0, 4, {{0, 4}});
  frame.m_bytes[0] = 'x';
  // Once the frame is marked incomplete, copyChannels returns false and writes nothing, even
  // though the range and the stored byte fit.
  frame.markIncomplete();
  std::string dst(4, '.');
  EXPECT_FALSE(frame.copyChannels(reinterpret_cast<uint8_t*>(dst.data()), 4));
  EXPECT_EQ(dst, "....");
}

TEST(CopyChannels, NewFrameIsZeroFilled) {
  UncompressedFrameData frame(0, 64, {{0, 64}});
  ASSERT_NE(frame.m_bytes, nullptr);
  // Compares all 64 bytes, so any byte left uninitialised by construction shows up.
  EXPECT_EQ(std::string(frame.m_bytes, frame.m_bytes + 64), std::string(64, '\0'));
}

}  // namespace
