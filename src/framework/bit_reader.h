// The one reader through which everything that comes from the air or from a file is parsed.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace zvmp {

/// Reads bits, most significant first, from bytes that it does not own.
///
/// A read that does not fit gives zero (or nothing), moves to the end and is remembered, so a decoder reads its
/// whole syntax table and asks `Ok` once. As an overrun leaves nothing to read, `while (!in.AtEnd())` always ends.
class BitReader {
 public:
  BitReader() = default;
  explicit BitReader(ByteSpan bytes) : bytes_(bytes) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return BitsLeft() == 0; }
  uint64_t BitsLeft() const { return uint64_t{bytes_.size()} * 8 - position_; }
  size_t BytesLeft() const { return static_cast<size_t>(BitsLeft() / 8); }
  uint64_t BitPosition() const { return position_; }
  size_t BytePosition() const { return static_cast<size_t>(position_ / 8); }

  /// Gives up, as an overrun does: for a field whose value the syntax forbids.
  void Fail() {
    ok_ = false;
    position_ += BitsLeft();
  }

  uint64_t Bits64(unsigned count) {
    assert(count <= 64);
    if (!Has(count)) return 0;
    uint64_t value = 0;
    if (position_ % 8 == 0 && count % 8 == 0) {  // Whole bytes, as most fields are.
      for (const uint8_t byte : bytes_.subspan(BytePosition(), count / 8)) value = value << 8 | byte;
      position_ += count;
      return value;
    }
    while (count > 0) {
      const unsigned in_byte = 8 - static_cast<unsigned>(position_ % 8);
      const unsigned taken = std::min(count, in_byte);
      value = value << taken | (bytes_[BytePosition()] >> (in_byte - taken) & ((1u << taken) - 1));
      position_ += taken;
      count -= taken;
    }
    return value;
  }

  /// Up to 32 bits; `Bits<uint8_t>(5)` gives a narrower type or an enumeration.
  template <typename T = uint32_t>
  T Bits(unsigned count) {
    assert(count <= 32);
    return static_cast<T>(Bits64(count));
  }

  bool Flag() { return Bits(1) != 0; }
  uint8_t U8() { return Bits<uint8_t>(8); }
  uint16_t U16() { return Bits<uint16_t>(16); }
  uint32_t U24() { return Bits(24); }
  uint32_t U32() { return Bits(32); }
  uint64_t U64() { return Bits64(64); }

  /// Little-endian words, as in the library's own files.
  uint16_t U16Le() { return __builtin_bswap16(U16()); }
  uint32_t U32Le() { return __builtin_bswap32(U32()); }

  /// The next bits without moving on; zero when there are not that many.
  uint32_t Peek(unsigned count) const { return BitReader(*this).Bits(count); }

  /// Returns the reader, so that reserved bits and the field after them are one expression: `in.Skip(3).Bits(13)`.
  BitReader& Skip(uint64_t bits) {
    if (Has(bits)) position_ += bits;
    return *this;
  }
  BitReader& SkipBytes(size_t count) { return Skip(count > BytesLeft() ? BitsLeft() + 1 : uint64_t{count} * 8); }
  BitReader& AlignToByte() { return Skip(BitsLeft() % 8); }

  /// The next `count` bytes, in place. Fails when the reader is not on a byte boundary.
  ByteSpan Span(size_t count) {
    if (position_ % 8 != 0 || count > BytesLeft()) {
      Fail();
      return {};
    }
    const ByteSpan span = bytes_.subspan(BytePosition(), count);
    position_ += uint64_t{count} * 8;
    return span;
  }
  ByteSpan RestSpan() { return Span(BytesLeft()); }

  /// The same, copied.
  zvmp::Bytes Bytes(size_t count) { return ToBytes(Span(count)); }
  zvmp::Bytes Rest() { return ToBytes(RestSpan()); }

  /// A reader of the next `count` bytes, which this one passes over. When they are not there both have failed; an
  /// overrun inside them is the new reader's alone.
  BitReader Sub(size_t count) {
    BitReader sub(Span(count));
    sub.ok_ = ok_;
    return sub;
  }

 private:
  bool Has(uint64_t bits) {
    if (bits <= BitsLeft()) return true;
    Fail();
    return false;
  }

  ByteSpan bytes_;
  uint64_t position_ = 0;
  bool ok_ = true;
};

}  // namespace zvmp
