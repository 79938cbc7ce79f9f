/*
 * Describes the planes of each format and builds views through which they are read and written by
 * element. `LayoutOf` holds the element sizes, and both `ViewSource` and `SetupRotationSteps` take
 * their plane count from it. Rotation needs no pass of its own: it is folded into the start and
 * steps of a destination view, so `CopyPlane` counts in upright coordinates while the bytes land
 * turned.
 */
#include "colorconv/planes.h"

#include <cstring>

namespace zvmp::colorconv {
namespace {

// Gives each layout static storage, so the spans from `LayoutOf` stay valid after it returns.
template <PlaneLayout... kPlanes>
constexpr PlaneLayout kLayout[] = {kPlanes...};

constexpr PlaneLayout kFullPlane{.bytes = 1};
constexpr PlaneLayout kHalfPlane{.bytes = 1, .columns = 2};
constexpr PlaneLayout kQuarterPlane{.bytes = 1, .columns = 2, .rows = 2};

DestinationPlane Rotate(DestinationPlane plane, RotationMode rotation, Size size) {
  const auto [start, right, down] = plane;
  const int last_x = size.width - 1;
  const int last_y = size.height - 1;
  switch (rotation) {
    case RotationMode::kNone: break;
    // Upright (x, y) lands in column y, row last_x - x: with a width of 4, the top right element
    // goes to the plane's first.
    case RotationMode::kQuarterLeft: return {plane.At(0, last_x), -down, right};
    case RotationMode::kQuarterRight: return {plane.At(last_y, 0), down, -right};
    case RotationMode::kHalfTurn: return {plane.At(last_x, last_y), -right, -down};
    case RotationMode::kMirror: return {plane.At(last_x, 0), -right, down};
    case RotationMode::kFlip: return {plane.At(0, last_y), right, -down};
  }
  return plane;
}

}  // namespace

std::span<const PlaneLayout> LayoutOf(PixelFormat format) {
  using enum PixelFormat;
  switch (format) {
    case kYuv420: return kLayout<kFullPlane, kQuarterPlane, kQuarterPlane>;
    case kYuv422: return kLayout<kFullPlane, kHalfPlane, kHalfPlane>;
    case kYuv444: return kLayout<kFullPlane, kFullPlane, kFullPlane>;
    case kNv12: return kLayout<kFullPlane, PlaneLayout{.bytes = 2, .columns = 2, .rows = 2}>;
    case kYuyv:
    case kUyvy: return kLayout<PlaneLayout{.bytes = 4, .columns = 2}>;
    case kRgb565:
    case kKeyedRgb555: return kLayout<PlaneLayout{.bytes = 2}>;
    case kBgr24: return kLayout<PlaneLayout{.bytes = 3}>;
    case kBgrx32:
    case kRgbx32: return kLayout<PlaneLayout{.bytes = 4}>;
  }
  // A value without a case has no planes, so loops over its layout do nothing.
  return {};
}

SourceFrame ViewSource(PixelFormat format, const SourcePlanes& planes, const Strides& strides) {
  const auto layout = LayoutOf(format);
  SourceFrame frame;
  for (size_t i = 0; i < layout.size(); ++i) frame[i] = {planes[i], layout[i].bytes, strides[i]};
  return frame;
}

RotationStepBlock SetupRotationSteps(PixelFormat format, RotationMode rotation, Size size,
                                     const DestinationPlanes& planes, const Strides& strides) {
  const auto layout = LayoutOf(format);
  RotationStepBlock steps;
  for (size_t i = 0; i < layout.size(); ++i) {
    // The corners are found in elements, not pixels: for a picture 5 wide, last_x is 4 in a full
    // plane but 2 in a quarter plane.
    steps[i] = Rotate({planes[i], layout[i].bytes, strides[i]}, rotation, layout[i].Elements(size));
  }
  return steps;
}

void CopyPlane(SourcePlane from, DestinationPlane to, Size size) {
  // A flip only negates y_step and still copies whole rows; a mirror, with an x_step of -1, needs
  // the loop.
  const bool whole_rows = from.x_step == 1 && to.x_step == 1;
  for (int y = 0; y < size.height; ++y) {
    if (whole_rows) {
      std::memcpy(to.Row(y), from.Row(y), size.width);
    } else {
      for (int x = 0; x < size.width; ++x) *to.At(x, y) = *from.At(x, y);
    }
  }
}

}  // namespace zvmp::colorconv
