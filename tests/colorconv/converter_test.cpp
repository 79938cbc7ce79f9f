/*
 * Converts pictures and compares the output exactly, without tolerance for rounding, with fixed
 * constants, with a reference formula or with the output of a plainer conversion. Most tests go
 * through `Settings` and `Convert`; those on refusals, handles and memory call the API directly,
 * because they look at its result codes. The memory tests rely on AllocationLimit, which sees only
 * the allocations of the calling thread.
 */
#include <gtest/gtest.h>

#include "allocation_limit.h"
#include "colorconv/kernels.h"
#include "colorconv/whole_frame.h"
#include "picture.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

constexpr uint32_t kRotatingCodes[] = {0x000, 0x003, 0x004, 0x005, 0x203, 0x204, 0x205,
                                       0x300, 0x303, 0x403, 0x404, 0x500, 0x900};
// Creation refuses these codes with modes 1 and 2, while modes 3, 4 and 5 change nothing in their
// output.
constexpr uint32_t kUprightCodes[] = {0x006, 0x007, 0x008, 0x103, 0x305, 0x800};

Picture RandomInput(uint32_t code, Size size) { return Picture::Random(InputOf(ColorFormatCode{code}), size); }
Picture ConvertAtSize(uint32_t code, Size size, const Picture& in) {
  return Convert(Settings(code, size, size), in);
}

// The plane count comes from `actual` alone, so both pictures need the same format.
void ExpectSame(const Picture& actual, const Picture& expected) {
  for (int i = 0; i < actual.plane_count(); ++i) {
    EXPECT_TRUE(actual.Holds(i, [&](int x, int y) { return expected.Get(i, x, y); }));
  }
}

TEST(ColorConverter, GivesTheKnownColours) {
  const struct {
    // `rgb565` is `rgb` with the low bits of each channel cut off: 0x828282 gives 0x82 >> 3 = 16,
    // 0x82 >> 2 = 32 and 16 again, which pack into 0x8410.
    uint32_t y, u, v, rgb, rgb565;
  } cases[] = {{235, 128, 128, 0xFFFFFF, 0xFFFF}, {16, 128, 128, 0x000000, 0x0000},
               {81, 90, 240, 0xFE0000, 0xF800},   {145, 54, 34, 0x00FF00, 0x07E0},
               {41, 240, 110, 0x0000FF, 0x001F},  {128, 128, 128, 0x828282, 0x8410},
               {0, 0, 0, 0x009A00, 0x04C0},       {255, 255, 255, 0xFF7DFF, 0xFBFF}};
  for (const auto& [y, u, v, rgb, rgb565] : cases) {
    Picture in(kYuv420, {4, 4});
    in.Fill(0, y), in.Fill(1, u), in.Fill(2, v);
    EXPECT_EQ(ConvertAtSize(0x003, {4, 4}, in).Get(0, 3, 3), rgb565);
    EXPECT_EQ(ConvertAtSize(0x004, {4, 4}, in).Get(0, 3, 3), rgb);
    // Code 0x005 gives the same colour as 0x004, but with 0x80 in the top byte.
    EXPECT_EQ(ConvertAtSize(0x005, {4, 4}, in).Get(0, 3, 3), 0x80000000 | rgb);
  }
}

// All 2^24 triples, a range of U to each test.
class EveryColour : public testing::TestWithParam<int> {};
constexpr int kUPerTest = 32;
// Range leaves out its end, so the parameters are 0, 32, ... 224, and the eight tests cover U from
// 0 to 255 without overlap.
INSTANTIATE_TEST_SUITE_P(, EveryColour, testing::Range(0, 256, kUPerTest));

