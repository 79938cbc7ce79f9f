#pragma once

#include "platform/bytes.h"

namespace zvmp::si {

/// The CRC of ISO/IEC 13818-1, annex A. Over a whole section, its CRC_32 included, it is 0 when that is intact.
uint32_t SiCrc32(ByteSpan bytes);

}  // namespace zvmp::si
