// The small codings that the guide's formats share.
#pragma once

#include <optional>
#include <string_view>

#include "framework/bit_reader.h"

namespace zvmp::esg {

/// vluimsbf8: seven bits a byte while the top bit is set, in at most six bytes. Keeps the low 32 bits.
uint32_t ReadVarInt(BitReader& in);

/// A character's value in the alphabet of RFC 4648; nothing for one outside it.
std::optional<uint8_t> Base64Value(char character);
/// Passes over characters outside the alphabet and stops at the first '='.
Bytes Base64Decode(std::string_view text);

/// Unpacks gzip data; anything else is given back as it is. A damaged or cut stream gives what was unpacked before
/// the fault, and one that unpacks to more than `limit` bytes gives nothing.
std::optional<Bytes> Gunzip(ByteSpan data, size_t limit);

}  // namespace zvmp::esg
