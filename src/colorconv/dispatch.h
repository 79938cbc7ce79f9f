// Which conversions there are, and which kernel serves each.
#pragma once

#include <optional>

#include "colorconv/color_converter.h"
#include "colorconv/kernels.h"
#include "colorconv/sampling.h"

namespace zvmp::colorconv {

struct Method {
  Kernel kernel;
  Sampler sampler = nullptr;  ///< Null for a kernel that does not scale.
};

struct Plan {
  Size source;  ///< In whole blocks, like the destination.
  Size destination;
  RotationMode rotation;  ///< `kNone` where the code ignores it.
  Method method;
};

/// Nothing when the settings ask for a conversion that there is not. Their sizes must be valid.
std::optional<Plan> PlanConversion(const ColorConverterSettings& settings);

}  // namespace zvmp::colorconv
