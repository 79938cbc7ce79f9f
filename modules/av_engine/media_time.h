#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace zvmp::av {

/// A time in the media, in libav's own unit.
using MediaTime = std::chrono::microseconds;

/// As the contract's records hold it.
inline uint32_t ToMilliseconds(MediaTime time) {
  return static_cast<uint32_t>(std::max(std::chrono::duration_cast<Milliseconds>(time), 0ms).count());
}

}  // namespace zvmp::av
