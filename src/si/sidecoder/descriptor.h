// Descriptor loops. The kinds and their records are in one header for each standard:
//
//   for (const SiDescriptorNode& descriptor : event.descriptors) {
//     if (const dvb::ShortEvent* title = descriptor.As(dvb::kShortEvent)) ...
//   }
//
// Texts stay in their broadcast coding (see text/si_text.h), language and country codes have their first letter
// highest, and BCD values are as sent. A descriptor of length 0 gives its kind's empty record.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bytes.h"

namespace zvmp::si {

/// A table admits a mask of these classes, and a descriptor's key is its class with its tag.
constexpr uint32_t kMpeg2Descriptors = 0x40000000;
constexpr uint32_t kIpMacDescriptors = 0x20000000;
constexpr uint32_t kIsdbDescriptors = 0x10000000;
constexpr uint32_t kAtscDescriptors = 0x08000000;
constexpr uint32_t kDvbDescriptors = 0x04000000;
constexpr uint32_t kDvbAndIsdbDescriptors = kMpeg2Descriptors | kDvbDescriptors | kIsdbDescriptors;
/// A table read with this mask has its descriptor loops checked, and none decoded.
constexpr uint32_t kNoDescriptors = 0;

/// A key, with the type of record that it decodes to.
template <typename Record>
struct SiDescriptorKind {
  uint32_t key;
};

/// The record of a descriptor that matters only by being there.
struct NoFields {};

/// Records that several standards share.
struct IdentifiedBytes {
  uint32_t identifier;
  Bytes bytes;
};
struct ConditionalAccess {
  uint16_t ca_system_id;
  uint16_t ca_pid;
  Bytes private_data;
};
struct LanguageText {
  uint32_t language;
  Bytes text;
};

struct SiDescriptorNode {
  uint32_t key = 0;
  uint32_t descriptor_length = 0;
  std::any record;

  /// Null when the descriptor is of another kind.
  template <typename Record>
  const Record* As(SiDescriptorKind<Record> kind) const {
    return key == kind.key ? std::any_cast<Record>(&record) : nullptr;
  }
};

using SiDescriptorList = std::vector<SiDescriptorNode>;

/// The first of its kind, or null.
template <typename Record>
const Record* FindDescriptor(const SiDescriptorList& list, SiDescriptorKind<Record> kind) {
  for (const SiDescriptorNode& descriptor : list) {
    if (const Record* record = descriptor.As(kind)) return record;
  }
  return nullptr;
}

/// The key that a tag has in a table that admits `mask`; the bare tag when no class there owns it.
uint32_t SiClassifyDescriptorTag(uint8_t tag, uint32_t mask);

/// Decodes the descriptor with which `bytes` begin. Nothing when it is malformed or of a kind that is not decoded.
std::optional<SiDescriptorNode> SiParseDescriptor(ByteSpan bytes, uint32_t mask);

/// Lists the descriptors that decode and answers their number; -1 and no list when one overruns the loop.
int SiParseDescriptorLoop(ByteSpan loop, SiDescriptorList& list, uint32_t mask);

/// Calls `visit` with each descriptor of a loop, its tag and length included. When one overruns the loop, it
/// visits none and answers false.
template <typename Visit>
bool SiForEachDescriptor(ByteSpan loop, Visit visit) {
  constexpr size_t kTagAndLengthSize = 2;
  const auto next_size = [](ByteSpan rest) { return kTagAndLengthSize + rest[1]; };
  for (ByteSpan rest = loop; !rest.empty(); rest = rest.subspan(next_size(rest))) {
    if (rest.size() < kTagAndLengthSize || rest.size() < next_size(rest)) return false;
  }
  for (ByteSpan rest = loop; !rest.empty(); rest = rest.subspan(next_size(rest)))
    visit(rest.first(next_size(rest)));
  return true;
}

}  // namespace zvmp::si
