// The machine's memory.
#pragma once

#include <cstdint>

namespace zvmp::platform {

/// In bytes.
uint64_t FreePhysicalMemory();

}  // namespace zvmp::platform
