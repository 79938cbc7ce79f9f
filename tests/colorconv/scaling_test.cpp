// Each scaler against its arithmetic written out the long way, on noise.
#include <gtest/gtest.h>

#include "picture.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;
using Line = std::vector<uint32_t>;

// Red lies in bits 21 to 26, green in bits 10 to 15 and blue in bits 0 to 4. The five clear bits
// above each channel leave room for a factor of up to 32, so one multiplication weighs all three
// at once.
constexpr uint32_t kWideMask = 0x07E0FC1F;

// A sample position in 16.16 fixed point. The step is rounded down before it is multiplied, so the
// last output element can fall short of the last source element: from 8 to 4 the step is 152917
// and element 3 lands on 458751, which is element 6 with weight 31, not element 7. The destination
// must be at least 2, and 32768 is the largest source whose product fits an int.
struct Position {
  Position(int i, int source, int destination) {
    const int position = i * ((source - 1) * 65536 / (destination - 1));
    at = position >> 16;
    next = std::min(at + 1, source - 1);
    weight = position >> 11 & 31;
  }
  int at, next, weight;
};

// Blends down both columns first, keeping one extra bit, and then across, where the shift by 6
// removes that bit and the 32 of the weights. With 10 above 20 and a weight of 16, a column gives
// (160 + 320) >> 4 = 30, and two such columns give 30 * 32 >> 6 = 15.
int SampleBilinear(const Picture& in, int plane, Position x, Position y) {
  const auto vertical = [&](int column) {
    const int top = in.Get(plane, column, y.at), bottom = in.Get(plane, column, y.next);
    return ((bottom - top) * y.weight + top * 32) >> 4;
  };
  return ((vertical(x.next) - vertical(x.at)) * x.weight + vertical(x.at) * 32) >> 6;
}

TEST(Bilinear, SamplesLumaAndTakesTheNearestChromaOf420) {
  const struct {
    Size from, to;
    uint32_t rotation;
  } cases[] = {{{8, 8}, {4, 4}, 0},     {{36, 12}, {36, 8}, 0},  {{36, 12}, {20, 28}, 0},
               {{32768, 4}, {8, 4}, 0}, {{36, 12}, {72, 24}, 5}, {{4, 8}, {2048, 4}, 0}};
  for (const auto& c : cases) {
    const Picture in = Picture::Random(kYuv420, c.from);
    const auto column = [&](int x) { return Position(x, c.from.width, c.to.width); };
    const auto row = [&](int y) { return Position(y, c.from.height, c.to.height); };
    const auto upright = [&](int y) { return c.rotation ? c.to.height - 1 - y : y; };
    const auto luma = [&](int x, int y) { return SampleBilinear(in, 0, column(x), row(upright(y))); };
    // Each block of two by two output pixels shares one chroma sample. The shift by 2 averages the
    // two luma positions and halves them for the half-size plane: from 8 to 4, columns 2 and 3 sit
    // at 4 and 6, and (4 + 6 + 1) >> 2 picks chroma column 2.
    const auto chroma = [&](int plane, int x, int y) {
      return in.Get(plane, (column(x & ~1).at + column(x | 1).at + 1) >> 2,
                    (row(upright(y) & ~1).at + row(upright(y) | 1).at + 1) >> 2);
    };
    const Picture yuv = Convert(Settings(0x000, c.from, c.to, c.rotation), in);
    EXPECT_TRUE(yuv.Holds(0, luma));
    for (const int i : {1, 2}) EXPECT_TRUE(yuv.Holds(i, [&](int x, int y) { return chroma(i, 2 * x, 2 * y); }));
    for (const uint32_t code : {0x003, 0x004, 0x005}) {
      if (code == 0x003 && c.rotation) continue;  // Enlarged through the line cache.
      EXPECT_TRUE(
          Convert(Settings(code, c.from, c.to, c.rotation), in)
              .Holds(0, [&](int x,
                            int y) { return ReferencePixel(code, luma(x, y), chroma(1, x, y), chroma(2, x, y)); }))
          << code << " to width " << c.to.width;
    }
  }
}

