// The system's randomness.
#pragma once

#include <cstdint>
#include <optional>

namespace zvmp::platform {

/// Nothing when the system has none to give without waiting.
std::optional<uint64_t> RandomWord();

}  // namespace zvmp::platform
