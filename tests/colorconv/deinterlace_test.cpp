/*
 * Paints rows with known values, converts them at equal size with a deinterlacing mode and
 * compares the rows that come out. Code 0x000 keeps the planes as they are, so in most tests the
 * filter alone can change a value. The later tests add chroma of other heights, RGB input and a
 * converter used twice.
 */
#include <gtest/gtest.h>

#include "picture.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

constexpr uint32_t kAdaptive = 7;

// All three planes are painted alike.
Picture Deinterlace(uint32_t mode, Size size, auto value) {
  Picture in(kYuv420, size);
  for (const int plane : {0, 1, 2}) in.Paint(plane, value);
  return Convert(Settings(0x000, size, size), in, mode);
}

TEST(Deinterlace, FiltersEveryPlaneAsItsModeSays) {
  // In a picture of four rows, chroma has two, painted with the first two values of `in`. The
  // results of mode 1 fit weights of -1, 4, 2, 4, -1 over 8 on odd rows, with the edge row
  // repeated outside: for 0, 100, 0, 100 row 3 is (-100 + 0 + 200 + 400 - 100) / 8 = 50.
  const struct {
    uint32_t mode;
    Samples in, luma, chroma;
  } cases[] = {
      {1, {0, 100, 0, 100}, {0, 13, 0, 50}, {0, 63}},
      {9, {0, 100, 0, 100}, {0, 13, 0, 50}, {0, 63}},
      {1, {255, 0, 255, 255, 255, 0, 0, 255}, {255, 191, 255, 255, 255, 64, 0, 159}, {255, 191, 255, 255}},
      {1, {0, 0, 0, 255}, {0, 0, 0, 159}, {0, 0}},
      {2, {10, 20, 41, 80}, {10, 10, 41, 41}, {10, 10}},
      {3, {10, 20, 41, 80}, {10, 10, 41, 80}, {10, 20}},
      {4, {10, 20, 41, 80}, {10, 15, 30, 60}, {10, 15}},
      {5, {10, 20, 41, 80}, {15, 15, 60, 60}, {15, 15}},
      {6, {10, 20, 41, 80}, {10, 25, 41, 80}, {10, 20}},
      {7, {10, 20, 41, 80}, {10, 23, 41, 60}, {10, 15}},
  };
  for (const auto& c : cases) {
    const Picture out = Deinterlace(c.mode, {4, int(c.in.size())}, [&](int, int y) { return c.in[y]; });
    EXPECT_EQ(out.Column(0, 3), c.luma) << c.mode;
    EXPECT_EQ(out.Column(1, 1), c.chroma) << c.mode;
    EXPECT_EQ(out.Column(2, 1), c.chroma) << c.mode;
  }
}

TEST(Deinterlace, RemovesACombAdaptively) {
  const Picture out = Deinterlace(kAdaptive, {28, 16}, [](int, int y) { return y % 2 * 200; });
  // A block of the last band, or a narrow one, has only its own last pair to make its last row from.
  EXPECT_TRUE(out.Holds(0, [](int x, int y) { return y == 15 || (y == 7 && x >= 24) ? 100 : 0; }));
}

TEST(Deinterlace, SmoothsBlocksThatAreNotCombed) {
  // A step from row 2 to row 3, on a slope that keeps rows two apart more different than neighbours.
  const Picture out =
      Deinterlace(kAdaptive, {8, 16}, [](int, int y) { return 10 * y + (y % 8 >= 3 ? 16 : 0) + y / 8 * 16; });
  // On an even slope smoothing changes nothing. Only rows 3 and 11 at the steps, painted 46 and
  // 142, and the last row, painted 182, come out different.
  EXPECT_EQ(out.Column(0, 0), (Samples{0, 10, 20, 44, 56, 66, 76, 86, 96, 106, 116, 138, 152, 162, 172, 177}));
}

TEST(Deinterlace, FollowsDiagonalEdgesBetweenWholeBlocksOnly) {
  for (const int slope : {1, -1}) {
    const auto edge = [=](int x, int y) { return x >= 12 + slope * (y - 1) ? 200 : 0; };
    // Odd rows hold 90 everywhere, so the edge can only be recovered from the even rows.
    const auto combed = [&](int x, int y) { return y % 2 ? 90 : edge(x, y); };
    const Picture inner = Deinterlace(kAdaptive, {24, 12}, combed), last = Deinterlace(kAdaptive, {20, 12}, combed);
    for (int x = 8; x < 16; ++x) {
      // With slope 1, pixel 11 lies between 200 above and 0 below. Following the edge gives 0, the
      // plain mean 100. At width 20 the block to the right is only 4 wide, so the mean is
      // expected.
      EXPECT_EQ(int(inner.Get(0, x, 1)), edge(x, 1)) << x;
      EXPECT_EQ(int(last.Get(0, x, 1)), (edge(x, 0) + edge(x, 2)) / 2) << x;
    }
  }
}

TEST(Deinterlace, StaysInsidePlanesOfEveryShape) {
  for (const uint32_t code : {0x003, 0x103, 0x203}) {
    for (int side = 4; side <= 52; side += 4) {
      const Size size{side, 56 - side};
      const Picture in = Picture::Random(InputOf(ColorFormatCode{code}), size);
      const Picture plain = Convert(Settings(code, size, size), in);
      for (const uint32_t mode : {1, 2, 3, 6, 7}) {
        // With 0x003, row y uses chroma row y / 2, so luma and chroma rows are both even only if y
        // is a multiple of 4. Other rows are compared with themselves and pass.
        const Picture out = Convert(Settings(code, size, size), in, mode);
        // These modes keep the even rows of every plane.
        EXPECT_TRUE(
            out.Holds(0, [&](int x, int y) { return (y % (code == 0x003 ? 4 : 2) ? out : plain).Get(0, x, y); }));
      }
    }
  }
}

TEST(Deinterlace, StaysOnOnceSetAndLeavesRgbAlone) {
  constexpr Size kSize{4, 4};
  const Picture in = Picture::Random(kYuv420, kSize);
  ColorConverterHandle converter;
  ASSERT_EQ(CreateColorConverter(&converter, Settings(0x000, kSize, kSize)), S_OK);
  // The order matters: kNone comes second and must still give doubled rows, row 3 showing input
  // row 2.
  for (const DeinterlaceMode mode : {DeinterlaceMode::kDouble, DeinterlaceMode::kNone}) {
    Picture out(kYuv420, kSize);
    ASSERT_EQ(ConvertVideoFrame(converter, in.source(), in.strides, out.destination(), out.strides,
                                {.deinterlace = mode}),
              S_OK);
    EXPECT_TRUE(out.Holds(0, [&](int x, int y) { return in.Get(0, x, y & ~1); }));
  }

  const Picture rgb = Picture::Random(kRgb565, kSize);
  EXPECT_TRUE(
      Convert(Settings(0x303, kSize, kSize), rgb, 2).Holds(0, [&](int x, int y) { return rgb.Get(0, x, y); }));
}

}  // namespace
}  // namespace zvmp::colorconv