TEST(Bilinear, ScalesTheOtherInputs) {
  constexpr Size kFrom{36, 12};
  for (const Size to : {kFrom, Size{20, 8}, Size{52, 28}}) {
    const auto check = [&](uint32_t code, auto pixel) {
      const Picture in = Picture::Random(InputOf(ColorFormatCode{code}), kFrom);
      EXPECT_TRUE(Convert(Settings(code, kFrom, to), in)
                      .Holds(0,
                             [&](int x, int y) {
                               return pixel(in, Position(x, kFrom.width, to.width),
                                            Position(y, kFrom.height, to.height));
                             }))
          << to.width << " wide, code " << std::hex << code;
    };
    // One channel of packed RGB, times 32.
    const auto channel = [](const Picture& in, Position x, Position y, int shift, uint32_t mask) {
      // The blend down is rounded back to the channel's own range, so the factor of 32 in the
      // result comes from the blend across alone.
      const auto vertical = [&](int c) {
        return ((in.Get(0, c, y.at) >> shift & mask) * (32 - y.weight) +
                (in.Get(0, c, y.next) >> shift & mask) * y.weight) >>
               5;
      };
      return vertical(x.next) * x.weight + vertical(x.at) * (32 - x.weight);
    };
    check(0x103, [](const Picture& in, Position x, Position y) {
      // Chroma has half the columns of luma but all of its rows, so it is blended down and merely
      // picked across.
      const auto chroma = [&](int i) {
        return (in.Get(i, x.at / 2, y.at) * (32 - y.weight) + in.Get(i, x.at / 2, y.next) * y.weight) >> 5;
      };
      return ReferencePixel(0x103, SampleBilinear(in, 0, x, y), chroma(1), chroma(2));
    });
    check(0x205, [](const Picture& in, Position x, Position y) {
      return ReferencePixel(0x205, SampleBilinear(in, 0, x, y), SampleBilinear(in, 1, x, y),
                            SampleBilinear(in, 2, x, y));
    });
    check(0x303, [&](const auto&... at) {
      return channel(at..., 11, 31) >> 5 << 11 | channel(at..., 5, 63) >> 5 << 5 | channel(at..., 0, 31) >> 5;
    });
    // Five bits of each shift take off the factor of 32 and the rest cut the depth: 255 * 32 =
    // 8160 becomes 31 when shifted by 8 and 63 when shifted by 7.
    check(0x403, [&](const auto&... at) {
      return channel(at..., 16, 255) >> 8 << 11 | channel(at..., 8, 255) >> 7 << 5 | channel(at..., 0, 255) >> 8;
    });
    // The top byte is expected to be zero here, not `kFill` as in the pixels made from YUV.
    check(0x404, [&](const auto&... at) {
      return channel(at..., 16, 255) >> 5 << 16 | channel(at..., 8, 255) >> 5 << 8 | channel(at..., 0, 255) >> 5;
    });
  }
}

// Converts one row to words laid out as in `kWideMask`. A luma row past the end repeats the last
// one, which `CachedLines` relies on when it asks for the row after next; the chroma row is not
// clamped and must exist.
Line WideRow(const Picture& in, int row, int chroma_row) {
  Line line;
  for (int x = 0; x < in.Elements(0).width; ++x) {
    const ReferenceChroma chroma(in.Get(1, x / 2, chroma_row), in.Get(2, x / 2, chroma_row));
    const int luma = ReferenceChroma::Luma(in.Get(0, x, std::min(row, in.Elements(0).height - 1)));
    line.push_back(chroma.Red(luma, 6) << 21 | chroma.Green(luma, 6) << 10 | chroma.Blue(luma, 5));
  }
  return line;
}
Line WideRow(const Picture& in, int row) { return WideRow(in, row, row / 2); }

// Weighs `b` by `weight` out of `total`.
Line Blend(Line a, const Line& b, uint32_t weight, uint32_t total) {
  // The fraction of each channel falls into the gap below it, where the mask clears it. `total`
  // may be at most 32, or a channel would run into its neighbour.
  for (size_t i = 0; i < a.size(); ++i) a[i] = (a[i] * (total - weight) + b[i] * weight) / total & kWideMask;
  return a;
}

