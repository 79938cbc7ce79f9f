#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"
#include "colorconv/row_pair.h"
#include "colorconv/vector_builds.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

// a * (32 - weight) + b * weight with one multiplication. The terms may wrap around, but the sum fits.
inline uint32_t WeighPair(uint32_t a, uint32_t b, uint32_t weight) { return (a << kWeightBits) + (b - a) * weight; }

#if defined(__x86_64__)

// SSE2 has neither a gather nor a multiplication of 32-bit lanes, which leaves the plain loops slow in the baseline
// build. These multiply by weights in 16-bit halves, and read each column's two samples in one load.
namespace sse2 {

// The low 32 bits of d * w in each lane, for a `w` below 2^16 that both halves of `weights` hold.
inline __m128i MultiplyLow(__m128i d, __m128i weights) {
  // The low half's product carries its high 16 bits into the high half.
  return _mm_add_epi32(_mm_mullo_epi16(d, weights), _mm_slli_epi32(_mm_mulhi_epu16(d, weights), 16));
}

// As `WeighPair`.
inline __m128i WeighPairs(__m128i a, __m128i b, __m128i weights) {
  return _mm_add_epi32(_mm_slli_epi32(a, kWeightBits), MultiplyLow(_mm_sub_epi32(b, a), weights));
}

}  // namespace sse2

#endif

// Each line holds one more entry than the source is wide, a copy of the last, so that the right neighbour of every
// column can be read without a test.
int LineLength(int width) { return width + 1; }

// Gives the source's rows in RGB, from the top down, converting none twice. `kSse2`: blends in SSE2 intrinsics.
template <bool kSse2>
class LineCache {
 public:
  LineCache(const Conversion& job, WorkArea& work)
      : job_(job), lines_(work.Take<WideRgb>(kLineBufferCount * LineLength(job.size.width))) {}

  // The line at `row`, valid until the next call.
  const WideRgb* LineAt(Tap row) {
    const WideRgb* upper = Converted(row.index);
    if (row.weight == 0) return upper;
    const WideRgb* lower = Converted(row.next);
    WideRgb* blend = Buffer(kCachedRows);
    Blend(upper, lower, row, blend, LineLength(job_.size.width));
    return blend;
  }

 private:
  // The upper row of a blend, and a pair that starts with the lower one. The last buffer takes the blend.
  static constexpr int kCachedRows = kLineBufferCount - 1;

  static void Blend(const WideRgb* __restrict upper, const WideRgb* __restrict lower, Tap row,
                    WideRgb* __restrict blend, ptrdiff_t length) {
    const WideRgb weight = row.weight;
    ptrdiff_t x = 0;
#if defined(__x86_64__)
    if constexpr (kSse2) {
      constexpr ptrdiff_t kEntriesPerStep = 4;
      const __m128i weights = _mm_set1_epi16(int16_t(weight)), mask = _mm_set1_epi32(int(kWideMask));
      const auto load = [](const WideRgb* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
      for (; x + kEntriesPerStep <= length; x += kEntriesPerStep) {
        const __m128i sum = sse2::WeighPairs(load(upper + x), load(lower + x), weights);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blend + x),
                         _mm_and_si128(_mm_srli_epi32(sum, kWeightBits), mask));
      }
    }
#endif
    for (; x < length; ++x) blend[x] = WeighPair(upper[x], lower[x], weight) >> kWeightBits & kWideMask;
  }

  WideRgb* Buffer(int index) const { return lines_ + index * LineLength(job_.size.width); }

  const WideRgb* Converted(int row) {
    if (row >= first_unconverted_) ConvertRowPairToWide(row);
    return Buffer(row % kCachedRows);
  }

  // Both rows take the chroma of the first, even where that is an odd row.
  void ConvertRowPairToWide(int row) {
    const auto [luma, u, v] = job_.source;
    const int width = job_.size.width;
    WideRgb* out[] = {Buffer(row % kCachedRows), Buffer((row + 1) % kCachedRows)};
    ConvertRowPair<WidePixels>(luma.Row(row), luma.Row(std::min(row + 1, job_.size.height - 1)), u.Row(row / 2),
                               v.Row(row / 2), reinterpret_cast<uint8_t*>(out[0]),
                               reinterpret_cast<uint8_t*>(out[1]), width / 2, 0);
    for (WideRgb* line : out) line[width] = line[width - 1];
    first_unconverted_ = row + 2;
  }

  const Conversion& job_;
  WideRgb* const lines_;
  int first_unconverted_ = 0;
};

// A weighted sum of two `WideRgb` keeps the top bits of each channel at these places. Each pixel is packed in a
// whole word, so that vectors narrow only once.
constexpr int kSumRedShift = kWideRedShift + kWeightBits - 2;
constexpr int kSumGreenShift = kWideGreenShift + kWeightBits - 2;
constexpr int kSumBlueShift = kWeightBits - 3;

