// Vertical filters that hide the combing of interlaced pictures.
#pragma once

#include "colorconv/color_converter.h"
#include "colorconv/planes.h"

namespace zvmp::colorconv {

/// Filters one upright plane of bytes, of an even height, into another.
void DeinterlacePlane(DeinterlaceMode mode, SourcePlane from, DestinationPlane to, Size size);

}  // namespace zvmp::colorconv