// Three lines that change roles, each with the number of the row that it holds.
std::vector<Line> CachedLines(const Picture& in, int height) {
  // The lines are kept, not converted afresh, because a row's chroma depends on how it was loaded.
  // Row 2 loaded together with row 1 takes chroma row 0, but loaded as the row after row 1 it
  // takes chroma row 1.
  Line a, b, c;
  int in_a = -1, in_b = -1, in_c = -1;
  std::vector<Line> lines;
  for (int y = 0; y < height; ++y) {
    const Position row(y, in.Elements(0).height, height);
    const int r = row.at;
    if (in_a != r && in_b == r) {
      // Moving down by one row converts nothing if the line after is held: with rows 0, 1 and 2 in
      // the lines, a step to row 1 leaves 1 in `a` and 2 in `b`.
      std::swap(a, b), std::swap(b, c), in_b = in_c;
    } else if (in_a != r && in_c != r) {
      a = WideRow(in, r, r / 2), b = WideRow(in, r + 1, r / 2), in_b = r + 1;
    } else if (in_a != r) {
      std::swap(a, c);
    }
    in_a = r;
    // With a weight of zero `a` alone is output, so `b` may stay stale or empty until a later row
    // needs it.
    if (row.weight != 0 && in_b != r + 1) {
      b = WideRow(in, r + 1, (r + 1) / 2), c = WideRow(in, r + 2, (r + 1) / 2), in_b = r + 1, in_c = r + 2;
    }
    lines.push_back(row.weight == 0 ? a : Blend(a, b, row.weight, 32));
  }
  return lines;
}

// For 8-bit channels red and green also take the two bits below them, which hold a fraction if the
// blend was not masked. Blue has no bits below it, so 31 becomes 248.
uint32_t Pack(uint32_t code, uint32_t wide) {
  if (code == 0x003) return (wide >> 22 & 31) << 11 | (wide >> 10 & 63) << 5 | (wide & 31);
  return kFill << 24 | (wide >> 19 & 0xFF) << 16 | (wide >> 8 & 0xFF) << 8 | (wide & 31) << 3;
}

TEST(LineCache, BlendsConvertedRows) {
  const struct {
    uint32_t code;
    Size from, to;
    uint32_t scale_mode, rotation;
  } cases[] = {
      {0x003, {176, 144}, {352, 288}, 1}, {0x003, {320, 240}, {480, 272}, 2}, {0x003, {8, 12}, {20, 24}, 1, 4},
      {0x003, {36, 12}, {40, 16}, 0, 4},  {0x003, {4, 4}, {32768, 8}, 9},     {0x005, {4, 4}, {8, 8}, 0},
      {0x005, {320, 240}, {480, 272}, 1}, {0x004, {8, 12}, {20, 24}, 1},      {0x004, {176, 144}, {264, 100}, 1},
      {0x004, {8, 100}, {12, 12}, 1},     {0x004, {8, 64}, {12, 28}, 1},      {0x004, {8, 16}, {12, 16}, 1}};
  for (const auto& c : cases) {
    const Picture in = Picture::Random(kYuv420, c.from);
    const std::vector<Line> lines = CachedLines(in, c.to.height);
    EXPECT_TRUE(Convert(Settings(c.code, c.from, c.to, c.rotation, c.scale_mode), in)
                    .Holds(0,
                           [&](int x, int y) {
                             // A rotation mirrors the columns in these cases, while the rows keep
                             // their order.
                             const Position at(c.rotation ? c.to.width - 1 - x : x, c.from.width, c.to.width);
                             const uint32_t sum =
                                 (32 - at.weight) * lines[y][at.at] + at.weight * lines[y][at.next];
                             if (c.code == 0x003) return Pack(c.code, sum >> 5);
                             // The sum is still 32 times too large, so its fraction bits fill the
                             // 8-bit channels: two each for red and green, three for blue.
                             return kFill << 24 | sum >> 24 << 16 | (sum >> 13 & 0xFF) << 8 | (sum >> 2 & 0xFF);
                           }))
        << c.code << " to " << c.to.width << " x " << c.to.height;
  }
}

// Each group of `sources` pixels, with the pixel after them, is replaced by `expand(group)`.
void ExpectExpanded(const Picture& out, uint32_t code, std::vector<Line> lines, size_t sources, auto expand) {
  for (Line& line : lines) {
    // The last group has no pixel after it, so the last pixel is repeated for `expand` to read.
    // The width must be a multiple of `sources`.
    line.push_back(line.back());
    Line expanded;
    for (size_t i = 0; i + 1 < line.size(); i += sources) {
      for (const uint32_t pixel : expand(&line[i])) expanded.push_back(pixel);
    }
    line = expanded;
  }
  EXPECT_TRUE(out.Holds(0, [&](int x, int y) { return Pack(code, lines[y][x]); })) << code;
}

