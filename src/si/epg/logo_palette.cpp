/*
 * Builds the fixed palette as two PNG chunks and puts them in front of the image data, copying all
 * other bytes unchanged. The base colours come first and opaque, then the same colours again at
 * half opacity until 128 entries are full.
 */
#include "si/epg/logo_palette.h"

#include <array>

#include <zlib.h>

#include "framework/containers.h"

namespace zvmp::si {
namespace {

using Color = std::array<uint8_t, 3>;

constexpr uint8_t kLevels[] = {0, 85, 170, 255};
constexpr size_t kPrimaryCount = 8;  // Black, red, green, yellow, blue, magenta, cyan, white.
constexpr size_t kTransparentIndex = 8;
constexpr uint8_t kOpaque = 255;
constexpr uint8_t kHalfOpaque = 128;
constexpr size_t kPaletteSize = 128;
constexpr size_t kChunkLengthSize = 4;

/// The first half of the palette. At the place of the transparent colour it is black.
std::vector<Color> BaseColors() {
  std::vector<Color> colors;
  // Bits 1, 2 and 4 of the number switch red, green and blue, so 3 is yellow. The second round
  // starts at index 8 with black once more, which is the transparent place.
  for (const uint8_t level : {kLevels[3], kLevels[2]}) {
    for (size_t primary = 0; primary < kPrimaryCount; ++primary) {
      const auto part = [&](size_t bit) { return (primary & bit) != 0 ? level : uint8_t{0}; };
      colors.push_back({part(1), part(2), part(4)});
    }
  }
  for (const uint8_t red : kLevels) {
    for (const uint8_t green : kLevels) {
      for (const uint8_t blue : kLevels) {
        // Of the 64 mixes 15 are there already, so 49 join the 16 and make 65 colours, the first
        // of them {0, 0, 85} at index 16.
        if (const Color mix = {red, green, blue}; !ContainsValue(colors, mix)) colors.push_back(mix);
      }
    }
  }
  return colors;
}

void AppendWord(Bytes& png, uint32_t word) {
  for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(word >> shift));
}

void AppendChunk(Bytes& png, std::string_view type, ByteSpan data) {
  AppendWord(png, static_cast<uint32_t>(data.size()));
  // PNG's length field counts the data alone, while the CRC covers type and data, hence a start
  // behind the length.
  const size_t start = png.size();
  Append(png, AsBytes(type));
  Append(png, data);
  AppendWord(png, static_cast<uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
}

void AppendPalette(Bytes& png) {
  const std::vector<Color> base = BaseColors();
  Bytes colors;
  for (const Color& color : base) Append(colors, color);
  Bytes alphas(base.size(), kOpaque);
  alphas[kTransparentIndex] = 0;
  // Adds 128 - 65 = 63 entries: index 65 repeats colour 0 and, with 8 left out, 73 repeats colour
  // 9.
  for (size_t i = 0; alphas.size() < kPaletteSize; ++i) {
    if (i == kTransparentIndex) continue;
    Append(colors, base[i]);
    alphas.push_back(kHalfOpaque);
  }
  AppendChunk(png, "PLTE", colors);
  AppendChunk(png, "tRNS", alphas);
}

}  // namespace

Bytes InsertLogoPalette(ByteSpan logo) {
  // Starting at 4 keeps type - kChunkLengthSize from going below zero. PNG wants PLTE, then tRNS,
  // ahead of IDAT, so they go in before its length field.
  const size_t type = AsText(logo).find("IDAT", kChunkLengthSize);
  if (type == std::string_view::npos) return {};
  Bytes png = ToBytes(logo.first(type - kChunkLengthSize));
  AppendPalette(png);
  Append(png, logo.subspan(type - kChunkLengthSize));
  return png;
}

}  // namespace zvmp::si
