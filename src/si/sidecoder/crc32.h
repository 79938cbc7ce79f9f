#pragma once

#include <span>

#include "platform/bytes.h"

namespace zvmp::si {

/// The CRC of ISO/IEC 13818-1, annex A. Over a whole section, its CRC_32 included, it is 0 when that is intact.
uint32_t SiCrc32(ByteSpan bytes);

using SiCrc32Method = uint32_t (*)(ByteSpan bytes);

/// Every way of reckoning it that this processor runs: the table first, and last the one that SiCrc32 takes.
std::span<const SiCrc32Method> RunnableSiCrc32Methods();

}  // namespace zvmp::si
