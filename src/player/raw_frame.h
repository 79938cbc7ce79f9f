// Pictures for a host that draws them itself.
#pragma once

#include <optional>

#include "platform/bytes.h"
#include "zvmp/modules/engine.h"

namespace zvmp {

/// B, G, R and alpha bytes, without padding. Pixels of the frame's key colour are transparent and the others
/// opaque.
std::optional<Bytes> ConvertKeyedFrame(const EngineRawFrame& frame);

}  // namespace zvmp