TEST_P(EveryColour, IsExactInTheScalarAndAllVectorKernels) {
  // V changes along a row, and luma within a block and from one row of blocks to the next. The rows end in a
  // remainder that fills no whole vector.
  static constexpr Size kSize{520, 128};
  constexpr int kPixels = kSize.width * kSize.height;
  // For one U the picture holds every pair of luma and V. Rows 0 to 127 give luma 2 * y and 2 * y
  // + 1, so 0 to 255, in the two pixel columns of each chroma sample, and the 260 chroma columns
  // run through V 0 to 255 and then 0 to 3 again. A smaller height or fewer than 512 columns would
  // lose some triples.
  const auto luma_at = [](int x, int y) { return 2 * y + x % 2; };
  const auto v_at = [](int x) { return x % 256; };
  Picture in(kYuv420, kSize);
  in.Paint(0, luma_at);
  in.Paint(2, [&](int x, int) { return v_at(x); });

  const auto check = [&]<typename Pixel>(PixelFormat format, Kernel scalar, const KernelBuilds& builds, int u) {
    std::vector<Pixel> expected(kPixels), actual(kPixels);
    for (int x = 0; x < kSize.width; ++x) {
      // Chroma depends on the column alone, so it is worked out once and reused for all 128 rows.
      // The picture column is halved because `v_at` counts chroma samples.
      const ReferenceChroma chroma(u, v_at(x / 2));
      for (int y = 0; y < kSize.height; ++y) {
        expected[y * kSize.width + x] = Pixel(chroma.Pixel(uint32_t(format), ReferenceChroma::Luma(luma_at(x, y))));
      }
    }
    // The scalar kernel is number 0 in a failure message, and number i above that is `builds[i -
    // 1]`.
    std::vector<Kernel> kernels{scalar};
    for (size_t build = 0; build < RunnableVectorBuilds(); ++build) kernels.push_back(builds[build]);
    for (size_t i = 0; i < kernels.size(); ++i) {
      // Without this, a kernel that wrote too little would pass on the pixels its predecessor left
      // behind.
      std::memset(actual.data(), 0, kPixels * sizeof(Pixel));
      const DestinationPlane out{reinterpret_cast<uint8_t*>(actual.data()), sizeof(Pixel),
                                 kSize.width * sizeof(Pixel)};
      kernels[i]({.source = ViewSource(kYuv420, in.source(), in.strides),
                  .size = kSize,
                  .destination = {out},
                  .fill = kFill});
      ASSERT_TRUE(actual == expected) << "kernel " << i << ", output " << int(format) << ", U " << u;
    }
  };
  // ASSERT_TRUE leaves only the lambda, not the test, so HasFailure() is what ends the loop.
  // Otherwise one wrong kernel could report a failure for each of the 32 values of U.
  for (int u = GetParam(); u < GetParam() + kUPerTest && !HasFailure(); ++u) {
    in.Fill(1, u);
    // Pixel appears in no parameter of the lambda and can't be deduced, hence the explicit call of
    // its operator.
    check.operator()<uint16_t>(kRgb565, YuvToRgb<kYuv420, kRgb565>, Yuv420ToRgbBuilds<kRgb565>(), u);
    check.operator()<uint32_t>(kBgrx32, YuvToRgb<kYuv420, kBgrx32>, Yuv420ToRgbBuilds<kBgrx32>(), u);
  }
}

TEST(ColorConverter, GivesEachPixelItsOwnChroma) {
  constexpr Size kSize{300, 8};  // Whole vectors and a remainder.
  for (const uint32_t code : {0x003, 0x004, 0x005, 0x103, 0x203, 0x204, 0x205}) {
    const Picture in = RandomInput(code, kSize);
    // The number of pixels that share a chroma sample, across and down. Pixel (5, 3) takes chroma
    // from (2, 1) with code 0x003, from (2, 3) with 0x103 and from (5, 3) with 0x203.
    const int columns = code < 0x200 ? 2 : 1, rows = code < 0x100 ? 2 : 1;
    EXPECT_TRUE(ConvertAtSize(code, kSize, in)
                    .Holds(0,
                           [&](int x, int y) {
                             return ReferencePixel(code, in.Get(0, x, y), in.Get(1, x / columns, y / rows),
                                                   in.Get(2, x / columns, y / rows));
                           }))
        << std::hex << code;
  }
}

