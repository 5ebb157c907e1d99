// The scaling plan made from the model list, its application to a frame, and the kernels that
// scale the bytes, with the one choice between portable and vector kernels.
#include "Scaling.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NORVEX_AVX2_KERNELS 1
#include <immintrin.h>
#else
#define NORVEX_AVX2_KERNELS 0
#endif

#include <algorithm>

#include "ScalingKernels.h"
#include "ShowData.h"

namespace {

// b * p / 100 for a byte b and p of 0 to 100: b * p stays below 2^16, where a multiply-high by
// 41944 and a shift by 6 divide by 100 exactly; 16-bit lanes let the loops run on vectors.
inline uint8_t Scaled(uint8_t b, uint16_t p) {
  const uint16_t x = static_cast<uint16_t>(b * p);
  const uint16_t high = static_cast<uint16_t>((static_cast<uint32_t>(x) * 41944u) >> 16);
  const uint16_t v = static_cast<uint16_t>(high >> 6);
  const uint16_t darkened = static_cast<uint16_t>((v == 0) & (b != 0));
  return static_cast<uint8_t>(v | static_cast<uint16_t>(darkened * 3));
}

const size_t kBlock = 32;

// Blocks of a fixed length vectorise at every optimisation level that vectorises at all; the
// few bytes after the last block go one by one.
void ScaleRunPortable(uint8_t* bytes, size_t count, uint16_t p) {
  const size_t whole = count / kBlock * kBlock;
  for (size_t i = 0; i < whole; i += kBlock) {
    uint8_t* block = bytes + i;
    for (size_t k = 0; k < kBlock; ++k) block[k] = Scaled(block[k], p);
  }
  for (size_t i = whole; i < count; ++i) bytes[i] = Scaled(bytes[i], p);
}

void ScaleMapPortable(uint8_t* __restrict bytes, const uint8_t* __restrict percents, size_t count) {
  const size_t whole = count / kBlock * kBlock;
  for (size_t i = 0; i < whole; i += kBlock) {
    uint8_t* block = bytes + i;
    const uint8_t* p = percents + i;
    for (size_t k = 0; k < kBlock; ++k) block[k] = Scaled(block[k], p[k]);
  }
  for (size_t i = whole; i < count; ++i) bytes[i] = Scaled(bytes[i], percents[i]);
}

#if NORVEX_AVX2_KERNELS
// The quotients of 16 products in their lanes made into bytes, and 3 where a lit byte of b
// gave 0.
__attribute__((target("avx2"))) inline __m256i LitAtLeastThree(__m256i b, __m256i low,
                                                               __m256i high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i v = _mm256_packus_epi16(low, high);
  const __m256i darkened =
      _mm256_andnot_si256(_mm256_cmpeq_epi8(b, zero), _mm256_cmpeq_epi8(v, zero));
  return _mm256_or_si256(v, _mm256_and_si256(darkened, _mm256_set1_epi8(3)));
}

// One percent for a whole stretch, the case of every model set alike: b * p / 100 is the high
// half of b * m for m = ceil(p * 65536 / 100), as m's excess over p * 65536 / 100 adds less
// than 255 / 65536 to a quotient whose fraction is at most 99 / 100 (m fits 16 bits for p
// below 100).
__attribute__((target("avx2"))) void ScaleRunAvx2(uint8_t* bytes, size_t count, uint16_t p) {
  const uint16_t m = static_cast<uint16_t>((uint32_t{p} * 65536u + 99u) / 100u);
  const __m256i factor = _mm256_set1_epi16(static_cast<short>(m));
  const __m256i zero = _mm256_setzero_si256();
  const size_t whole = count / kBlock * kBlock;
  for (size_t i = 0; i < whole; i += kBlock) {
    auto* block = reinterpret_cast<__m256i*>(bytes + i);
    const __m256i b = _mm256_loadu_si256(block);
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(b, zero), factor);
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(b, zero), factor);
    _mm256_storeu_si256(block, LitAtLeastThree(b, low, high));
  }
  for (size_t i = whole; i < count; ++i) bytes[i] = Scaled(bytes[i], p);
}

// A percent per byte: the product in 16 bits, divided by 100 as Scaled does.
__attribute__((target("avx2"))) void ScaleMapAvx2(uint8_t* bytes, const uint8_t* percents,
                                                  size_t count) {
  const __m256i hundredth = _mm256_set1_epi16(static_cast<short>(41944 - 65536));
  const __m256i zero = _mm256_setzero_si256();
  const size_t whole = count / kBlock * kBlock;
  for (size_t i = 0; i < whole; i += kBlock) {
    auto* block = reinterpret_cast<__m256i*>(bytes + i);
    const __m256i b = _mm256_loadu_si256(block);
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(percents + i));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(p, zero));
    const __m256i high =
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(p, zero));
    _mm256_storeu_si256(block,
                        LitAtLeastThree(b, _mm256_srli_epi16(_mm256_mulhi_epu16(low, hundredth), 6),
                                        _mm256_srli_epi16(_mm256_mulhi_epu16(high, hundredth), 6)));
  }
  for (size_t i = whole; i < count; ++i) bytes[i] = Scaled(bytes[i], percents[i]);
}

