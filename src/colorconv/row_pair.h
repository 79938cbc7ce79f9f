// Converting two rows of 4:2:0 that share a chroma row, in plain loops that the compiler turns into vector code.
// They reach the very values of color_tables.h by arithmetic alone, with every intermediate in 16 bits; the casts
// are what keeps the lanes that narrow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"

namespace zvmp::colorconv {

// A gain as a whole number and a fraction of 2^15.
struct Gain {
  consteval Gain(double gain)
      : whole(int16_t(gain)), fraction(int16_t((gain - whole) * (1 << 15) + (gain < 0 ? -0.5 : 0.5))) {}

  // The nearest integer to the gain times `distance`, which is at most 255.
  int16_t Round(int16_t distance) const {
    const int16_t halves = int16_t(int16_t(4 * distance) * fraction >> 16);
    return int16_t(whole * distance + (int16_t(halves + 1) >> 1));
  }
  // As the tables have it: one more for a negative product.
  int16_t Term(int16_t distance) const {
    return int16_t(Round(distance) + (whole < 0 ? distance > 0 : distance < 0));
  }

  int16_t whole;
  int16_t fraction;
};

// What chroma adds to a channel takes 17 bits, so it is held as whole levels and a remainder of this many bits.
inline constexpr int kRestMask = (1 << kTermBits) - 1;

class ChannelTerm {
 public:
  ChannelTerm(int16_t halved, bool low_bit)
      : levels_(int16_t(halved >> (kTermBits - 1))), rest_(uint16_t((2 * halved & kRestMask) + low_bit)) {}

  uint16_t With(uint16_t luma) const {
    const int16_t level = int16_t((uint16_t(luma + rest_) >> kTermBits) + levels_);
    return uint16_t(std::min<int16_t>(std::max<int16_t>(level, 0), 255));
  }

 private:
  int16_t levels_;
  uint16_t rest_;
};

inline constexpr int kWideRedShift = 21;
inline constexpr int kWideGreenShift = 10;
inline constexpr WideRgb kWideMask = 0x07E0FC1F;

// How each layout stores a pixel from its 8-bit channels.
template <PixelFormat kOutput>
struct Pixels {
  static constexpr int kBytes = kOutput == PixelFormat::kRgb565 ? 2 : kOutput == PixelFormat::kBgr24 ? 3 : 4;
  static void Store(uint8_t* out, uint16_t r, uint16_t g, uint16_t b, uint16_t high_fill) {
    if constexpr (kOutput == PixelFormat::kRgb565) {
      StoreWord(out, uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3));
    } else if constexpr (kOutput == PixelFormat::kBgr24) {
      out[0] = uint8_t(b), out[1] = uint8_t(g), out[2] = uint8_t(r);
    } else {
      static_assert(kOutput == PixelFormat::kBgrx32);
      StoreWord(out, uint16_t(g << 8 | b));
      StoreWord(out + 2, uint16_t(high_fill | r));
    }
  }
};

// The line buffers' layout.
struct WidePixels {
  static constexpr int kBytes = sizeof(WideRgb);
  // In two 16-bit halves, as the 32-bit layout is stored, so that vector code never widens its lanes.
  static void Store(uint8_t* out, uint16_t r, uint16_t g, uint16_t b, uint16_t) {
    constexpr int kHalfBits = 16;
    StoreWord(out, uint16_t((g >> 2) << kWideGreenShift | b >> 3));
    StoreWord(out + 2, uint16_t((r >> 2) << (kWideRedShift - kHalfBits)));
  }
};

/// Two rows of luma with their row of chroma, `pairs` columns of each.
template <typename Layout>
void ConvertRowPair(const uint8_t* __restrict upper, const uint8_t* __restrict lower, const uint8_t* __restrict u,
                    const uint8_t* __restrict v, uint8_t* __restrict upper_out, uint8_t* __restrict lower_out,
                    ptrdiff_t pairs, uint8_t fill) {
  constexpr int kPixelBytes = Layout::kBytes;
  const uint16_t high_fill = uint16_t(fill << 8);
  for (ptrdiff_t i = 0; i < pairs; ++i) {
    const int16_t du = int16_t(u[i] - kChromaZero);
    const int16_t dv = int16_t(v[i] - kChromaZero);
    const ChannelTerm red(Gain(kRedFromV).Term(dv), dv > 0);
    const ChannelTerm green(int16_t(Gain(kGreenFromV).Term(dv) + Gain(kGreenFromU).Term(du)), false);
    const ChannelTerm blue(Gain(kBlueFromU).Term(du), du > 0);

    const auto store = [&](uint8_t* out, int16_t sample) {
      const uint16_t luma = uint16_t(Gain(kLumaGain).Round(std::max<int16_t>(int16_t(sample - kLumaBlack), 0)));
      Layout::Store(out, red.With(luma), green.With(luma), blue.With(luma), high_fill);
    };
    // Two luma samples read as one word stay in the lane of their chroma.
    const auto store_pair = [&](uint8_t* out, uint16_t samples) {
      store(out, int16_t(samples & 0xFF));
      store(out + kPixelBytes, int16_t(samples >> 8));
    };
    store_pair(upper_out + 2 * kPixelBytes * i, LoadWord(upper + 2 * i));
    store_pair(lower_out + 2 * kPixelBytes * i, LoadWord(lower + 2 * i));
  }
}

using RowPairKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*,
                               ptrdiff_t, uint8_t);

}  // namespace zvmp::colorconv
