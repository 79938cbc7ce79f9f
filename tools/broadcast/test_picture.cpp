#include "broadcast/test_picture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zvmp::broadcast {
namespace {

using Colour = std::array<uint8_t, 3>;

// BT.601; the bars at 75 %.
constexpr Colour kWhite = {235, 128, 128};
constexpr Colour kBlack = {16, 128, 128};
constexpr Colour kBars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                            {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};
constexpr Colour kPanels[] = {{60, 160, 110}, {70, 110, 170}, {80, 110, 100}, {65, 155, 160}, {90, 90, 150}};

constexpr int kFrameBits = 12;
constexpr int kMarkCells = 4 + kFrameBits;
constexpr int kRows = 18;  // The layout's unit of height.

// Five rows of three dots: one octal digit for each row.
constexpr std::string_view kGlyphNames = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.";
constexpr uint16_t kGlyphs[] = {075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717,
                                025755, 065656, 034443, 065556, 074647, 074644, 034553, 055755, 072227, 011152,
                                055655, 044447, 057755, 065555, 025552, 065644, 025563, 065655, 034216, 072222,
                                055557, 055552, 055775, 055255, 055222, 071247, 000002};
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

void Fill(const Canvas& canvas, int left, int top, int right, int bottom, Colour colour) {
  for (size_t plane = 0; plane < colour.size(); ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const int from = std::clamp(left, 0, canvas.width) >> shift;
    const int to = std::clamp(right, 0, canvas.width) >> shift;
    for (int y = top >> shift; y < std::min(bottom, canvas.height) >> shift; ++y) {
      std::fill_n(canvas.planes[plane] + y * canvas.strides[plane] + from, to - from, colour[plane]);
    }
  }
}

void DrawCentred(const Canvas& canvas, std::string_view text, int top, int dot) {
  const int advance = (kGlyphWidth + 1) * dot;
  int left = (canvas.width - static_cast<int>(text.size()) * advance + dot) / 4 * 2;
  for (const unsigned char letter : text) {
    const size_t index = kGlyphNames.find(static_cast<char>(std::toupper(letter)));
    for (int bit = 0; index != std::string_view::npos && bit < kGlyphWidth * kGlyphHeight; ++bit) {
      const int x = left + (kGlyphWidth - 1 - bit % kGlyphWidth) * dot;
      const int y = top + (kGlyphHeight - 1 - bit / kGlyphWidth) * dot;
      if ((kGlyphs[index] >> bit & 1) != 0) Fill(canvas, x, y, x + dot, y + dot, kWhite);
    }
    left += advance;
  }
}

}  // namespace

void DrawTestPicture(const Canvas& canvas, std::string_view label, PictureMark mark, unsigned frames_per_second) {
  const int width = canvas.width;
  const auto row = [&](int index) { return canvas.height * index / kRows / 2 * 2; };
  const auto column = [&](int index, int count) { return width * index / count / 2 * 2; };

  constexpr int kBarCount = std::size(kBars);
  for (int i = 0; i < kBarCount; ++i)
    Fill(canvas, column(i, kBarCount), 0, column(i + 1, kBarCount), row(9), kBars[i]);
  Fill(canvas, 0, row(9), width, canvas.height, kPanels[mark.clip_id % std::size(kPanels)]);

  // There and back in four seconds.
  const int way = 2 * static_cast<int>(frames_per_second);
  const int block = row(3);
  const int left = (width - block) * (way - std::abs(static_cast<int>(mark.frame) % (2 * way) - way)) / way / 2 * 2;
  Fill(canvas, left, row(3), left + block, row(3) + block, kWhite);

  const int dot = std::max(row(1) / 5 * 2, 2);
  char time[32];
  std::snprintf(time, sizeof time, "%u.%02u", mark.frame / frames_per_second, mark.frame % frames_per_second);
  DrawCentred(canvas, label, row(10), dot);
  DrawCentred(canvas, time, row(13), dot);

  const unsigned bits = mark.clip_id << kFrameBits | mark.frame % (1u << kFrameBits);
  for (int i = 0; i < kMarkCells; ++i) {
    Fill(canvas, column(i, kMarkCells), row(kRows - 2), column(i + 1, kMarkCells), canvas.height,
         (bits >> (kMarkCells - 1 - i) & 1) != 0 ? kWhite : kBlack);
  }
}

PictureMark ReadPictureMark(const uint8_t* luma, size_t stride, size_t width, size_t height) {
  const uint8_t* line = luma + height * (kRows - 1) / kRows * stride;
  unsigned bits = 0;
  for (size_t i = 0; i < kMarkCells; ++i) {
    bits = bits << 1 | (line[width * (2 * i + 1) / (2 * kMarkCells)] > (kWhite[0] + kBlack[0]) / 2);
  }
  return {.clip_id = bits >> kFrameBits, .frame = bits % (1u << kFrameBits)};
}

}  // namespace zvmp::broadcast