TEST(ColorConverter, MakesASnapshotFromTwoPlanes) {
  constexpr Size kSize{856, 480};
  const Picture in = Picture::Random(kNv12, kSize);
  const Picture planar = ConvertAtSize(0x800, kSize, in);
  EXPECT_TRUE(ConvertAtSize(0x003, kSize, planar).Holds(0, [&](int x, int y) {
    // An element of the second NV12 plane holds U in its low byte and V in its high byte.
    const uint32_t pair = in.Get(1, x / 2, y / 2);
    return ReferencePixel(0x003, in.Get(0, x, y), pair & 0xFF, pair >> 8);
  }));
  // The way back to two planes must restore the input. A swap of U and V in both directions would
  // cancel out here, and only the RGB check above would show it.
  ExpectSame(ConvertAtSize(0x008, kSize, planar), in);
}

TEST(ColorConverter, PacksEveryColumnInto422) {
  constexpr Size kSize{12, 4};
  const Picture in = Picture::Random(kYuv420, kSize);
  // One output element covers two pixels, so element x takes luma from columns 2 * x and 2 * x + 1
  // and one sample each of U and V. With luma 0x10 and 0x20, U 0x30 and V 0x40, `luma` is
  // 0x00200010 and `chroma` 0x00400030. Code 0x006 then gives 0x40203010 and code 0x007 gives
  // 0x20401030.
  const auto luma = [&](int x, int y) { return in.Get(0, 2 * x, y) | in.Get(0, 2 * x + 1, y) << 16; };
  // Input chroma has half the rows, so two output rows share each of its rows.
  const auto chroma = [&](int x, int y) { return in.Get(1, x, y / 2) | in.Get(2, x, y / 2) << 16; };
  EXPECT_TRUE(
      ConvertAtSize(0x006, kSize, in).Holds(0, [&](int x, int y) { return luma(x, y) | chroma(x, y) << 8; }));
  EXPECT_TRUE(
      ConvertAtSize(0x007, kSize, in).Holds(0, [&](int x, int y) { return chroma(x, y) | luma(x, y) << 8; }));
}

TEST(ColorConverter, TakesABlocksChromaFromOneRgbPixel) {
  // `column` is the place in the block's lower row whose pixel decides the chroma: the left one
  // for 0x300, the right one for 0x500 and 0x900. The 0x55 in the top byte must have no effect.
  // Codes 0x500 and 0x900 read red from opposite ends of the pixel, so 0x55FF0000 and 0x550000FF
  // give the same result.
  const struct {
    uint32_t code, pixel;
    int column;
    uint32_t y, u, v;
  } cases[] = {{0x300, 0xFFFF, 0, 230, 126, 126},
               {0x300, 0xF800, 0, 78, 91, 236},
               {0x500, 0xFFFFFF, 1, 234, 128, 128},
               {0x500, 0x55FF0000, 1, 81, 90, 240},
               {0x900, 0x550000FF, 1, 81, 90, 240}};
  for (const auto& c : cases) {
    Picture in(InputOf(ColorFormatCode{c.code}), {4, 4});
    // The other 15 pixels are black, which converts to 16, 128, 128. Averaging the block would
    // pull the chroma towards 128: U 91 would come out near (91 + 3 * 128) / 4 = 119.
    in.Paint(0, [&](int x, int y) { return x == c.column && y == 1 ? c.pixel : 0; });
    const Picture out = ConvertAtSize(c.code, {4, 4}, in);
    EXPECT_TRUE(out.Holds(0, [&](int x, int y) { return x == c.column && y == 1 ? c.y : 16; }))
        << std::hex << c.pixel;
    EXPECT_TRUE(out.Holds(1, [&](int x, int y) { return x + y == 0 ? c.u : 128; })) << std::hex << c.pixel;
    EXPECT_TRUE(out.Holds(2, [&](int x, int y) { return x + y == 0 ? c.v : 128; })) << std::hex << c.pixel;
  }
}

