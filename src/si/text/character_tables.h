// The tables that scripts/make-character-tables generates. In all of them 0 is no character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zvmp::si {

/// A one-byte table gives the characters of the bytes from here up; below it all are ASCII and control codes.
constexpr uint8_t kUpperHalfStart = 0xA0;
/// The control codes, which are no characters, take the bytes from here up to the upper half.
constexpr uint8_t kFirstControlCode = 0x80;
constexpr size_t kUpperHalfSize = 96;
using UpperHalf = char16_t[kUpperHalfSize];

/// By part number. There is no part 0 or 12.
constexpr size_t kIso8859PartLimit = 16;
extern const UpperHalf kIso8859[kIso8859PartLimit];

/// The same by every byte, so that a decoder looks each up at once: a byte below 0x80 is itself, and a control code
/// from 0x80 to 0x9F gives no character, as an undefined position does.
using ByteTable = std::array<char16_t, 256>;
constexpr ByteTable MakeByteTable(const UpperHalf& upper_half) {
  ByteTable table{};
  for (uint8_t byte = 0; byte < kFirstControlCode; ++byte) table[byte] = byte;
  for (size_t i = 0; i < kUpperHalfSize; ++i) table[kUpperHalfStart + i] = upper_half[i];
  return table;
}
extern const std::array<ByteTable, kIso8859PartLimit> kIso8859Bytes;

/// The two-byte set of ARIB STD-B24 by row and cell: JIS X 0208, then the additional kanji and symbols.
constexpr size_t kAribSetSize = 94;
extern const char16_t kAribTwoByteSet[kAribSetSize][kAribSetSize];

struct Composition {
  char16_t mark;
  char16_t letter;
  char16_t composed;
};

/// What a combining mark makes of the letter after it, looked up directly by both.
class CompositionTable {
 public:
  /// The marks are combining ones, each composing with letters below `kLetterLimit` only.
  consteval explicit CompositionTable(std::span<const Composition> entries) {
    for (const Composition& entry : entries) {
      uint8_t& row = rows_[entry.mark - kFirstMark];
      if (row == 0) row = ++row_count_;
      composed_[row][entry.letter] = entry.composed;
    }
  }

  /// 0 when Unicode has no one character for both. `mark` is a combining mark (U+0300 to U+036F).
  char16_t Compose(char16_t mark, char16_t letter) const {
    return letter < kLetterLimit ? composed_[rows_[mark - kFirstMark]][letter] : 0;
  }

 private:
  static constexpr char16_t kFirstMark = 0x0300;
  static constexpr size_t kMarkCount = 0x70;
  static constexpr char16_t kLetterLimit = 0x100;
  /// ISO/IEC 6937 has thirteen; row 0 is for any other mark, and composes nothing.
  static constexpr size_t kMostRows = 14;

  std::array<uint8_t, kMarkCount> rows_{};
  uint8_t row_count_ = 0;
  std::array<std::array<char16_t, kLetterLimit>, kMostRows> composed_{};
};
extern const CompositionTable kCompositions;

}  // namespace zvmp::si
