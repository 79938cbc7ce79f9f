// How each format lies in memory, and views of planes that hide strides and rotation from the kernels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "colorconv/color_converter.h"

namespace zvmp::colorconv {

struct Size {
  int width = 0;
  int height = 0;

  bool operator==(const Size&) const = default;
};

constexpr int RoundDownToBlock(int length) { return length - length % kBlockSize; }
constexpr bool IsValidLength(int length, int least) { return length >= least && length <= kMaxFrameSize; }

constexpr PixelFormat InputOf(ColorFormatCode code) { return PixelFormat(static_cast<uint32_t>(code) >> 8); }
constexpr PixelFormat OutputOf(ColorFormatCode code) { return PixelFormat(static_cast<uint32_t>(code) & 0xFF); }
constexpr bool IsPlanarYuv(PixelFormat format) { return format <= PixelFormat::kYuv444; }

/// A plane is a grid of elements, each of which stands for `columns` x `rows` pixels.
struct PlaneLayout {
  int bytes;
  int columns = 1;
  int rows = 1;

  /// The elements that cover a picture.
  constexpr Size Elements(Size picture) const {
    return {(picture.width + columns - 1) / columns, (picture.height + rows - 1) / rows};
  }
};

std::span<const PlaneLayout> LayoutOf(PixelFormat format);

/// Element (x, y) lies at `start + x * x_step + y * y_step`.
template <typename Byte>
struct Plane {
  Byte* start = nullptr;
  ptrdiff_t x_step = 0;
  ptrdiff_t y_step = 0;

  Byte* Row(int y) const { return start + y * y_step; }
  Byte* At(int x, int y) const { return Row(y) + x * x_step; }
  /// Every `step`th byte of each row, from byte `first`: one component of a plane that interleaves several.
  Plane Component(int first, int step) const { return {start + first, step, y_step}; }
};
using SourcePlane = Plane<const uint8_t>;
using DestinationPlane = Plane<uint8_t>;
using SourceFrame = std::array<SourcePlane, 3>;
/// The destination's planes, seen so that writing an upright picture stores a rotated one.
using RotationStepBlock = std::array<DestinationPlane, 3>;

/// Whether every plane that the format uses has an address and a stride.
template <typename Planes>
bool HasPlanes(PixelFormat format, const Planes& planes, const Strides& strides) {
  for (size_t i = 0; i < LayoutOf(format).size(); ++i) {
    if (!planes[i] || strides[i] == 0) return false;
  }
  return true;
}

SourceFrame ViewSource(PixelFormat format, const SourcePlanes& planes, const Strides& strides);

/// `size` is that of the upright picture.
RotationStepBlock SetupRotationSteps(PixelFormat format, RotationMode rotation, Size size,
                                     const DestinationPlanes& planes, const Strides& strides);

/// Copies `size` elements of one byte each.
void CopyPlane(SourcePlane from, DestinationPlane to, Size size);

}  // namespace zvmp::colorconv