TEST(ColorConverter, RepacksRgbWithoutReplicatingBits) {
  // Widening shifts zeros in: red 31 becomes 31 << 3 = 0xF8, where replicated bits would give
  // 0xFF. Narrowing drops the low bits: 0x402010 has channels 8, 8 and 2 after the shifts, and 8
  // << 11 | 8 << 5 | 2 is 0x4102.
  const uint32_t cases[][3] = {{0x305, 0xF800, 0x80F80000}, {0x305, 0x07FF, 0x8000FCF8}, {0x403, 0x402010, 0x4102}};
  for (const auto& [code, pixel, expected] : cases) {
    Picture in(InputOf(ColorFormatCode{code}), {4, 4});
    in.Fill(0, pixel);
    EXPECT_EQ(ConvertAtSize(code, {4, 4}, in).Get(0, 3, 3), expected);
  }
}

TEST(ColorConverter, ClearsOnlyPixelsThatEqualTheKey) {
  Picture in(kYuv420, {4, 4});
  in.Paint(0, [](int, int y) { return Samples{16, 15, 235, 128}[y]; });
  // Pixels 0 and 1 of a row get U 128, pixels 2 and 3 get U 129, so in row 0 only the first two
  // match the key.
  in.Paint(1, [](int x, int) { return 128 + x; });
  in.Fill(2, 128);
  ColorConverterSettings settings = Settings(0x00A, {4, 4}, {4, 4});
  // The key holds luma 0x10, then U and V of 0x80 each. It is compared before the conversion: luma
  // 15 also turns black, yet comes out as 1, with the lowest bit set, while the key colour itself
  // becomes 0.
  settings.color_key = 0x108080;
  const Picture out = Convert(settings, in);
  EXPECT_EQ(out.Column(0, 0), (Samples{0, 1, 0xFFFF, 0x8421}));
  EXPECT_EQ(out.Get(0, 2, 0), 1u);
}

TEST(ColorConverter, RotatesWhatItWouldHaveWrittenUpright) {
  constexpr Size kFrom{36, 12};
  for (const uint32_t code : kRotatingCodes) {
    for (const Size to : {kFrom, Size{20, 8}, Size{28, 20}}) {
      // Both other targets are narrower than the 36 columns of the source, and these codes can't
      // shrink a picture.
      if (to != kFrom && (code == 0x300 || code >= 0x500)) continue;
      const Picture in = RandomInput(code, kFrom);
      // The upright picture is already scaled to `to`, so the rotation has to act as if it came
      // after the scaling. Random input makes a misplaced pixel show.
      const Picture upright = Convert(Settings(code, kFrom, to), in);
      for (uint32_t mode = 1; mode <= 5; ++mode) {
        const Picture out = Convert(Settings(code, kFrom, to, mode), in);
        for (int i = 0; i < out.plane_count(); ++i) {
          // Taken for each plane, because chroma planes can be smaller than luma.
          const int right = upright.Elements(i).width - 1, bottom = upright.Elements(i).height - 1;
          EXPECT_TRUE(out.Holds(
              i,
              [&](int x, int y) {
                // Where output pixel (x, y) comes from in the upright picture, for modes 1 to 5.
                // For an upright plane of 36 x 12, output (0, 0) comes from (35, 0) in mode 1 and
                // from (0, 11) in mode 2, which are the quarter turns to the left and to the
                // right. Mode 3 is the half turn, 4 swaps left and right, and 5 top and bottom.
                const int from[][2] = {
                    {right - y, x}, {y, bottom - x}, {right - x, bottom - y}, {right - x, y}, {x, bottom - y}};
                return upright.Get(i, from[mode - 1][0], from[mode - 1][1]);
              }))
              << std::hex << code << " mode " << mode;
        }
      }
    }
  }
}

TEST(ColorConverter, IgnoresMirrorsWhereItCannotRotate) {
  constexpr Size kSize{36, 12};
  for (const uint32_t code : kUprightCodes) {
    const Picture in = RandomInput(code, kSize);
    for (const uint32_t mode : {3, 4, 5}) {
      ExpectSame(Convert(Settings(code, kSize, kSize, mode), in), ConvertAtSize(code, kSize, in));
    }
  }
}

