/*
 * Finds which descriptor class owns a tag under a table's mask, and decodes one descriptor or a
 * whole loop with that class's registry. Classifying and parsing go through the same lookup, so
 * both give a descriptor the same key. A loop is parsed one descriptor at a time, and those that
 * yield nothing are left out of the list.
 */
#include "si/sidecoder/descriptor.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace {

constexpr uint8_t kLogicalChannelTag = 0x83;

struct TagRange {
  uint8_t first;
  uint8_t last;
  uint32_t descriptor_class;
  const SiDescriptorRegistry* registry;
};

// The first range that holds a tag and whose class the table admits owns it.
constexpr TagRange kTagRanges[] = {
    {0x00, 0x3F, kMpeg2Descriptors, &kMpeg2Registry},
    {0x00, 0x3F, kIpMacDescriptors, &kIpMacRegistry},
    {0x40, 0x7F, kDvbDescriptors, &kDvbRegistry},
    {kLogicalChannelTag, kLogicalChannelTag, kDvbDescriptors, &kDvbRegistry},
    {0x80, 0xFF, kIsdbDescriptors, &kIsdbRegistry},
    {0x80, 0xFF, kAtscDescriptors, &kAtscRegistry},
};

const TagRange* FindOwner(uint8_t tag, uint32_t mask) {
  // An ATSC-only mask becomes 0 here, so 0x83 has no owner there although the range 0x80 to 0xFF
  // holds it.
  if (tag == kLogicalChannelTag) mask &= kDvbDescriptors;
  for (const TagRange& range : kTagRanges) {
    if (tag >= range.first && tag <= range.last && (mask & range.descriptor_class)) return &range;
  }
  return nullptr;
}

}  // namespace

uint32_t SiClassifyDescriptorTag(uint8_t tag, uint32_t mask) {
  const TagRange* owner = FindOwner(tag, mask);
  // DVB tag 0x4D gets the key 0x0400004D.
  return owner ? owner->descriptor_class | tag : tag;
}

std::optional<SiDescriptorNode> SiParseDescriptor(ByteSpan bytes, uint32_t mask) {
  // The kind first: a loop has many that are passed over.
  const uint8_t tag = bytes.empty() ? 0 : bytes[0];
  const TagRange* owner = FindOwner(tag, mask);
  const SiDescriptorDecoder decode = owner ? owner->registry->Find(tag) : nullptr;
  if (!decode) return std::nullopt;
  BitReader in(bytes);
  in.Skip(8);
  const uint8_t length = in.U8();
  BitReader body = in.Sub(length);
  SiDescriptorNode descriptor{owner->descriptor_class | tag, length, decode(body)};
  if (!body.Ok()) return std::nullopt;
  return descriptor;
}

int SiParseDescriptorLoop(ByteSpan loop, SiDescriptorList& list, uint32_t mask) {
  // Cleared first, so that an overrun, which visits nothing, leaves the list empty.
  list.clear();
  const bool whole = SiForEachDescriptor(loop, [&](ByteSpan bytes) {
    if (auto descriptor = SiParseDescriptor(bytes, mask)) list.push_back(std::move(*descriptor));
  });
  // This counts the descriptors that decoded, not those that were sent.
  return whole ? static_cast<int>(list.size()) : -1;
}

}  // namespace zvmp::si
