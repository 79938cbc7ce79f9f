// Conversion of a frame whose sizes need not be multiples of 4.
#pragma once

#include "colorconv/color_converter.h"

namespace zvmp::colorconv {

/// Converts exactly `width` x `height` pixels (from 1 x 1), without scaling or rotation, as if a copy padded to
/// whole blocks had been converted and the result cropped. Only the ragged edges are in fact copied.
///
/// Halved chroma sizes round up: a 5 x 3 frame in 4:2:0 has 3 x 2 chroma samples. Nothing outside the picture is
/// read or written. `fill` becomes byte 3 of 32-bit pixels. Fails as `CreateColorConverter` and `ConvertVideoFrame`
/// do.
HRESULT ConvertWholeFrame(ColorFormatCode code, int32_t width, int32_t height, const SourcePlanes& source,
                          const Strides& source_strides, const DestinationPlanes& destination,
                          const Strides& destination_strides, uint8_t fill = 0);

}  // namespace zvmp::colorconv
