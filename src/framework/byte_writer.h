// Files are written field by field, little-endian, so that they have the same bytes on every target.
#pragma once

#include <string_view>

#include "platform/bytes.h"

namespace zvmp {

class ByteWriter {
 public:
  ByteWriter& U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  ByteWriter& U16Le(uint16_t value) { return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8)); }
  ByteWriter& U32Le(uint32_t value) {
    return U16Le(static_cast<uint16_t>(value)).U16Le(static_cast<uint16_t>(value >> 16));
  }
  ByteWriter& Raw(ByteSpan bytes) {
    Append(bytes_, bytes);
    return *this;
  }
  /// A field of `characters` UTF-16 units: the text, cut if need be, and zeros.
  ByteWriter& TextField(std::u16string_view text, size_t characters) {
    for (size_t i = 0; i < characters; ++i) U16Le(i < text.size() ? text[i] : u'\0');
    return *this;
  }

  size_t Size() const { return bytes_.size(); }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

}  // namespace zvmp
