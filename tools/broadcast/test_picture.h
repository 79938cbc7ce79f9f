// The test picture: colour bars, a label, a running time, a moving block, and a row of cells that tells a program
// which picture it is looking at.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zvmp::broadcast {

struct PictureMark {
  unsigned clip_id = 0;  ///< 4 bits.
  unsigned frame = 0;    ///< 12 bits.

  friend bool operator==(const PictureMark&, const PictureMark&) = default;
};

/// Planar 4:2:0, of even width and height.
struct Canvas {
  std::array<uint8_t*, 3> planes;
  std::array<int, 3> strides;
  int width;
  int height;
};

void DrawTestPicture(const Canvas& canvas, std::string_view label, PictureMark mark, unsigned frames_per_second);

PictureMark ReadPictureMark(const uint8_t* luma, size_t stride, size_t width, size_t height);

}  // namespace zvmp::broadcast