// Which weights the columns give the sample after their own: the repeating scalers read one sample a column, and
// multiply by nothing.
enum class ColumnWeights { kNone, kNoneOrHalf, kAny };

ColumnWeights ColumnWeightsOf(std::span<const Tap> columns) {
  constexpr int kHalf = kFullWeight / 2;
  ColumnWeights weights = ColumnWeights::kNone;
  for (const Tap& column : columns) {
    if (column.weight != 0 && column.weight != kHalf) return ColumnWeights::kAny;
    if (column.weight == kHalf) weights = ColumnWeights::kNoneOrHalf;
  }
  return weights;
}

// The column's two samples, weighed as `WeighPair` does.
template <ColumnWeights kWeights>
uint32_t WeighColumn(const WideRgb* line, int32_t index, uint32_t weight) {
  const uint32_t own = line[index];
  if constexpr (kWeights == ColumnWeights::kNone) {
    return own << kWeightBits;
  } else if constexpr (kWeights == ColumnWeights::kNoneOrHalf) {
    const uint32_t half_of_next = 0 - (weight >> (kWeightBits - 1));  // All ones for half the weight, else none.
    return (own << kWeightBits) + ((line[index + 1] - own) << (kWeightBits - 1) & half_of_next);
  } else {
    return WeighPair(own, line[index + 1], weight);
  }
}

template <PixelFormat kOutput, ColumnWeights kWeights>
void StretchRow(const WideRgb* __restrict line, const int32_t* __restrict index, const uint32_t* __restrict weight,
                uint8_t* __restrict out, ptrdiff_t width, uint8_t fill, uint8_t blue_mask) {
  const uint32_t high_fill = uint32_t(fill) << 24;
  for (ptrdiff_t x = 0; x < width; ++x) {
    const uint32_t sum = WeighColumn<kWeights>(line, index[x], weight[x]);
    // The top eight bits of each channel, at their places in a 32-bit pixel.
    const uint32_t red = sum >> (kSumRedShift - 16) & 0xFF0000, green = sum >> (kSumGreenShift - 8) & 0xFF00;
    const uint32_t blue = sum >> kSumBlueShift & blue_mask;
    if constexpr (kOutput == kRgb565) {
      StoreWord(out + 2 * x, uint16_t((red >> 8 & 0xF800) | (green >> 5 & 0x07E0) | blue >> 3));
    } else if constexpr (kOutput == kBgr24) {
      out[3 * x] = uint8_t(blue), out[3 * x + 1] = uint8_t(green >> 8), out[3 * x + 2] = uint8_t(red >> 16);
    } else {
      const uint32_t pixel = high_fill | red | green | blue;
      std::memcpy(out + 4 * x, &pixel, sizeof pixel);
    }
  }
}

#if defined(__x86_64__)

namespace sse2 {

// Four columns' sums, as `WeighPair` has them.
inline __m128i WeighColumns(const WideRgb* line, const int32_t* index, const uint32_t* weights) {
  // Two columns' pairs in one register: the first in the low half, the second in the high.
  const auto pairs = [&](int i) {
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + index[i])));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(line + index[i + 1]));
  };
  const __m128 low = pairs(0), high = pairs(2);
  const __m128i own = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i next = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
  return WeighPairs(own, next, w);
}

inline __m128i Field(__m128i sum, int shift, uint32_t mask) {
  return _mm_and_si128(_mm_srli_epi32(sum, shift), _mm_set1_epi32(int(mask)));
}

// `weights` holds each column's weight in both halves of its word.
template <PixelFormat kOutput>
void StretchRow(const WideRgb* line, const int32_t* index, const uint32_t* weights, uint8_t* out, ptrdiff_t width,
                uint8_t fill, uint8_t blue_mask) {
  constexpr ptrdiff_t kPixelsPerStep = 8;
  const __m128i high_fill = _mm_set1_epi32(int(uint32_t(fill) << 24));
  // Words above 0x7FFF are packed with signed saturation by moving them down first.
  const __m128i word_bias = _mm_set1_epi32(0x8000), word_unbias = _mm_set1_epi16(int16_t(0x8000));
  const auto pixels = [&](ptrdiff_t x) {
    const __m128i sum = WeighColumns(line, index + x, weights + x);
    if constexpr (kOutput == kRgb565) {
      // The top five, six and five bits of the channels, straight to their places.
      constexpr int kRed = kSumRedShift + 3 - 11, kGreen = kSumGreenShift + 2 - 5, kBlue = kSumBlueShift + 3;
      return _mm_or_si128(_mm_or_si128(Field(sum, kRed, 0xF800), Field(sum, kGreen, 0x07E0)),
                          Field(sum, kBlue, blue_mask >> 3));
    } else {
      const __m128i red = Field(sum, kSumRedShift - 16, 0xFF0000), green = Field(sum, kSumGreenShift - 8, 0xFF00);
      return _mm_or_si128(_mm_or_si128(high_fill, red), _mm_or_si128(green, Field(sum, kSumBlueShift, blue_mask)));
    }
  };
  ptrdiff_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    auto* const to = reinterpret_cast<__m128i*>(out + x * Pixels<kOutput>::kBytes);
    if constexpr (kOutput == kRgb565) {
      const __m128i words =
          _mm_packs_epi32(_mm_sub_epi32(pixels(x), word_bias), _mm_sub_epi32(pixels(x + 4), word_bias));
      _mm_storeu_si128(to, _mm_xor_si128(words, word_unbias));
    } else {
      _mm_storeu_si128(to, pixels(x));
      _mm_storeu_si128(to + 1, pixels(x + 4));
    }
  }
  // The last columns, with the weight of each in its low half.
  for (; x < width; ++x) {
    const uint32_t weight = weights[x] & 0xFFFF;
    colorconv::StretchRow<kOutput, ColumnWeights::kAny>(line, index + x, &weight, out + x * Pixels<kOutput>::kBytes,
                                                        1, fill, blue_mask);
  }
}

}  // namespace sse2

