// The steps that every table parser takes.
#pragma once

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/section.h"
#include "si/sidecoder/syntax.h"

namespace zvmp::si {

/// The bytes up to and with section_length, which it does not count.
constexpr int kShortHeaderSize = 3;
constexpr int kLongHeaderSize = 8;
constexpr int kCrcSize = 4;

/// Reads the fields up to section_length, and gives a reader of the bytes that it counts.
BitReader OpenShortSection(ByteSpan section, SiSectionHeader& header);
/// Takes the CRC off the end of what `in` has left.
void SplitOffCrc(BitReader& in, uint32_t& crc_32);
/// Fills in the header and the CRC, and gives a reader of what lies between them.
BitReader OpenLongSection(ByteSpan section, SiSection& record);

/// A loop of `length` bytes. One that is malformed fails `in`.
SiDescriptorList ReadDescriptors(BitReader& in, size_t length, uint32_t mask);

/// Answers `result`, or else empties the record and fails.
template <typename Record>
int CloseSection(const BitReader& in, Record& record, int result) {
  if (in.Ok()) return result;
  record = {};
  return kSiParseFailed;
}

}  // namespace zvmp::si