TEST(ColorConverter, RoundsSizesDownToBlocks) {
  const Picture in = Picture::Random(kYuv420, {8, 4});
  // Both 10 x 7 and 11 x 6 become 8 x 4, so nothing is scaled and the 8 x 4 input is large enough.
  // Output beyond that area must keep its guard value.
  EXPECT_TRUE(Convert(Settings(0x000, {10, 7}, {11, 6}), in).Holds(0, [&](int x, int y) {
    return x < 8 && y < 4 ? in.Get(0, x, y) : Picture::kGuard;
  }));
}

TEST(ColorConverter, RefusesWhatItCannotDo) {
  constexpr Size kSize{16, 16};
  const auto expect = [](HRESULT result, const ColorConverterSettings& settings) {
    ColorConverterHandle converter;
    EXPECT_EQ(CreateColorConverter(&converter, settings), result) << std::hex << uint32_t(settings.format_code);
    // A refusal must also leave the handle null.
    EXPECT_EQ(converter != nullptr, result == S_OK);
  };
  // 0x10003 has the low 16 bits of the valid code 0x003, so the code has to be compared in full.
  for (const uint32_t code : {0x104u, 0x600u, 0x009u, 0x10003u, 0xFFFFFFFFu})
    expect(E_NOTIMPL, Settings(code, kSize, kSize));
  expect(E_NOTIMPL, Settings(0x003, kSize, kSize, 6));
  expect(E_NOTIMPL, Settings(0x800, kSize, kSize, 6));
  expect(E_NOTIMPL, Settings(0x00A, kSize, kSize, 4));
  expect(E_NOTIMPL, Settings(0x00A, kSize, {20, 20}));
  for (const uint32_t code : kUprightCodes) {
    for (const uint32_t mode : {1, 2}) expect(E_NOTIMPL, Settings(code, kSize, kSize, mode));
  }
  // These codes may enlarge but not shrink, and one smaller dimension is enough for a refusal.
  for (const uint32_t code : {0x006, 0x007, 0x008, 0x300, 0x305, 0x500, 0x800, 0x900}) {
    expect(E_NOTIMPL, Settings(code, kSize, {12, 16}));
    expect(E_NOTIMPL, Settings(code, kSize, {16, 12}));
    expect(S_OK, Settings(code, kSize, {20, 20}));
  }
  // A width of 3 would round down to nothing. Every bad size is tried as the source and as the
  // target.
  for (const Size bad : {Size{3, 16}, Size{16, -4}, Size{32769, 16}}) {
    expect(E_INVALIDARG, Settings(0x003, bad, kSize));
    expect(E_INVALIDARG, Settings(0x003, kSize, bad));
  }
}

TEST(ColorConverter, LeavesNoHandleAndWritesNothingWhenMemoryRunsOut) {
  // Enlarging needs line buffers, and deinterlacing work planes at the first frame.
  const Picture in = Picture::Random(kYuv420, {8, 8});
  const Picture untouched(kBgrx32, {16, 16});
  Picture out = untouched;
  ColorConverterHandle converter;
  HRESULT created = S_OK;
  HRESULT converted = S_OK;
  RunOutOfMemoryAtEachStep(
      [&] {
        created = CreateColorConverter(&converter, Settings(0x005, {8, 8}, {16, 16}));
        // Holds the error of whichever step failed, so that one comparison serves both.
        converted = Failed(created) ? created
                                    : ConvertVideoFrame(converter, in.source(), in.strides, out.destination(),
                                                        out.strides, {.deinterlace = DeinterlaceMode::kAdaptive});
      },
      [&](bool ran_out) {
        // AllocationLimit is already gone when this runs, so the checks themselves can allocate.
        EXPECT_EQ(converted, ran_out ? E_OUTOFMEMORY : S_OK);
        if (!ran_out) return;
        // If creation failed, the handle stays null; if only the conversion failed, the converter
        // must still be there.
        EXPECT_EQ(converter == nullptr, Failed(created));
        ExpectSame(out, untouched);
        // The next round needs an empty handle, as creating a converter into an occupied one gives
        // E_INVALIDARG.
        converter.reset();
      });
}

