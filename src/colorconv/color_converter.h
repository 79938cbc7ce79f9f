// Converts single video frames between YUV and RGB layouts, with scaling, rotation and deinterlacing.
//
// The converter works on blocks of 4 x 4 pixels; whole_frame.h converts a frame of any size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zvmp/result.h"

namespace zvmp::colorconv {

/// Words are little-endian. No plane or stride needs any alignment.
enum class PixelFormat : uint8_t {
  kYuv420 = 0,        ///< Planes Y, U, V; chroma at half the width and half the height.
  kYuv422 = 1,        ///< Planes Y, U, V; chroma at half the width.
  kYuv444 = 2,        ///< Planes Y, U, V.
  kRgb565 = 3,        ///< 16-bit words with red at the top.
  kBgr24 = 4,         ///< Bytes B, G, R.
  kBgrx32 = 5,        ///< Bytes B, G, R and the fill byte.
  kYuyv = 6,          ///< Bytes Y0, U, Y1, V.
  kUyvy = 7,          ///< Bytes U, Y0, V, Y1.
  kNv12 = 8,          ///< 4:2:0 in two planes: Y, then pairs of U and V.
  kRgbx32 = 9,        ///< Bytes R, G, B and one that is ignored.
  kKeyedRgb555 = 10,  ///< 16-bit words R5 G5 B5 1, or 0 for a pixel that equals the colour key.
};

/// The input format times 256 plus the output format. These are all that there are.
enum class ColorFormatCode : uint32_t {
  // Scaled and rotated as asked.
  kYuv420ToYuv420 = 0x000,
  kYuv420ToRgb565 = 0x003,
  kYuv420ToBgr24 = 0x004,
  kYuv420ToBgrx32 = 0x005,
  kYuv444ToRgb565 = 0x203,
  kYuv444ToBgr24 = 0x204,
  kYuv444ToBgrx32 = 0x205,
  kRgb565ToRgb565 = 0x303,
  kBgr24ToRgb565 = 0x403,
  kBgr24ToBgr24 = 0x404,
  // Scaled only: a quarter turn is refused, the other rotation modes are ignored.
  kYuv422ToRgb565 = 0x103,
  // Rotated only: the picture keeps its size, and a smaller destination is refused.
  kRgb565ToYuv420 = 0x300,
  kBgrx32ToYuv420 = 0x500,
  kRgbx32ToYuv420 = 0x900,
  // Neither, with the same refusals.
  kYuv420ToYuyv = 0x006,
  kYuv420ToUyvy = 0x007,
  kYuv420ToNv12 = 0x008,
  kRgb565ToBgrx32 = 0x305,
  kNv12ToYuv420 = 0x800,
  // Any other size and any rotation mode is refused.
  kYuv420ToKeyedRgb555 = 0x00A,
};

enum class RotationMode : uint32_t {
  kNone = 0,
  kQuarterLeft = 1,   ///< Counter-clockwise.
  kQuarterRight = 2,  ///< Clockwise.
  kHalfTurn = 3,
  kMirror = 4,  ///< Left to right.
  kFlip = 5,    ///< Top to bottom.
};

/// How 4:2:0 is enlarged when it is not rotated. Any other value acts as `kBilinear`.
enum class ScaleMode : uint32_t {
  kNearest = 0,         ///< RGB565 output repeats pixels and rows.
  kFixedRatios = 1,     ///< Bilinear, with kernels of their own for the common ratios.
  kBilinear = 2,        ///< Bilinear at every ratio.
  kDoubledNearest = 3,  ///< RGB565 output doubles each row by averaging, then repeats pixels and rows.
};

/// For planar YUV input. Any other value acts as `kFiveTap`.
enum class DeinterlaceMode : uint32_t {
  kNone = 0,
  kFiveTap = 1,             ///< Odd rows are filtered with the two rows above and the two below.
  kDouble = 2,              ///< Odd rows repeat the row above.
  kDoubleKeepLastPair = 3,  ///< The same, but for the last row.
  kAverageRows = 4,         ///< Every row is averaged with the row above.
  kAverageFields = 5,       ///< Both rows of a pair become its average.
  kInterpolate = 6,         ///< Odd rows are the average of their neighbours.
  kAdaptive = 7,            ///< Combed 8 x 8 blocks are interpolated along edges, the others smoothed.
};

inline constexpr int32_t kBlockSize = 4;
/// Beyond this a position no longer fits 16.16 bits.
inline constexpr int32_t kMaxFrameSize = 32768;

/// Sizes are rounded down to multiples of `kBlockSize`. The destination's is that of the picture before it is
/// rotated.
struct ColorConverterSettings {
  uint32_t reserved = 0;
  ColorFormatCode format_code = ColorFormatCode::kYuv420ToYuv420;
  RotationMode rotation = RotationMode::kNone;
  ScaleMode scale_mode = ScaleMode::kFixedRatios;
  int32_t source_width = 0;
  int32_t source_height = 0;
  int32_t destination_width = 0;
  int32_t destination_height = 0;
  uint32_t fill = 0;       ///< Its low byte becomes byte 3 of every 32-bit pixel.
  uint32_t color_key = 0;  ///< Y << 16 | U << 8 | V, for `kKeyedRgb555`.
};
static_assert(sizeof(ColorConverterSettings) == 40);

struct ConvertOptions {
  uint32_t size = sizeof(ConvertOptions);
  uint32_t frame_count = 1;
  /// Once set, a mode stays in force for the converter's life: `kNone` leaves it as it is.
  DeinterlaceMode deinterlace = DeinterlaceMode::kNone;
};
static_assert(sizeof(ConvertOptions) == 12);

/// Entries that a format does not use may be null or 0.
using SourcePlanes = std::array<const uint8_t*, 3>;
using DestinationPlanes = std::array<uint8_t*, 3>;
/// Bytes from one row to the next; negative for a plane stored bottom-up.
using Strides = std::array<int32_t, 3>;

class ConverterContext;
struct ConverterContextDeleter {
  void operator()(ConverterContext* context) const;
};
/// Owns a converter. One thread at a time may use it; different converters share nothing.
using ColorConverterHandle = std::unique_ptr<ConverterContext, ConverterContextDeleter>;

/// Makes a converter, which is cheap enough to do for every frame. A failure leaves `*handle` as it was.
/// E_INVALIDARG: no handle, one that is not empty, or a size outside `kBlockSize` to `kMaxFrameSize`.
/// E_NOTIMPL: an unknown code or rotation mode, or sizes or a rotation that the code refuses.
HRESULT CreateColorConverter(ColorConverterHandle* handle, const ColorConverterSettings& settings);

/// Converts one frame. The planes stay the caller's and must not overlap. A failure writes nothing.
/// E_INVALIDARG: a missing plane or stride, or an empty handle (E_POINTER if the options ask for deinterlacing).
HRESULT ConvertVideoFrame(const ColorConverterHandle& handle, const SourcePlanes& source,
                          const Strides& source_strides, const DestinationPlanes& destination,
                          const Strides& destination_strides, const ConvertOptions& options = {});

/// Frees the converter before its handle goes out of scope. E_INVALIDARG for an empty handle.
HRESULT DestroyColorConverter(ColorConverterHandle& handle);

}  // namespace zvmp::colorconv
