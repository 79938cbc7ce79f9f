// The body and the strings of one BiM fragment (ISO/IEC 23001-1, as ETSI TS 102 471 profiles it).
#pragma once

#include <optional>

#include "broadcast/values.h"

namespace zvmp::broadcast {

/// The caller follows the schema: a type's attributes in alphabetical order, then its elements.
class BimWriter {
 public:
  /// Begins with the byte of decoding modes.
  BimWriter() { body_.U8(0); }

  BimWriter& Bits(unsigned count, uint64_t value);
  BimWriter& Vluimsbf5(uint32_t value);

  /// An optional attribute or element follows.
  BimWriter& Present() { return Bits(1, 1); }
  /// So many optional things, or extensions of a type, are not there.
  BimWriter& Absent(unsigned count = 1) { return Bits(count, 0); }
  /// How often an element follows.
  BimWriter& ZeroOrMore(uint32_t count) { return count == 0 ? Absent() : Present().Vluimsbf5(count); }
  BimWriter& OneOrMore(uint32_t count) { return Vluimsbf5(count - 1); }

  BimWriter& String(std::string_view text);
  BimWriter& OptionalString(std::string_view text) { return text.empty() ? Absent() : Present().String(text); }
  /// Without a date, the one last sent holds.
  BimWriter& DateTime(std::optional<uint16_t> mjd, unsigned minutes);
  BimWriter& DateTime(Time time);
  /// An ESGIDRefType with its IDRef.
  BimWriter& Reference(std::string_view id) { return Absent().OptionalString(id); }
  /// An mpeg7:TextualType without phonetics.
  BimWriter& Textual(std::string_view text, std::string_view lang = {}) {
    return Absent(3).OptionalString(lang).String(text);
  }
  /// A ControlledTermType that is only its href.
  BimWriter& Term(std::string_view href) { return Absent(2).String(href).Absent(2); }

  Bytes Body() const { return BitWriter(body_).Take(); }
  const Bytes& Strings() const { return strings_; }

 private:
  BitWriter body_;
  Bytes strings_;
};

}  // namespace zvmp::broadcast