TEST(ColorConverter, ConvertsFramesWithoutAllocating) {
  // One of each scaler and of each vector build's kernels; deinterlacing makes its work planes at the first frame.
  const struct {
    uint32_t code;
    Size from, to;
    uint32_t rotation, scale_mode;
  } cases[] = {
      {0x003, {64, 36}, {40, 20}, 0, 1},  {0x005, {64, 36}, {40, 20}, 0, 1},     {0x000, {64, 36}, {40, 20}, 1, 1},
      {0x005, {64, 36}, {40, 20}, 2, 1},  {0x003, {40, 20}, {92, 52}, 0, 0},     {0x003, {40, 20}, {92, 52}, 0, 3},
      {0x005, {40, 20}, {92, 52}, 0, 1},  {0x003, {40, 20}, {92, 52}, 1, 1},     {0x005, {40, 20}, {60, 28}, 0, 2},
      {0x003, {40, 20}, {100, 40}, 0, 2}, {0x003, {320, 240}, {480, 272}, 0, 2}, {0x005, {64, 36}, {64, 36}, 0, 1},
      {0x003, {64, 36}, {64, 36}, 0, 1},  {0x800, {64, 36}, {64, 36}, 0, 1}};
  for (const auto& c : cases) {
    const ColorConverterSettings settings = Settings(c.code, c.from, c.to, c.rotation, c.scale_mode);
    const Picture in = Picture::Random(InputOf(settings.format_code), c.from);
    Size size = c.to;
    // The target size is given as it is before the quarter turn, so the output of 40 x 20 is 20
    // wide and 40 high.
    if (c.rotation == 1 || c.rotation == 2) std::swap(size.width, size.height);
    Picture out(OutputOf(settings.format_code), size);
    ColorConverterHandle converter;
    ASSERT_EQ(CreateColorConverter(&converter, settings), S_OK);
    for (const uint32_t deinterlace : {0, 2}) {
      const ConvertOptions options{.deinterlace = DeinterlaceMode{deinterlace}};
      // This first call may allocate, and only the repeat below, with the same options, must not.
      ASSERT_EQ(ConvertVideoFrame(converter, in.source(), in.strides, out.destination(), out.strides, options),
                S_OK);
      const AllocationLimit none(0);
      EXPECT_EQ(ConvertVideoFrame(converter, in.source(), in.strides, out.destination(), out.strides, options),
                S_OK)
          << std::hex << c.code << std::dec << " to " << c.to.width << " x " << c.to.height << ", rotation "
          << c.rotation << ", deinterlacing " << deinterlace;
      // Catches an allocation that was refused even though the conversion coped and returned S_OK.
      EXPECT_FALSE(none.Reached());
    }
  }
}

TEST(ColorConverter, ChecksHandlesAndPlanesBeforeWriting) {
  const ColorConverterSettings settings = Settings(0x800, {4, 4}, {4, 4});
  const Picture in = Picture::Random(kNv12, {4, 4});
  Picture out(kYuv420, {4, 4});
  ColorConverterHandle converter;
  EXPECT_EQ(ConvertVideoFrame(converter, in.source(), in.strides, out.destination(), out.strides), E_INVALIDARG);
  // Missing planes take precedence over the null handle, which alone gave E_INVALIDARG just above.
  EXPECT_EQ(ConvertVideoFrame(converter, {}, {}, {}, {}, {.deinterlace = DeinterlaceMode::kDouble}), E_POINTER);
  EXPECT_EQ(CreateColorConverter(nullptr, settings), E_INVALIDARG);
  ASSERT_EQ(CreateColorConverter(&converter, settings), S_OK);
  EXPECT_EQ(CreateColorConverter(&converter, settings), E_INVALIDARG);

  EXPECT_EQ(ConvertVideoFrame(converter, in.source(), {in.strides[0]}, out.destination(), out.strides),
            E_INVALIDARG);
  EXPECT_EQ(ConvertVideoFrame(converter, in.source(), in.strides, {out.destination()[0]}, out.strides),
            E_INVALIDARG);
  // The call before had a valid first plane and lacked only the others, so the planes must all be
  // checked before the first one is written.
  EXPECT_TRUE(out.Holds(0, [](int, int) { return Picture::kGuard; }));
  EXPECT_EQ(DestroyColorConverter(converter), S_OK);
  EXPECT_EQ(DestroyColorConverter(converter), E_INVALIDARG);
}

