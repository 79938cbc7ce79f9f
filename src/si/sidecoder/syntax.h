// The loops and common fields of the standards' syntax tables. Each leaves a failure in the reader that it is
// given.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <vector>

#include "framework/bit_reader.h"
#include "si/sidecoder/section.h"

namespace zvmp::si {

template <typename Read>
using EntryOf = std::invoke_result_t<Read, BitReader&>;

inline uint8_t ReadU8(BitReader& in) { return in.U8(); }
inline uint16_t ReadU16(BitReader& in) { return in.U16(); }
inline uint32_t ReadU24(BitReader& in) { return in.U24(); }
inline uint32_t ReadU32(BitReader& in) { return in.U32(); }
inline Bytes ReadRest(BitReader& in) { return in.Rest(); }

/// A length byte and that many bytes.
inline Bytes ReadBlock(BitReader& in) { return in.Bytes(in.U8()); }
inline ByteSpan ReadBlockSpan(BitReader& in) { return in.Span(in.U8()); }
inline uint16_t ReadPid(BitReader& in) { return in.Skip(3).Bits<uint16_t>(13); }

template <size_t kSize>
std::array<uint8_t, kSize> ReadArray(BitReader& in) {
  std::array<uint8_t, kSize> bytes{};
  std::ranges::copy(in.Span(kSize), bytes.begin());
  return bytes;
}

inline SiDateTime ReadDateTime(BitReader& in) { return ReadArray<sizeof(SiDateTime)>(in); }

template <typename Read>
std::optional<EntryOf<Read>> ReadIf(bool present, BitReader& in, Read read) {
  return present ? std::optional(read(in)) : std::nullopt;
}

/// Entries for as long as `least_size` bytes remain. With the default, a partial entry at the end is a failure.
template <typename Read>
std::vector<EntryOf<Read>> ReadLoop(BitReader& in, Read read, size_t least_size = 1) {
  std::vector<EntryOf<Read>> entries;
  while (in.BytesLeft() >= least_size) entries.push_back(read(in));
  return entries;
}

/// The same over the next `length` bytes.
template <typename Read>
std::vector<EntryOf<Read>> ReadInnerLoop(BitReader& in, size_t length, Read read, size_t least_size = 1) {
  BitReader loop = in.Sub(length);
  auto entries = ReadLoop(loop, read, least_size);
  if (!loop.Ok()) in.Fail();
  return entries;
}

template <typename Read>
std::vector<EntryOf<Read>> ReadCounted(BitReader& in, size_t count, Read read) {
  std::vector<EntryOf<Read>> entries;
  while (entries.size() < count && in.Ok()) entries.push_back(read(in));
  return entries;
}

}  // namespace zvmp::si
