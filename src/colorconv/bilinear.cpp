#include "colorconv/color_tables.h"
#include "colorconv/kernels.h"
#include "colorconv/pixels.h"

namespace zvmp::colorconv {
namespace {

using enum PixelFormat;

struct Corners {
  int top_left;
  int top_right;
  int bottom_left;
  int bottom_right;
};

// Blends vertically, then horizontally, keeping `extra_bits` of fraction in between.
int Interpolate(Corners at, Tap column, Tap row, int extra_bits) {
  const int left = row.Sum(at.top_left, at.bottom_left) >> (kWeightBits - extra_bits);
  const int right = row.Sum(at.top_right, at.bottom_right) >> (kWeightBits - extra_bits);
  return column.Sum(left, right) >> (kWeightBits + extra_bits);
}

uint8_t SampleYuv(SourcePlane plane, Tap column, Tap row) {
  const uint8_t* top = plane.Row(row.index);
  const uint8_t* bottom = plane.Row(row.next);
  return uint8_t(Interpolate({top[column.index], top[column.next], bottom[column.index], bottom[column.next]},
                             column, row, 1));
}

// Each channel is blended at the depth that the input gives it.
template <PixelFormat kInput>
Rgb SampleRgb(SourcePlane plane, Tap column, Tap row) {
  constexpr Rgb kUnusedBits = kInput == kRgb565 ? Rgb{3, 2, 3} : Rgb{0, 0, 0};
  const auto pixel = [&](int x, int y) { return LoadPixel<kInput>(plane.At(x, y)); };
  const Rgb around[] = {pixel(column.index, row.index), pixel(column.next, row.index),
                        pixel(column.index, row.next), pixel(column.next, row.next)};
  const auto blend = [&](uint8_t Rgb::* channel) {
    const auto value = [&](int corner) { return around[corner].*channel >> kUnusedBits.*channel; };
    return uint8_t(Interpolate({value(0), value(1), value(2), value(3)}, column, row, 0) << kUnusedBits.*channel);
  };
  return {blend(&Rgb::red), blend(&Rgb::green), blend(&Rgb::blue)};
}

// The 4:2:0 chroma sample nearest to the middle of destination samples 2 * pair and 2 * pair + 1.
int NearestChroma(std::span<const Tap> taps, int pair) {
  return (taps[2 * pair].index + taps[2 * pair + 1].index + 1) / 4;
}

// Stores `sample(column, row)` for every destination pixel.
template <PixelFormat kOutput, typename Sample>
void Paint(const Conversion& job, Sample sample) {
  const DestinationPlane out = job.destination[0];
  for (int y = 0; y < std::ssize(job.rows); ++y) {
    for (int x = 0; x < std::ssize(job.columns); ++x) {
      StorePixel<kOutput>(out.At(x, y), sample(job.columns[x], job.rows[y]), job.fill);
    }
  }
}

}  // namespace

template <PixelFormat kOutput>
void ScaleYuv420(const Conversion& job) {
  const auto [luma, u_plane, v_plane] = job.source;
  const RotationStepBlock out = job.destination;
  for (int j = 0; j < std::ssize(job.rows) / 2; ++j) {
    const int chroma_row = NearestChroma(job.rows, j);
    for (int i = 0; i < std::ssize(job.columns) / 2; ++i) {
      const int chroma_column = NearestChroma(job.columns, i);
      const uint8_t u = *u_plane.At(chroma_column, chroma_row);
      const uint8_t v = *v_plane.At(chroma_column, chroma_row);
      if constexpr (kOutput == kYuv420) {
        *out[1].At(i, j) = u;
        *out[2].At(i, j) = v;
      }
      const Chroma chroma(u, v);
      for (int n = 0; n < 4; ++n) {
        const int x = 2 * i + n % 2;
        const int y = 2 * j + n / 2;
        const uint8_t sample = SampleYuv(luma, job.columns[x], job.rows[y]);
        if constexpr (kOutput == kYuv420) {
          *out[0].At(x, y) = sample;
        } else {
          StorePixel<kOutput>(out[0].At(x, y), chroma.WithLuma(sample), job.fill);
        }
      }
    }
  }
}
template void ScaleYuv420<kYuv420>(const Conversion&);
template void ScaleYuv420<kRgb565>(const Conversion&);
template void ScaleYuv420<kBgr24>(const Conversion&);
template void ScaleYuv420<kBgrx32>(const Conversion&);

void ScaleYuv422ToRgb565(const Conversion& job) {
  Paint<kRgb565>(job, [in = job.source](Tap column, Tap row) {
    // Chroma is blended vertically only.
    const Tap nearest{.index = column.index / 2, .next = column.index / 2, .weight = 0};
    return Chroma(SampleYuv(in[1], nearest, row), SampleYuv(in[2], nearest, row))
        .WithLuma(SampleYuv(in[0], column, row));
  });
}

template <PixelFormat kOutput>
void ScaleYuv444(const Conversion& job) {
  Paint<kOutput>(job, [in = job.source](Tap column, Tap row) {
    return Chroma(SampleYuv(in[1], column, row), SampleYuv(in[2], column, row))
        .WithLuma(SampleYuv(in[0], column, row));
  });
}
template void ScaleYuv444<kRgb565>(const Conversion&);
template void ScaleYuv444<kBgr24>(const Conversion&);
template void ScaleYuv444<kBgrx32>(const Conversion&);

template <PixelFormat kInput, PixelFormat kOutput>
void ScaleRgb(const Conversion& job) {
  Paint<kOutput>(job, [in = job.source[0]](Tap column, Tap row) { return SampleRgb<kInput>(in, column, row); });
}
template void ScaleRgb<kRgb565, kRgb565>(const Conversion&);
template void ScaleRgb<kBgr24, kRgb565>(const Conversion&);
template void ScaleRgb<kBgr24, kBgr24>(const Conversion&);

}  // namespace zvmp::colorconv
