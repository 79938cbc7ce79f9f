#include "si/sidecoder/ip_mac_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace ip_mac {
namespace {

template <typename Address>
Address ReadAddress(BitReader& in) {
  return ReadArray<sizeof(Address)>(in);
}

template <typename Address>
MaskedAddresses<Address> ReadMaskedAddresses(BitReader& in) {
  return {.mask = ReadAddress<Address>(in), .addresses = ReadLoop(in, ReadAddress<Address>, sizeof(Address))};
}

MacAddressRange ReadMacAddressRange(BitReader& in) {
  return {.low = ReadAddress<MacAddress>(in), .high = ReadAddress<MacAddress>(in)};
}

template <typename Address>
Slash<Address> ReadSlash(BitReader& in) {
  return {.address = ReadAddress<Address>(in), .prefix_length = in.U8()};
}

template <typename Address>
SourceSlash<Address> ReadSourceSlash(BitReader& in) {
  return {.source = ReadSlash<Address>(in), .destination = ReadSlash<Address>(in)};
}

// These entries are made of bytes alone, so they are as large in memory as on the air.
template <auto kReadEntry>
std::vector<EntryOf<decltype(kReadEntry)>> AddressLoop(BitReader& in) {
  static_assert(alignof(EntryOf<decltype(kReadEntry)>) == 1);
  return ExactLoop<kReadEntry, sizeof(EntryOf<decltype(kReadEntry)>)>(in);
}

LanguageText ReadName(BitReader& in) { return {.language = in.U24(), .text = in.Rest()}; }

StreamLocation ReadStreamLocation(BitReader& in) {
  return {.network_id = in.U16(),
          .original_network_id = in.U16(),
          .transport_stream_id = in.U16(),
          .service_id = in.U16(),
          .component_tag = in.U8()};
}

}  // namespace
}  // namespace ip_mac

using namespace ip_mac;

constinit const SiDescriptorRegistry kIpMacRegistry = {
    Row<ReadIdentifiedBytes>(kTargetSmartcard),
    Row<ReadMaskedAddresses<MacAddress>>(kTargetMacAddress),
    Row<ReadRest>(kTargetSerialNumber),
    Row<ReadMaskedAddresses<Ipv4Address>>(kTargetIpAddress),
    Row<ReadMaskedAddresses<Ipv6Address>>(kTargetIpv6Address),
    Row<ReadName>(kPlatformName),
    Row<ReadName>(kPlatformProviderName),
    Row<AddressLoop<ReadMacAddressRange>>(kTargetMacAddressRange),
    Row<AddressLoop<ReadSlash<Ipv4Address>>>(kTargetIpSlash),
    Row<AddressLoop<ReadSourceSlash<Ipv4Address>>>(kTargetIpSourceSlash),
    Row<AddressLoop<ReadSlash<Ipv6Address>>>(kTargetIpv6Slash),
    Row<AddressLoop<ReadSourceSlash<Ipv6Address>>>(kTargetIpv6SourceSlash),
    Row<ReadStreamLocation>(kStreamLocation),
    Row<ReadU8>(kIspAccessMode),
};

}  // namespace zvmp::si
