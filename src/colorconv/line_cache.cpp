#include <algorithm>

#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

constexpr int kWideRedShift = 21;
constexpr int kWideGreenShift = 10;
constexpr WideRgb kWideMask = 0x07E0FC1F;

WideRgb ToWide(Rgb pixel) {
  return WideRgb(pixel.red >> 2) << kWideRedShift | WideRgb(pixel.green >> 2) << kWideGreenShift | pixel.blue >> 3;
}

// The top eight bits of each channel of a weighted sum of `WideRgb`.
Rgb FromWideSum(uint32_t sum) {
  return {uint8_t(sum >> (kWideRedShift + kWeightBits - 2)), uint8_t(sum >> (kWideGreenShift + kWeightBits - 2)),
          uint8_t(sum >> (kWeightBits - 3))};
}

// Gives the source's rows in RGB, from the top down, converting none twice.
class LineCache {
 public:
  explicit LineCache(const Conversion& job) : job_(job) {}

  // The line at `row`, valid until the next call.
  const WideRgb* LineAt(Tap row) {
    const WideRgb* upper = Converted(row.index);
    if (row.weight == 0) return upper;
    const WideRgb* lower = Converted(row.next);
    WideRgb* blend = Buffer(kCachedRows);
    for (int x = 0; x < job_.size.width; ++x) blend[x] = row.Sum(upper[x], lower[x]) >> kWeightBits & kWideMask;
    return blend;
  }

 private:
  // The upper row of a blend, and a pair that starts with the lower one. The last buffer takes the blend.
  static constexpr int kCachedRows = kLineBufferCount - 1;

  WideRgb* Buffer(int index) const { return &job_.line_buffers[index * job_.size.width]; }

  const WideRgb* Converted(int row) {
    if (row >= first_unconverted_) ConvertRowPairToWide(row);
    return Buffer(row % kCachedRows);
  }

  // Both rows take the chroma of the first, even where that is an odd row.
  void ConvertRowPairToWide(int row) {
    const auto [luma, u, v] = job_.source;
    const uint8_t* in[] = {luma.Row(row), luma.Row(std::min(row + 1, job_.size.height - 1))};
    WideRgb* out[] = {Buffer(row % kCachedRows), Buffer((row + 1) % kCachedRows)};
    for (int i = 0; i < job_.size.width / 2; ++i) {
      const Chroma chroma(u.Row(row / 2)[i], v.Row(row / 2)[i]);
      for (int n = 0; n < 4; ++n) {
        const int x = 2 * i + n % 2;
        out[n / 2][x] = ToWide(chroma.WithLuma(in[n / 2][x]));
      }
    }
    first_unconverted_ = row + 2;
  }

  const Conversion& job_;
  int first_unconverted_ = 0;
};

template <PixelFormat kOutput>
void Stretch(const Conversion& job, uint8_t blue_mask) {
  const DestinationPlane out = job.destination[0];
  LineCache cache(job);
  for (int y = 0; y < std::ssize(job.rows); ++y) {
    const WideRgb* line = cache.LineAt(job.rows[y]);
    for (int x = 0; x < std::ssize(job.columns); ++x) {
      const Tap column = job.columns[x];
      Rgb pixel = FromWideSum(column.Sum(line[column.index], line[column.next]));
      pixel.blue &= blue_mask;
      StorePixel<kOutput>(out.At(x, y), pixel, job.fill);
    }
  }
}

}  // namespace

template <PixelFormat kOutput>
void StretchLines(const Conversion& job) {
  Stretch<kOutput>(job, /*blue_mask=*/0xFF);
}
template void StretchLines<kRgb565>(const Conversion&);
template void StretchLines<kBgr24>(const Conversion&);
template void StretchLines<kBgrx32>(const Conversion&);

void ExpandLinesToBgrx32(const Conversion& job) { Stretch<kBgrx32>(job, /*blue_mask=*/0xF8); }

}  // namespace zvmp::colorconv
