// Which decoder reads which descriptor: one constant table for each class, indexed by tag.
#pragma once

#include <initializer_list>

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/syntax.h"

namespace zvmp::si {

/// Reads a descriptor's body, and nothing but it. It fails the reader when the body is malformed.
using SiDescriptorDecoder = std::any (*)(BitReader& body);

struct SiDescriptorInfo {
  uint32_t key;
  SiDescriptorDecoder decode;
};

class SiDescriptorRegistry {
 public:
  consteval SiDescriptorRegistry(std::initializer_list<SiDescriptorInfo> rows) {
    for (const SiDescriptorInfo& row : rows) decoders_[static_cast<uint8_t>(row.key)] = row.decode;
  }

  /// Null for a descriptor that is passed over.
  SiDescriptorDecoder Find(uint8_t tag) const { return decoders_[tag]; }

 private:
  std::array<SiDescriptorDecoder, 256> decoders_{};
};

extern const SiDescriptorRegistry kMpeg2Registry;
extern const SiDescriptorRegistry kIpMacRegistry;
extern const SiDescriptorRegistry kAtscRegistry;
extern const SiDescriptorRegistry kDvbRegistry;
extern const SiDescriptorRegistry kIsdbRegistry;

template <auto kRead>
EntryOf<decltype(kRead)> ReadOrEmpty(BitReader& body) {
  return body.AtEnd() ? EntryOf<decltype(kRead)>{} : kRead(body);
}

/// Reads the descriptor with which `bytes` begin as `SiParseDescriptor` reads one of `kind`, but into the record of
/// `kRead`. Nothing when it is of another kind or malformed.
template <auto kRead, typename Record>
std::optional<EntryOf<decltype(kRead)>> ReadDescriptorAs(ByteSpan bytes, SiDescriptorKind<Record> kind) {
  if (bytes.empty() || bytes[0] != static_cast<uint8_t>(kind.key)) return std::nullopt;
  BitReader in(bytes);
  in.Skip(8);
  BitReader body = in.Sub(in.U8());
  auto record = ReadOrEmpty<kRead>(body);
  if (!in.Ok() || !body.Ok()) return std::nullopt;
  return record;
}

/// A registry row. It compiles only when the function reads the record that the kind promises.
template <auto kRead>
constexpr SiDescriptorInfo Row(SiDescriptorKind<EntryOf<decltype(kRead)>> kind) {
  return {kind.key, [](BitReader& body) { return std::any(ReadOrEmpty<kRead>(body)); }};
}

/// Reads a descriptor that is nothing but a loop; see `ReadLoop`.
template <auto kReadEntry, size_t kLeastSize = 1>
std::vector<EntryOf<decltype(kReadEntry)>> Loop(BitReader& in) {
  return ReadLoop(in, kReadEntry, kLeastSize);
}

/// The same for a loop that is left empty unless it holds a whole number of entries.
template <auto kReadEntry, size_t kEntrySize>
std::vector<EntryOf<decltype(kReadEntry)>> ExactLoop(BitReader& in) {
  if (in.BytesLeft() % kEntrySize != 0) return {};
  return ReadLoop(in, kReadEntry);
}

inline NoFields ReadNothing(BitReader&) { return {}; }

// Layouts that several standards share.

inline IdentifiedBytes ReadIdentifiedBytes(BitReader& in) { return {.identifier = in.U32(), .bytes = in.Rest()}; }

inline ConditionalAccess ReadConditionalAccess(BitReader& in) {
  return {.ca_system_id = in.U16(), .ca_pid = ReadPid(in), .private_data = in.Rest()};
}

}  // namespace zvmp::si
