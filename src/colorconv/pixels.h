// Reading and writing single RGB pixels, at any alignment.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "colorconv/color_converter.h"

namespace zvmp::colorconv {

// Converts one pixel between its bytes in memory and an `Rgb` of 8-bit channels, with the format
// chosen at compile time. `LoadPixel` and `StorePixel` go through `LoadWord` and `StoreWord` for
// the 16-bit formats and touch single bytes for the others, so no address needs alignment. The two
// accept different formats: kRgbx32 can only be loaded and kKeyedRgb555 only stored, and a format
// that a function doesn't handle stops the build.
static_assert(std::endian::native == std::endian::little, "Words are stored as they lie in memory");

inline uint16_t LoadWord(const uint8_t* at) {
  uint16_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
inline void StoreWord(uint8_t* at, uint16_t word) { std::memcpy(at, &word, sizeof word); }

constexpr uint8_t ClampToByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

/// Formats with fewer bits keep the top ones of each channel, and give zeros for the rest.
struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

template <PixelFormat kFormat>
Rgb LoadPixel(const uint8_t* at) {
  if constexpr (kFormat == PixelFormat::kRgb565) {
    const uint16_t word = LoadWord(at);
    // The casts cut off the bits of the channel above: 0xFFFF gives 248, 252, 248.
    return {uint8_t(word >> 11 << 3), uint8_t(word >> 5 << 2), uint8_t(word << 3)};
  } else if constexpr (kFormat == PixelFormat::kRgbx32) {
    return {at[0], at[1], at[2]};
  } else {
    static_assert(kFormat == PixelFormat::kBgr24 || kFormat == PixelFormat::kBgrx32);
    return {at[2], at[1], at[0]};
  }
}

template <PixelFormat kFormat>
void StorePixel(uint8_t* at, Rgb pixel, uint8_t fill) {
  if constexpr (kFormat == PixelFormat::kRgb565) {
    StoreWord(at, uint16_t(pixel.red >> 3 << 11 | pixel.green >> 2 << 5 | pixel.blue >> 3));
  } else if constexpr (kFormat == PixelFormat::kKeyedRgb555) {
    // Bit 0 is set in every pixel, so black is stored as 1 and nothing as 0.
    StoreWord(at, uint16_t(pixel.red >> 3 << 11 | pixel.green >> 3 << 6 | pixel.blue >> 3 << 1 | 1));
  } else {
    static_assert(kFormat == PixelFormat::kBgr24 || kFormat == PixelFormat::kBgrx32);
    at[0] = pixel.blue;
    at[1] = pixel.green;
    at[2] = pixel.red;
    // With three bytes to a pixel, at[3] would belong to the next one.
    if constexpr (kFormat == PixelFormat::kBgrx32) at[3] = fill;
  }
}

}  // namespace zvmp::colorconv
