// The tables that scripts/make-character-tables generates. In all of them 0 is no character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zvmp::si {

/// A one-byte table gives the characters of the bytes from here up; below it all are ASCII and control codes.
constexpr uint8_t kUpperHalfStart = 0xA0;
constexpr size_t kUpperHalfSize = 96;
using UpperHalf = char16_t[kUpperHalfSize];

/// By part number. There is no part 0 or 12.
constexpr size_t kIso8859PartLimit = 16;
extern const UpperHalf kIso8859[kIso8859PartLimit];

/// The two-byte set of ARIB STD-B24 by row and cell: JIS X 0208, then the additional kanji and symbols.
constexpr size_t kAribSetSize = 94;
extern const char16_t kAribTwoByteSet[kAribSetSize][kAribSetSize];

struct Composition {
  char16_t mark;
  char16_t letter;
  char16_t composed;
};
/// Sorted by mark, then letter.
extern const std::span<const Composition> kCompositions;

}  // namespace zvmp::si
