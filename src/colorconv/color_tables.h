// YUV to RGB by table: ITU-R BT.601, studio range, at neutral brightness, contrast and saturation.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "colorconv/pixels.h"

namespace zvmp::colorconv {

inline constexpr int kLumaBlack = 16;
inline constexpr int kChromaZero = 128;
/// The terms that are summed for a channel have this many fraction bits.
inline constexpr int kTermBits = 7;

inline constexpr double kLumaGain = 149.0410944;  // 1.16438355 x 128
// The chroma gains are scaled by 64 only, which keeps their products within 16 bits.
inline constexpr double kRedFromV = 102.1457376;
inline constexpr double kGreenFromV = -52.0299552;
inline constexpr double kGreenFromU = -25.0727424;
inline constexpr double kBlueFromU = 129.1027872;

struct ChromaEntry {
  int16_t own;  ///< Blue for U, red for V.
  int16_t green;
};

struct YuvToRgbTables {
  std::array<uint16_t, 256> y;
  std::array<ChromaEntry, 256> u;
  std::array<ChromaEntry, 256> v;
};

consteval YuvToRgbTables BuildYuvToRgbTables() {
  // Truncation makes this lopsided: a negative product ends up one above the nearest integer.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): the tables are meant to round this way, as said above.
  const auto term = [](double gain, int distance) { return static_cast<int>(gain * distance + 0.5); };
  YuvToRgbTables tables{};
  for (int i = 0; i < 256; ++i) {
    const int chroma = i - kChromaZero;
    tables.y[i] = uint16_t(term(kLumaGain, std::max(i - kLumaBlack, 0)));
    tables.u[i] = {int16_t(term(kBlueFromU, chroma)), int16_t(term(kGreenFromU, chroma))};
    tables.v[i] = {int16_t(term(kRedFromV, chroma)), int16_t(term(kGreenFromV, chroma))};
  }
  return tables;
}

inline constexpr YuvToRgbTables kYuvToRgb = BuildYuvToRgbTables();

/// What one chroma pair adds to each channel, looked up once for all the pixels that share it.
class Chroma {
 public:
  Chroma(uint8_t u, uint8_t v)
      : red_(OwnTerm(kYuvToRgb.v[v])),
        green_(2 * (kYuvToRgb.u[u].green + kYuvToRgb.v[v].green)),
        blue_(OwnTerm(kYuvToRgb.u[u])) {}

  Rgb WithLuma(uint8_t y) const {
    const int luma = kYuvToRgb.y[y];
    return {Channel(luma + red_), Channel(luma + green_), Channel(luma + blue_)};
  }

 private:
  // The sign of the green term is the lowest bit of the other.
  static int OwnTerm(ChromaEntry entry) { return 2 * entry.own + (entry.green < 0); }
  static uint8_t Channel(int sum) { return ClampToByte(sum >> kTermBits); }

  int red_;
  int green_;
  int blue_;
};

}  // namespace zvmp::colorconv