const ScalingKernels kAvx2Kernels = {"AVX2", ScaleRunAvx2, ScaleMapAvx2};
#endif

const ScalingKernels& ChooseKernels() {
  const ScalingKernels* vector = VectorKernels();
  return vector != nullptr ? *vector : kPortableKernels;
}

}  // namespace

const ScalingKernels kPortableKernels = {"portable", ScaleRunPortable, ScaleMapPortable};

const ScalingKernels* VectorKernels() {
#if NORVEX_AVX2_KERNELS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
#else
  return nullptr;
#endif
}

const ScalingKernels& ChosenKernels() {
  static const ScalingKernels& chosen = ChooseKernels();
  return chosen;
}

uint32_t ScalingPercent(uint32_t intensity) {
  const int32_t percent = static_cast<int32_t>(intensity);
  return static_cast<uint32_t>(std::clamp<int32_t>(percent, 0, 100));
}

std::vector<ScaleRun> PlanScaling(uint32_t frameChannels) {
  std::vector<ScaleRun> runs;
  for (const CModelRecord* model : g_models) {
    const uint32_t percent = ScalingPercent(model->m_nIntensity);
    if (percent >= 100 || model->m_nChannels <= 0 || model->m_nStart >= frameChannels) continue;
    const uint64_t end = std::min<uint64_t>(
        uint64_t{model->m_nStart} + static_cast<uint64_t>(model->m_nChannels), frameChannels);
    const uint32_t count = static_cast<uint32_t>(end - model->m_nStart);
    // Joining only neighbours keeps the order in which overlapping models scale.
    if (!runs.empty() && runs.back().percent == percent &&
        uint64_t{runs.back().start} + runs.back().count == model->m_nStart) {
      runs.back().count += count;
    } else {
      runs.push_back(ScaleRun{model->m_nStart, count, percent});
    }
  }
  return runs;
}

void ScaleChannels(uint8_t* bytes, size_t count, uint32_t percent) {
  if (percent >= 100) return;
  ChosenKernels().scaleRun(bytes, count, static_cast<uint16_t>(percent));
}

void ScaleChannelsBy(uint8_t* bytes, const uint8_t* percents, size_t count) {
  ChosenKernels().scaleMap(bytes, percents, count);
}

namespace {

const uint64_t kMaxPercentMap = uint64_t{64} << 20;

// A frame wider than this is scaled block by block, and a block of unlit channels is left
// unwritten: a sparse header can declare a frame of billions of channels that its data fills
// a few of, and the reader's buffer of that width is zero pages that cost memory only once
// written. Narrower frames take the plain loops, which are faster.
const uint32_t kWideFrame = 16u << 20;

// How many of the next bytes to scale: the block, or the few left at the end, when any of
// them is lit; else none.
size_t LitLength(const uint8_t* bytes, size_t count) {
  const size_t n = std::min(count, kBlock);
  uint8_t any = 0;
  for (size_t k = 0; k < n; ++k) any = static_cast<uint8_t>(any | bytes[k]);
  return any == 0 ? 0 : n;
}

void ScaleLitBlocks(uint8_t* bytes, size_t count, uint32_t percent) {
  for (size_t i = 0; i < count; i += kBlock) {
    ScaleChannels(bytes + i, LitLength(bytes + i, count - i), percent);
  }
}

void ScaleLitBlocksBy(uint8_t* bytes, const uint8_t* percents, size_t count) {
  for (size_t i = 0; i < count; i += kBlock) {
    ScaleChannelsBy(bytes + i, percents + i, LitLength(bytes + i, count - i));
  }
}

}  // namespace

ScalePlan PlanFrameScaling(uint32_t frameChannels) {
  ScalePlan plan;
  plan.runs = PlanScaling(frameChannels);
  plan.wide = frameChannels > kWideFrame;
  // One run (every dimmed model at one percent, side by side) is faster scaled as it is.
  if (plan.runs.size() < 2) return plan;
  uint64_t end = 0;
  for (const ScaleRun& run : plan.runs) {
    if (run.start < end) return plan;  // overlapping models scale one after the other
    end = uint64_t{run.start} + run.count;
  }
  // A show's models span far less; a span the size of a huge declared frame scales run by run.
  if (end - plan.runs.front().start > kMaxPercentMap) return plan;
  plan.first = plan.runs.front().start;
  plan.percents.assign(static_cast<size_t>(end - plan.first), 100);
  for (const ScaleRun& run : plan.runs) {
    std::fill_n(plan.percents.begin() + (run.start - plan.first), run.count,
                static_cast<uint8_t>(run.percent));
  }
  return plan;
}

void ScaleFrame(uint8_t* frame, const ScalePlan& plan) {
  if (!plan.percents.empty()) {
    (plan.wide ? ScaleLitBlocksBy : ScaleChannelsBy)(frame + plan.first, plan.percents.data(),
                                                     plan.percents.size());
    return;
  }
  for (const ScaleRun& run : plan.runs) {
    (plan.wide ? ScaleLitBlocks : ScaleChannels)(frame + run.start, run.count, run.percent);
  }
}
