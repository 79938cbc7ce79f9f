// The builders of this folder make broadcasts for the demo and the tests. They share no code with the library's
// parsers, so that the two cannot share a mistake. A value that does not fit its field throws std::length_error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace zvmp::broadcast {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

/// Writes fields most significant bit first: `BitWriter().Reserved(3).Bits(13, pid).Take()`.
class BitWriter {
 public:
  BitWriter& Bits(unsigned count, uint64_t value);
  BitWriter& Flag(bool value) { return Bits(1, value); }
  BitWriter& U8(uint64_t value) { return Bits(8, value); }
  BitWriter& U16(uint64_t value) { return Bits(16, value); }
  BitWriter& U32(uint64_t value) { return Bits(32, value); }
  /// Ones.
  BitWriter& Reserved(unsigned count) { return Bits(count, (uint64_t{1} << count) - 1); }

  BitWriter& Append(ByteSpan bytes);
  BitWriter& Append(std::string_view text);
  /// The number of the bytes in a field of `length_bits`, then the bytes.
  BitWriter& Sized(unsigned length_bits, ByteSpan bytes) { return Bits(length_bits, bytes.size()).Append(bytes); }

  size_t Size() const { return bytes_.size(); }
  /// Leaves the writer empty.
  Bytes Take();

 private:
  Bytes bytes_;
  unsigned free_bits_ = 0;  // In the last byte.
};

/// One after the other, as in a descriptor loop.
Bytes Join(std::initializer_list<Bytes> runs);

/// From pairs of hexadecimal digits, with any spaces between them: `Hex("00 B00D")`.
Bytes Hex(std::string_view digits);

}  // namespace zvmp::broadcast
