/*
 * Writes the bodies of MPEG-2, DVB and ARIB descriptors bit by bit and wraps each in its tag and
 * length. A function fills a BitWriter in the order the standard gives its fields, and the private
 * overload of Descriptor hands the bytes to the public one. Nothing is shared between calls.
 * Fields narrower than a byte are followed by reserved bits or neighbours that complete it, so the
 * widths in a chain must change together.
 */
#include "broadcast/descriptors.h"

namespace zvmp::broadcast {
namespace {

// The qualifier is needed: inside the unnamed namespace this overload hides the public one.
Bytes Descriptor(uint8_t tag, BitWriter& body) { return broadcast::Descriptor(tag, body.Take()); }

// Writes no count, so a reader works out the number of words from the length around them.
Bytes Words(const std::vector<uint16_t>& words) {
  BitWriter out;
  for (const uint16_t word : words) out.U16(word);
  return out.Take();
}

}  // namespace

// The length is one byte, so a body can have at most 255 bytes. StreamIdentifierDescriptor(0x40)
// gives 52 01 40.
Bytes Descriptor(uint8_t tag, const Bytes& body) { return BitWriter().U8(tag).Sized(8, body).Take(); }

Bytes CaDescriptor(uint16_t ca_system_id, uint16_t ca_pid) {
  return Descriptor(0x09, BitWriter().U16(ca_system_id).Reserved(3).Bits(13, ca_pid));
}

Bytes LanguageDescriptor(std::string_view language, uint8_t audio_type) {
  return Descriptor(0x0A, BitWriter().Append(language).U8(audio_type));
}

Bytes AvcVideoDescriptor(uint8_t profile_idc, uint8_t level_idc) {
  // The zero byte between profile and level claims no constraint flags, and the two zero bits say
  // no still and no 24-hour pictures.
  return Descriptor(0x28, BitWriter().U8(profile_idc).U8(0).U8(level_idc).Bits(2, 0).Reserved(6));
}

// The name fills the body and needs no length of its own, unlike the two strings of a service
// descriptor.
Bytes NetworkNameDescriptor(const Text& name) { return Descriptor(0x40, name); }

Bytes ServiceDescriptor(uint8_t service_type, const Text& provider, const Text& name) {
  return Descriptor(0x48, BitWriter().U8(service_type).Sized(8, provider).Sized(8, name));
}

Bytes ShortEventDescriptor(std::string_view language, const Text& name, const Text& text) {
  return Descriptor(0x4D, BitWriter().Append(language).Sized(8, name).Sized(8, text));
}

// A long text is spread over several descriptors, which the caller splits and numbers. Both
// numbers have 4 bits, so they run from 0 to 15.
Bytes ExtendedEventDescriptor(std::string_view language, const Text& text, uint8_t number, uint8_t last_number,
                              const std::vector<EventItem>& items) {
  BitWriter loop;
  // Each description and item has its own length, and the loop as a whole has another, so a reader
  // can skip the items to reach the text.
  for (const EventItem& item : items) loop.Sized(8, item.description).Sized(8, item.item);
  return Descriptor(
      0x4E, BitWriter().Bits(4, number).Bits(4, last_number).Append(language).Sized(8, loop.Take()).Sized(8, text));
}

Bytes ComponentDescriptor(uint8_t stream_content, uint8_t component_type, uint8_t component_tag,
                          std::string_view language, const Text& text) {
  BitWriter body;
  body.Reserved(4).Bits(4, stream_content).U8(component_type).U8(component_tag).Append(language).Append(text);
  return Descriptor(0x50, body);
}

Bytes StreamIdentifierDescriptor(uint8_t component_tag) { return Descriptor(0x52, Bytes{component_tag}); }

Bytes ContentDescriptor(const Bytes& genres) {
  BitWriter body;
  // A user byte of zero follows each genre: {0x30} gives 54 02 30 00.
  for (const uint8_t genre : genres) body.U8(genre).U8(0);
  return Descriptor(0x54, body);
}

Bytes ParentalRatingDescriptor(std::string_view country, uint8_t rating) {
  return Descriptor(0x55, BitWriter().Append(country).U8(rating));
}

Bytes TeletextDescriptor(std::string_view language, uint8_t type, uint8_t magazine, uint8_t page) {
  return Descriptor(0x56, BitWriter().Append(language).Bits(5, type).Bits(3, magazine).U8(page));
}

Bytes LocalTimeOffsetDescriptor(std::string_view country, std::chrono::minutes offset) {
  // The shift drops the seconds. The sign goes into a flag of its own, hence abs: minus 3:30 is
  // written as 0x0330 with the flag set.
  const uint32_t hours_and_minutes = BcdDuration(abs(offset)) >> 8;
  BitWriter body;
  body.Append(country).Bits(6, 0).Reserved(1).Flag(offset.count() < 0).U16(hours_and_minutes);
  // The format demands a time of change and the offset after it. A far date with the same offset
  // again means that nothing changes.
  return Descriptor(0x58, body.Bits(40, MjdBcdTime(MakeTime(2038, 1, 1))).U16(hours_and_minutes));
}

Bytes SubtitlingDescriptor(std::string_view language, uint8_t type, uint16_t composition_page,
                           uint16_t ancillary_page) {
  return Descriptor(0x59, BitWriter().Append(language).U8(type).U16(composition_page).U16(ancillary_page));
}

Bytes Ac3Descriptor(uint8_t component_type) {
  // The first flag says that the component type is present; the zeros leave out the optional
  // fields that could follow.
  return Descriptor(0x6A, BitWriter().Flag(true).Bits(7, 0).U8(component_type));
}

Bytes LogicalChannelDescriptor(const std::vector<LogicalChannel>& channels) {
  BitWriter body;
  for (const auto& [service_id, number, visible] : channels) {
    // The number has 10 bits, so channels go up to 1023.
    body.U16(service_id).Flag(visible).Reserved(5).Bits(10, number);
  }
  return Descriptor(0x83, body);
}

Bytes AudioComponentDescriptor(uint8_t component_type, uint8_t component_tag, std::string_view language,
                               std::string_view second_language, const Text& text) {
  constexpr uint8_t kAudioContent = 0x2, kAacStream = 0x0F, kNoSimulcast = 0xFF, kQualityMode1 = 1, kRate48k = 7;
  BitWriter body;
  body.Reserved(4).Bits(4, kAudioContent).U8(component_type).U8(component_tag).U8(kAacStream).U8(kNoSimulcast);
  // The first flag tells the reader that a second language code stands before the text. It is set
  // exactly when one is appended below.
  body.Flag(!second_language.empty()).Flag(true).Bits(2, kQualityMode1).Bits(3, kRate48k).Reserved(1);
  return Descriptor(0xC4, body.Append(language).Append(second_language).Append(text));
}

Bytes DataContentDescriptor(uint16_t data_component_id, uint8_t entry_component, const Bytes& selector,
                            std::string_view language, const Text& text) {
  BitWriter body;
  // The zero after the selector is the count of component references, so the language follows at
  // once.
  body.U16(data_component_id).U8(entry_component).Sized(8, selector).U8(0).Append(language).Sized(8, text);
  return Descriptor(0xC7, body);
}

Bytes VideoDecodeControlDescriptor(uint8_t video_encode_format, bool still_picture) {
  return Descriptor(0xC8, BitWriter().Flag(still_picture).Flag(true).Bits(4, video_encode_format).Reserved(2));
}

Bytes TsInformationDescriptor(uint8_t remote_control_key_id, const Text& name,
                              const std::vector<uint16_t>& service_ids) {
  constexpr uint8_t kTypeA64Qam = 0x0F;
  BitWriter body;
  // The name's length has 6 bits, so it may take 63 bytes at most. The 2 bits after it count
  // transmission types: one if there are services, else none, and then the line below writes
  // nothing.
  body.U8(remote_control_key_id).Bits(6, name.size()).Bits(2, !service_ids.empty()).Append(name);
  if (!service_ids.empty()) body.U8(kTypeA64Qam).U8(service_ids.size()).Append(Words(service_ids));
  return Descriptor(0xCD, body);
}

Bytes ExtendedBroadcasterDescriptor(uint16_t terrestrial_broadcaster_id, const Bytes& affiliation_ids) {
  constexpr uint8_t kTerrestrialTelevision = 1;
  BitWriter body;
  body.Bits(4, kTerrestrialTelevision).Reserved(4).U16(terrestrial_broadcaster_id);
  // Both counts have 4 bits, so at most 15 affiliations fit; the count of broadcasters is zero.
  return Descriptor(0xCE, body.Bits(4, affiliation_ids.size()).Bits(4, 0).Append(affiliation_ids));
}

// The three logo descriptors share one tag, and their first byte, 1, 2 or 3, tells a reader which
// form follows.
Bytes DirectLogoDescriptor(uint16_t logo_id, uint16_t logo_version, uint16_t download_data_id) {
  return Descriptor(
      0xCF,
      BitWriter().U8(1).Reserved(7).Bits(9, logo_id).Reserved(4).Bits(12, logo_version).U16(download_data_id));
}

Bytes IndirectLogoDescriptor(uint16_t logo_id) {
  return Descriptor(0xCF, BitWriter().U8(2).Reserved(7).Bits(9, logo_id));
}

Bytes SimpleLogoDescriptor(const Text& text) { return Descriptor(0xCF, BitWriter().U8(3).Append(text)); }

Bytes IsdbDeliverySystemDescriptor(uint16_t area_code, const std::vector<uint16_t>& frequencies) {
  constexpr uint8_t kGuardOneEighth = 2, kMode3 = 2;
  // Area, guard interval and mode fill 16 bits together. Area 0x5A5 with frequency 3900 gives FA
  // 04 5A 5A 0F 3C.
  return Descriptor(
      0xFA, BitWriter().Bits(12, area_code).Bits(2, kGuardOneEighth).Bits(2, kMode3).Append(Words(frequencies)));
}

Bytes PartialReceptionDescriptor(const std::vector<uint16_t>& service_ids) {
  return Descriptor(0xFB, Words(service_ids));
}

Bytes EmergencyInformationDescriptor(uint16_t service_id, bool started, bool signal_level,
                                     const std::vector<uint16_t>& area_codes) {
  BitWriter areas;
  for (const uint16_t code : area_codes) areas.Bits(12, code).Reserved(4);
  // The length before the areas counts bytes, not codes: three codes make it 6.
  return Descriptor(
      0xFC, BitWriter().U16(service_id).Flag(started).Flag(signal_level).Reserved(6).Sized(8, areas.Take()));
}

Bytes DataComponentDescriptor(uint16_t data_component_id, const Bytes& additional_info) {
  return Descriptor(0xFD, BitWriter().U16(data_component_id).Append(additional_info));
}

}  // namespace zvmp::broadcast
