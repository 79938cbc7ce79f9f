/*
 * Packs bit fields into a byte vector, most significant bit first. Writes go through Bits, except
 * that Append copies whole runs when the last byte is full. Both rely on free_bits_, the count of
 * open bits in the last byte, which Take resets as it hands the bytes over.
 */
#include "broadcast/bit_writer.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace zvmp::broadcast {

BitWriter& BitWriter::Bits(unsigned count, uint64_t value) {
  // A shift by 64 is undefined, so a 64-bit field skips the check. Bits(3, 8) throws, as 8 >> 3 is
  // 1.
  if (count < 64 && value >> count != 0) {
    throw std::length_error(std::to_string(value) + " does not fit " + std::to_string(count) + " bits");
  }
  while (count-- > 0) {
    if (free_bits_ == 0) {
      bytes_.push_back(0);
      free_bits_ = 8;
    }
    bytes_.back() |= static_cast<uint8_t>((value >> count & 1) << --free_bits_);
  }
  return *this;
}

BitWriter& BitWriter::Append(ByteSpan bytes) {
  if (free_bits_ == 0) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  } else {
    for (const uint8_t byte : bytes) U8(byte);
  }
  return *this;
}

BitWriter& BitWriter::Append(std::string_view text) {
  return Append(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Bytes BitWriter::Take() {
  // Open bits of the last byte stay zero, and the next write starts a new byte.
  free_bits_ = 0;
  return std::exchange(bytes_, {});
}

Bytes Join(std::initializer_list<Bytes> runs) {
  BitWriter out;
  for (const Bytes& run : runs) out.Append(run);
  return out.Take();
}

Bytes Hex(std::string_view digits) {
  BitWriter out;
  for (const char digit : digits) {
    if (digit != ' ') out.Bits(4, std::stoul(std::string(1, digit), nullptr, 16));
  }
  return out.Take();
}

}  // namespace zvmp::broadcast
