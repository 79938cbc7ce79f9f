#include <algorithm>
#include <cstring>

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

// Each line holds one more entry than the source is wide, a copy of the last, so that the right neighbour of every
// column can be read without a test.
int LineLength(int width) { return width + 1; }

// Gives the source's rows in RGB, from the top down, converting none twice.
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
    for (ptrdiff_t x = 0; x < length; ++x)
      blend[x] = WeighPair(upper[x], lower[x], weight) >> kWeightBits & kWideMask;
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

template <PixelFormat kOutput, uint8_t kBlueMask>
void Stretch(const Conversion& job) {
  constexpr int kBytes = Pixels<kOutput>::kBytes;
  const DestinationPlane out = job.destination[0];
  const int width = int(job.columns.size());
  WorkArea work(job.work);
  LineCache cache(job, work);
  int32_t* const column_index = work.Take<int32_t>(width);
  uint32_t* const column_weight = work.Take<uint32_t>(width);
  uint8_t* const spare = work.Take<uint8_t>(width * kBytes);
  for (int x = 0; x < width; ++x) column_index[x] = job.columns[x].index, column_weight[x] = job.columns[x].weight;
  const bool upright = out.x_step == kBytes;
  const ColumnWeights weights = ColumnWeightsOf(job.columns);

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
  static constexpr KernelBuilds kBuilds = kEveryBuild<Stretch<kOutput, 0xFF>>;
  return kBuilds;
}
template const KernelBuilds& StretchLinesBuilds<kRgb565>();
template const KernelBuilds& StretchLinesBuilds<kBgr24>();
template const KernelBuilds& StretchLinesBuilds<kBgrx32>();

const KernelBuilds& ExpandLinesToBgrx32Builds() {
  static constexpr KernelBuilds kBuilds = kEveryBuild<Stretch<kBgrx32, 0xF8>>;
  return kBuilds;
}

}  // namespace zvmp::colorconv