#endif

// `kSse2` is for the baseline build, which blends and stretches in SSE2 intrinsics where the plain loops are slow.
template <PixelFormat kOutput, uint8_t kBlueMask, bool kSse2>
void Stretch(const Conversion& job) {
  constexpr int kBytes = Pixels<kOutput>::kBytes;
  const DestinationPlane out = job.destination[0];
  const int width = int(job.columns.size());
  WorkArea work(job.work);
  LineCache<kSse2> cache(job, work);
  int32_t* const column_index = work.Take<int32_t>(width);
  uint32_t* const column_weight = work.Take<uint32_t>(width);
  uint8_t* const spare = work.Take<uint8_t>(width * kBytes);
  for (int x = 0; x < width; ++x) column_index[x] = job.columns[x].index, column_weight[x] = job.columns[x].weight;

  const bool upright = out.x_step == kBytes;
  const ColumnWeights weights = ColumnWeightsOf(job.columns);
#if defined(__x86_64__)
  constexpr bool kUsesSse2 = kSse2 && kOutput != kBgr24;
  if (kUsesSse2 && weights == ColumnWeights::kAny) {
    for (int x = 0; x < width; ++x) column_weight[x] *= 0x10001;  // In both halves.
  }
#endif

  for (int y = 0; y < std::ssize(job.rows); ++y) {
    const Tap row = job.rows[y];
    if (upright && y > 0 && row.index == job.rows[y - 1].index && row.weight == job.rows[y - 1].weight) {
      std::memcpy(out.Row(y), out.Row(y - 1), size_t(width) * kBytes);  // A row that repeats the one above.
      continue;
    }
    const WideRgb* line = cache.LineAt(row);
    uint8_t* const pixels = upright ? out.Row(y) : spare;
    switch (weights) {
      case ColumnWeights::kNone:
        StretchRow<kOutput, ColumnWeights::kNone>(line, column_index, column_weight, pixels, width, job.fill,
                                                  kBlueMask);
        break;
      case ColumnWeights::kNoneOrHalf:
        StretchRow<kOutput, ColumnWeights::kNoneOrHalf>(line, column_index, column_weight, pixels, width, job.fill,
                                                        kBlueMask);
        break;
      case ColumnWeights::kAny:
#if defined(__x86_64__)
        if constexpr (kUsesSse2) {
          sse2::StretchRow<kOutput>(line, column_index, column_weight, pixels, width, job.fill, kBlueMask);
          break;
        }
#endif
        StretchRow<kOutput, ColumnWeights::kAny>(line, column_index, column_weight, pixels, width, job.fill,
                                                 kBlueMask);
        break;
    }
    if (upright) continue;
    for (int x = 0; x < width; ++x) std::memcpy(out.At(x, y), spare + x * kBytes, kBytes);
  }
}

}  // namespace

template <PixelFormat kOutput>
const KernelBuilds& StretchLinesBuilds() {
  static constexpr KernelBuilds kBuilds =
      kEveryBuild<Stretch<kOutput, 0xFF, true>, Stretch<kOutput, 0xFF, false>, Stretch<kOutput, 0xFF, false>>;
  return kBuilds;
}
template const KernelBuilds& StretchLinesBuilds<kRgb565>();
template const KernelBuilds& StretchLinesBuilds<kBgr24>();
template const KernelBuilds& StretchLinesBuilds<kBgrx32>();

const KernelBuilds& ExpandLinesToBgrx32Builds() {
  static constexpr KernelBuilds kBuilds =
      kEveryBuild<Stretch<kBgrx32, 0xF8, true>, Stretch<kBgrx32, 0xF8, false>, Stretch<kBgrx32, 0xF8, false>>;
  return kBuilds;
}

}  // namespace zvmp::colorconv
