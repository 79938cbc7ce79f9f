/*
 * Converts whole frames without scaling: YUV to RGB by table, RGB to 4:2:0 by integer weights, and
 * between YUV layouts by moving bytes. Loops run over the source's size, and writes go through the
 * destination's steps, which is how the kernels that allow it rotate. The 4:2:0 layouts share one
 * chroma sample among 2 x 2 pixels, so the loops count in pairs and expect even sizes.
 */
#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

// BT.601 in 8 fraction bits.
struct RgbWeights {
  int red;
  int green;
  int blue;
  int offset;

  // Needs no clamping, as the weights keep results in range: white gives 219 * 255 >> 8 = 218,
  // plus 16 is 234. The chroma weights sum to zero, so any grey gives 128. Negative sums shift
  // towards minus infinity, and the lowest chroma is 16.
  uint8_t Apply(Rgb pixel, int rounding) const {
    return uint8_t(((red * pixel.red + green * pixel.green + blue * pixel.blue + rounding) >> 8) + offset);
  }
};
constexpr RgbWeights kToY{65, 129, 25, kLumaBlack};
constexpr RgbWeights kToU{-38, -74, 112, kChromaZero};
constexpr RgbWeights kToV{112, -94, -18, kChromaZero};

Size Halved(Size size) { return {size.width / 2, size.height / 2}; }

}  // namespace

template <PixelFormat kInput, PixelFormat kOutput>
void YuvToRgb(const Conversion& job) {
  constexpr int kRowsPerChroma = kInput == kYuv420 ? 2 : 1;
  const auto [luma, u_plane, v_plane] = job.source;
  const DestinationPlane out = job.destination[0];
  for (int j = 0; j < job.size.height / kRowsPerChroma; ++j) {
    for (int i = 0; i < job.size.width / 2; ++i) {
      const uint8_t u = u_plane.Row(j)[i];
      const uint8_t v = v_plane.Row(j)[i];
      const Chroma chroma(u, v);
      // Visits the pixels that share this chroma pair, left to right and then down: for 4:2:0, `n`
      // = 3 is the lower right one.
      for (int n = 0; n < 2 * kRowsPerChroma; ++n) {
        const int x = 2 * i + n % 2;
        const int y = kRowsPerChroma * j + n / 2;
        const uint8_t sample = luma.Row(y)[x];
        // The key is laid out as Y, U, V from bit 16 down, so Y 16 with neutral chroma matches
        // 0x108080. It is compared before conversion, on the exact source bytes.
        if (kOutput == kKeyedRgb555 && uint32_t(sample << 16 | u << 8 | v) == job.color_key) {
          StoreWord(out.At(x, y), 0);
        } else {
          StorePixel<kOutput>(out.At(x, y), chroma.WithLuma(sample), job.fill);
        }
      }
    }
  }
}
// The header only declares the template, so a pair of formats that is used elsewhere must be
// instantiated here to link.
template void YuvToRgb<kYuv420, kRgb565>(const Conversion&);
template void YuvToRgb<kYuv420, kBgr24>(const Conversion&);
template void YuvToRgb<kYuv420, kBgrx32>(const Conversion&);
template void YuvToRgb<kYuv420, kKeyedRgb555>(const Conversion&);
template void YuvToRgb<kYuv422, kRgb565>(const Conversion&);

// The chroma of a 2 x 2 block is that of one pixel in its lower row.
template <PixelFormat kInput>
void RgbToYuv420(const Conversion& job) {
  // Half of the 8-bit fraction rounds to nearest; RGB565 input is rounded down instead.
  constexpr int kRounding = kInput == kRgb565 ? 0 : 128;
  constexpr int kChromaColumn = kInput == kRgb565 ? 0 : 1;
  const SourcePlane in = job.source[0];
  const auto [luma, u, v] = job.destination;
  for (int y = 0; y < job.size.height; ++y) {
    for (int x = 0; x < job.size.width; ++x) {
      const Rgb pixel = LoadPixel<kInput>(in.At(x, y));
      *luma.At(x, y) = kToY.Apply(pixel, kRounding);
      // With 32-bit input, chroma sample (1, 0) comes from pixel (3, 1); with RGB565 it comes from
      // (2, 1).
      if (y % 2 == 1 && x % 2 == kChromaColumn) {
        *u.At(x / 2, y / 2) = kToU.Apply(pixel, kRounding);
        *v.At(x / 2, y / 2) = kToV.Apply(pixel, kRounding);
      }
    }
  }
}
template void RgbToYuv420<kRgb565>(const Conversion&);
template void RgbToYuv420<kBgrx32>(const Conversion&);
template void RgbToYuv420<kRgbx32>(const Conversion&);

void Rgb565ToBgrx32(const Conversion& job) {
  const SourcePlane in = job.source[0];
  const DestinationPlane out = job.destination[0];
  for (int y = 0; y < job.size.height; ++y) {
    for (int x = 0; x < job.size.width; ++x) {
      StorePixel<kBgrx32>(out.At(x, y), LoadPixel<kRgb565>(in.At(x, y)), job.fill);
    }
  }
}

void CopyYuv420(const Conversion& job) {
  CopyPlane(job.source[0], job.destination[0], job.size);
  CopyPlane(job.source[1], job.destination[1], Halved(job.size));
  CopyPlane(job.source[2], job.destination[2], Halved(job.size));
}

void Yuv420ToNv12(const Conversion& job) {
  Conversion planar = job;
  // Points the U and V planes at alternate bytes of the one interleaved plane, so that the planar
  // copy does the interleaving. Both are derived from `job`, because `planar.destination[1]` has
  // already been replaced when V is set.
  planar.destination[1] = job.destination[1].Component(0, 2);
  planar.destination[2] = job.destination[1].Component(1, 2);
  CopyYuv420(planar);
}

template <PixelFormat kOutput>
void Yuv420ToPacked(const Conversion& job) {
  constexpr int kFirstLuma = kOutput == kYuyv ? 0 : 1;
  constexpr int kFirstChroma = 1 - kFirstLuma;
  const auto [luma, u, v] = job.source;
  const DestinationPlane out = job.destination[0];
  for (int y = 0; y < job.size.height; ++y) {
    for (int i = 0; i < job.size.width / 2; ++i) {
      // `At` gets the index of a pixel pair, so the destination's column step must span the four
      // bytes written here. YUYV puts luma in bytes 0 and 2, UYVY in bytes 1 and 3.
      uint8_t* pair = out.At(i, y);
      pair[kFirstLuma] = luma.Row(y)[2 * i];
      pair[kFirstLuma + 2] = luma.Row(y)[2 * i + 1];
      // Rows 0 and 1 both read chroma row 0, which repeats the chroma vertically without blending.
      pair[kFirstChroma] = u.Row(y / 2)[i];
      pair[kFirstChroma + 2] = v.Row(y / 2)[i];
    }
  }
}
template void Yuv420ToPacked<kYuyv>(const Conversion&);
template void Yuv420ToPacked<kUyvy>(const Conversion&);

}  // namespace zvmp::colorconv
