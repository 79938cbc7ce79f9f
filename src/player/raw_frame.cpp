/*
 * Converts a planar 4:2:0 frame into tightly packed 32-bit pixels, then walks the source planes
 * again and clears the alpha of pixels whose three samples equal the key colour. The conversion
 * must run first, as it writes the alpha bytes too.
 */
#include "player/raw_frame.h"

#include "colorconv/whole_frame.h"

namespace zvmp {
namespace {

constexpr size_t kPixelSize = 4;
constexpr size_t kAlphaByte = 3;
constexpr uint8_t kOpaque = 0xFF;
// Keeps the size of the result within 32 bits.
constexpr uint32_t kLongestSide = 16384;

}  // namespace

std::optional<Bytes> ConvertKeyedFrame(const EngineRawFrame& frame) {
  // At the limit the result takes 4 * 16384 * 16384 = 2^30 bytes, and both sides fit the int32_t
  // casts below.
  if (frame.width > kLongestSide || frame.height > kLongestSide) return std::nullopt;
  const auto width = static_cast<int32_t>(frame.width);
  const auto height = static_cast<int32_t>(frame.height);
  const auto planes = std::to_array(frame.planes);
  colorconv::Strides strides;
  std::ranges::copy(frame.strides, strides.begin());

  Bytes pixels(kPixelSize * frame.width * frame.height);
  if (Failed(colorconv::ConvertWholeFrame(colorconv::ColorFormatCode::kYuv420ToBgrx32, width, height, planes,
                                          strides, {pixels.data()}, {width * int32_t{kPixelSize}}, kOpaque))) {
    return std::nullopt;
  }

  uint8_t* pixel = pixels.data();
  for (ptrdiff_t row = 0; row < height; ++row) {
    const uint8_t* y = planes[0] + row * strides[0];
    // Each chroma sample serves two rows and two columns: row 5, x 7 reads chroma row 2, byte 3.
    const uint8_t* u = planes[1] + row / 2 * strides[1];
    const uint8_t* v = planes[2] + row / 2 * strides[2];
    for (int32_t x = 0; x < width; ++x, pixel += kPixelSize) {
      if (y[x] == frame.key_y && u[x / 2] == frame.key_u && v[x / 2] == frame.key_v) pixel[kAlphaByte] = 0;
    }
  }
  return pixels;
}

}  // namespace zvmp
