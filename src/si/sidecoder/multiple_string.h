// The multiple_string_structure of ATSC A/65, 6.10. Segments stay as sent: compressed, and in their own mode.
#pragma once

#include <vector>

#include "framework/bit_reader.h"

namespace zvmp::si {

struct SiStringSegment {
  uint8_t compression_type = 0;
  uint8_t mode = 0;
  Bytes bytes;
};

struct SiMultipleStringEntry {
  uint32_t language = 0;
  std::vector<SiStringSegment> segments;
};

using SiMultipleString = std::vector<SiMultipleStringEntry>;

/// Reads the structure in the next `length` bytes and passes over them all. One that does not fit them gives no
/// strings, and costs its table or descriptor nothing else.
SiMultipleString SiParseMultipleString(BitReader& in, size_t length);

}  // namespace zvmp::si
