#include "si/sidecoder/dvb_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace dvb {
namespace {

// Networks and bouquets.

LocalTimeOffset ReadLocalTimeOffset(BitReader& in) {
  return {.country_code = in.U24(),
          .country_region_id = in.Bits<uint8_t>(6),
          .polarity = in.Skip(1).Flag(),
          .local_time_offset = in.U16(),
          .time_of_change = ReadDateTime(in),
          .next_time_offset = in.U16()};
}

LogicalChannel ReadLogicalChannel(BitReader& in) {
  return {.service_id = in.U16(),
          .visible_service_flag = in.Flag(),
          .logical_channel_number = in.Skip(5).Bits<uint16_t>(10)};
}

// Services.

Service ReadService(BitReader& in) {
  return {.service_type = in.U8(), .provider_name = ReadBlock(in), .service_name = ReadBlock(in)};
}

// Events.

ShortEvent ReadShortEvent(BitReader& in) {
  return {.language = in.U24(), .name = ReadBlock(in), .text = ReadBlock(in)};
}

ExtendedEvent::Item ReadEventItem(BitReader& in) { return {.description = ReadBlock(in), .item = ReadBlock(in)}; }

ExtendedEvent ReadExtendedEvent(BitReader& in) {
  return {.descriptor_number = in.Bits<uint8_t>(4),
          .last_descriptor_number = in.Bits<uint8_t>(4),
          .language = in.U24(),
          .items = ReadInnerLoop(in, in.U8(), ReadEventItem),
          .text = ReadBlock(in)};
}

Content ReadContent(BitReader& in) {
  return {.content_nibble_level_1 = in.Bits<uint8_t>(4),
          .content_nibble_level_2 = in.Bits<uint8_t>(4),
          .user_byte = in.U8()};
}

ParentalRating ReadParentalRating(BitReader& in) { return {.country_code = in.U24(), .rating = in.U8()}; }

// Components.

Component ReadComponent(BitReader& in) {
  return {.stream_content = in.Skip(4).Bits<uint8_t>(4),
          .component_type = in.U8(),
          .component_tag = in.U8(),
          .language = in.U24(),
          .text = in.Rest()};
}

Teletext ReadTeletext(BitReader& in) {
  return {.language = in.U24(),
          .teletext_type = in.Bits<uint8_t>(5),
          .magazine_number = in.Bits<uint8_t>(3),
          .page_number = in.U8()};
}

Subtitling ReadSubtitling(BitReader& in) {
  return {.language = in.U24(),
          .subtitling_type = in.U8(),
          .composition_page_id = in.U16(),
          .ancillary_page_id = in.U16()};
}

// Annex D. The enhanced descriptor gives a meaning to the four flags that the plain one reserves.
template <bool kEnhanced>
Ac3 ReadAc3(BitReader& in) {
  Ac3 ac3{.flags = static_cast<uint8_t>(in.Peek(8))};
  BitReader flags = in.Sub(1);
  for (auto* field : {&ac3.component_type, &ac3.bsid, &ac3.mainid, &ac3.asvc}) {
    *field = ReadIf(flags.Flag(), in, ReadU8);
  }
  if (kEnhanced) {
    ac3.mixinfoexists = flags.Flag();
    for (auto& substream : ac3.substreams) substream = ReadIf(flags.Flag(), in, ReadU8);
  }
  ac3.additional_info = in.Rest();
  return ac3;
}

}  // namespace
}  // namespace dvb

using namespace dvb;

constinit const SiDescriptorRegistry kDvbRegistry = {
    Row<ReadRest>(kNetworkName),
    Row<ReadService>(kService),
    Row<ReadShortEvent>(kShortEvent),
    Row<ReadExtendedEvent>(kExtendedEvent),
    Row<ReadComponent>(kComponent),
    Row<ReadU8>(kStreamIdentifier),
    Row<Loop<ReadContent>>(kContent),
    Row<Loop<ReadParentalRating>>(kParentalRating),
    Row<Loop<ReadTeletext>>(kTeletext),
    Row<Loop<ReadLocalTimeOffset>>(kLocalTimeOffset),
    Row<Loop<ReadSubtitling>>(kSubtitling),
    Row<ReadAc3<false>>(kAc3),
    Row<ReadAc3<true>>(kEnhancedAc3),
    Row<Loop<ReadLogicalChannel>>(kLogicalChannel),
};

}  // namespace zvmp::si