TEST(WholeFrame, EqualsAPaddedFrameCropped) {
  // Large enough for every size below and made of whole 4 x 4 blocks.
  constexpr Size kPadded{856, 12};
  for (const uint32_t code : {0x003, 0x005, 0x006, 0x500, 0x800}) {
    const ColorFormatCode format_code{code};
    const Picture noise = RandomInput(code, kPadded);
    for (const Size size : {Size{854, 8}, Size{8, 6}, Size{13, 11}, Size{1, 1}, Size{2, 9}, Size{8, 8}}) {
      Picture in(InputOf(format_code), size), padded(InputOf(format_code), kPadded),
          out(OutputOf(format_code), size);
      for (int i = 0; i < in.plane_count(); ++i) {
        const Size real = in.Elements(i);
        // Repeats the last real column and row outwards. With 13 x 11, luma at (20, 11) takes the
        // value of (12, 10). Inside the real size this is plain noise, so `in` and `padded` agree
        // there.
        const auto value = [&](int x, int y) {
          return noise.Get(i, std::min(x, real.width - 1), std::min(y, real.height - 1));
        };
        in.Paint(i, value);
        padded.Paint(i, value);
      }
      ASSERT_EQ(ConvertWholeFrame(format_code, size.width, size.height, in.source(), in.strides, out.destination(),
                                  out.strides, kFill),
                S_OK);
      SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", code " << std::hex << code);
      // The comparison covers the elements of `out`, which crops the padded result to the real
      // size.
      ExpectSame(out, ConvertAtSize(code, kPadded, padded));
    }
  }
}

TEST(WholeFrame, WritesNothingWhenMemoryRunsOutAtAnyStep) {
  constexpr Size kSize{13, 11};  // Whole blocks, a right edge and a bottom edge.
  const Picture in = RandomInput(0x003, kSize);
  const Picture untouched(kRgb565, kSize);
  Picture out = untouched;
  HRESULT result = S_OK;
  RunOutOfMemoryAtEachStep(
      [&] {
        result = ConvertWholeFrame(ColorFormatCode::kYuv420ToRgb565, kSize.width, kSize.height, in.source(),
                                   in.strides, out.destination(), out.strides);
      },
      [&](bool ran_out) {
        EXPECT_EQ(result, ran_out ? E_OUTOFMEMORY : S_OK);
        // Even a failure at a late step, such as an edge, must come before the whole blocks are
        // written.
        if (ran_out) ExpectSame(out, untouched);
        // Starts the next round from a clean picture, so that one stray write isn't reported again
        // in every later round.
        out = untouched;
      });
}

// A frame of 2 x 2 has no whole block to convert, so the checks can't be left to the conversion of
// whole blocks.
TEST(WholeFrame, RefusesBadArgumentsEvenWithoutAWholeBlock) {
  const Picture in(kYuv420, {2, 2});
  Picture out(kRgb565, {2, 2});
  const auto convert = [&](uint32_t code, int width, const SourcePlanes& source) {
    return ConvertWholeFrame(ColorFormatCode{code}, width, 2, source, in.strides, out.destination(), out.strides);
  };
  EXPECT_EQ(convert(0x003, 0, in.source()), E_INVALIDARG);
  EXPECT_EQ(convert(0x003, 2, {in.source()[0]}), E_INVALIDARG);
  EXPECT_EQ(convert(0x104, 2, in.source()), E_NOTIMPL);
}

}  // namespace
}  // namespace zvmp::colorconv