TEST(FixedRatio, StretchesByOneAndAHalfAtAnyHeight) {
  const Picture in = Picture::Random(kYuv420, {176, 144});
  for (const uint32_t code : {0x003, 0x005}) {
    ExpectExpanded(
        Convert(Settings(code, {176, 144}, {264, 100}), in), code, CachedLines(in, 100), 2,
        [](uint32_t* p) { return Line{p[0], (11 * p[0] + 21 * p[1]) >> 5, (21 * p[1] + 11 * p[2]) >> 5}; });
  }
}

TEST(FixedRatio, StretchesByTwoAndAHalfAndTwo) {
  const Picture in = Picture::Random(kYuv420, {176, 144});
  std::vector<Line> lines;
  for (int row = 0; row < 144; ++row) {
    lines.push_back(WideRow(in, row));
    // The row below the last one is the last one again, so the final output row equals the one
    // above it.
    lines.push_back(Blend(lines.back(), WideRow(in, std::min(row + 1, 143)), 1, 2));
  }
  for (const uint32_t code : {0x003, 0x005}) {
    ExpectExpanded(Convert(Settings(code, {176, 144}, {440, 288}), in), code, lines, 2, [](uint32_t* p) {
      return Line{p[0], (5 * p[0] + 3 * p[1]) >> 3, (7 * p[0] + 25 * p[1]) >> 5, (13 * p[1] + 3 * p[2]) >> 4,
                  (19 * p[1] + 13 * p[2]) >> 5};
    });
  }
}

TEST(FixedRatio, MakesSixteenRowsOfEveryFourteenFor480By272) {
  const Picture in = Picture::Random(kYuv420, {320, 240});
  std::vector<Line> lines;
  for (int y = 0; y < 272; ++y) {
    // Output rows advance by 7/8 of a source row, except that the last of each sixteen is row 13
    // unblended. Output row 18 is the third of its group: 14 eighths past row 14, so row 15 with
    // 6/8 of row 16.
    const int eighths = y % 16 == 15 ? 13 * 8 : y % 16 * 7;
    const int row = y / 16 * 14 + eighths / 8;
    lines.push_back(Blend(WideRow(in, row), WideRow(in, row + 1), eighths % 8, 8));
  }
  // The sixth pixel is the fourth source pixel itself, so no group reads the pixel after it.
  ExpectExpanded(Convert(Settings(0x003, {320, 240}, {480, 272}), in), 0x003, lines, 4, [](uint32_t* p) {
    return Line{p[0], (11 * p[0] + 21 * p[1]) >> 5, (21 * p[1] + 11 * p[2]) >> 5,
                p[2], (11 * p[2] + 21 * p[3]) >> 5, p[3]};
  });
}

TEST(Nearest, RepeatsPixelsWithOrWithoutDoublingThemFirst) {
  constexpr Size kFrom{36, 12};
  const Picture in = Picture::Random(kYuv420, kFrom);
  for (const Size to : {Size{72, 24}, Size{100, 16}}) {
    EXPECT_TRUE(Convert(Settings(0x003, kFrom, to, 0, 0), in).Holds(0, [&](int x, int y) {
      return Pack(0x003, WideRow(in, y * kFrom.height / to.height)[x * kFrom.width / to.width]);
    }));
    EXPECT_TRUE(Convert(Settings(0x003, kFrom, to, 0, 3), in).Holds(0, [&](int x, int y) {
      const Line line = WideRow(in, y * kFrom.height / to.height);
      // In the doubled line an odd entry is a source pixel and an even one the average of it and
      // the pixel before. At width 100, x = 3 gives entry 2, the average of pixels 0 and 1.
      const int doubled = x * 2 * kFrom.width / to.width, i = doubled / 2;
      return Pack(0x003, doubled % 2 ? line[i] : (line[std::max(i - 1, 0)] + line[i]) >> 1);
    }));
  }
}

}  // namespace
}  // namespace zvmp::colorconv
