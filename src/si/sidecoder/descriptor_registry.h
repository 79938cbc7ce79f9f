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
extern const SiDescriptorRegistry kDvbRegistry;
extern const SiDescriptorRegistry kIsdbRegistry;

template <auto kRead>
std::any DecodeWith(BitReader& body) {
  return body.AtEnd() ? EntryOf<decltype(kRead)>{} : kRead(body);
}

/// A registry row. It compiles only when the function reads the record that the kind promises.
template <auto kRead>
constexpr SiDescriptorInfo Row(SiDescriptorKind<EntryOf<decltype(kRead)>> kind) {
  return {kind.key, DecodeWith<kRead>};
}

/// Reads a descriptor that is nothing but a loop; see `ReadLoop`.
template <auto kReadEntry, size_t kLeastSize = 1>
std::vector<EntryOf<decltype(kReadEntry)>> Loop(BitReader& in) {
  return ReadLoop(in, kReadEntry, kLeastSize);
}

}  // namespace zvmp::si
