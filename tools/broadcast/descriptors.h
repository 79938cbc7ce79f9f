// Each function gives one whole descriptor; `Join` makes a loop of them. Languages and countries are three letters.
#pragma once

#include "broadcast/values.h"

namespace zvmp::broadcast {

/// Any descriptor, from its body.
Bytes Descriptor(uint8_t tag, const Bytes& body = {});

// ISO/IEC 13818-1.

Bytes CaDescriptor(uint16_t ca_system_id, uint16_t ca_pid);
Bytes LanguageDescriptor(std::string_view language, uint8_t audio_type = 0);
Bytes AvcVideoDescriptor(uint8_t profile_idc, uint8_t level_idc);

// EN 300 468.

constexpr uint8_t kTelevisionService = 0x01;
constexpr uint8_t kRadioService = 0x02;
constexpr uint8_t kDataService = 0xC0;  ///< ISDB, where 1-Seg services have it.

struct EventItem {
  Text description;
  Text item;
};

struct LogicalChannel {
  uint16_t service_id = 0;
  uint16_t number = 0;
  bool visible = true;
};

Bytes NetworkNameDescriptor(const Text& name);
Bytes ServiceDescriptor(uint8_t service_type, const Text& provider, const Text& name);
Bytes ShortEventDescriptor(std::string_view language, const Text& name, const Text& text = {});
Bytes ExtendedEventDescriptor(std::string_view language, const Text& text, uint8_t number = 0,
                              uint8_t last_number = 0, const std::vector<EventItem>& items = {});
Bytes ComponentDescriptor(uint8_t stream_content, uint8_t component_type, uint8_t component_tag,
                          std::string_view language, const Text& text = {});
Bytes StreamIdentifierDescriptor(uint8_t component_tag);
/// Each genre is its two content nibbles.
Bytes ContentDescriptor(const Bytes& genres);
/// In DVB the rating is the least age less 3.
Bytes ParentalRatingDescriptor(std::string_view country, uint8_t rating);
Bytes TeletextDescriptor(std::string_view language, uint8_t type, uint8_t magazine, uint8_t page);
/// The offset is negative west of Greenwich. No change of it is announced.
Bytes LocalTimeOffsetDescriptor(std::string_view country, std::chrono::minutes offset);
Bytes SubtitlingDescriptor(std::string_view language, uint8_t type, uint16_t composition_page,
                           uint16_t ancillary_page);
Bytes Ac3Descriptor(uint8_t component_type);
Bytes LogicalChannelDescriptor(const std::vector<LogicalChannel>& channels);

// ARIB STD-B10.

/// A main AAC component at 48 kHz; with a second language, a bilingual one.
Bytes AudioComponentDescriptor(uint8_t component_type, uint8_t component_tag, std::string_view language,
                               std::string_view second_language = {}, const Text& text = {});
Bytes DataContentDescriptor(uint16_t data_component_id, uint8_t entry_component, const Bytes& selector,
                            std::string_view language, const Text& text = {});
Bytes VideoDecodeControlDescriptor(uint8_t video_encode_format, bool still_picture = false);
Bytes TsInformationDescriptor(uint8_t remote_control_key_id, const Text& name,
                              const std::vector<uint16_t>& service_ids = {});
Bytes ExtendedBroadcasterDescriptor(uint16_t terrestrial_broadcaster_id, const Bytes& affiliation_ids);
/// The three ways to name a logo: by its download, by the id of another service's, or as a text.
Bytes DirectLogoDescriptor(uint16_t logo_id, uint16_t logo_version, uint16_t download_data_id);
Bytes IndirectLogoDescriptor(uint16_t logo_id);
Bytes SimpleLogoDescriptor(const Text& text);
/// Frequencies are in sevenths of a megahertz.
Bytes IsdbDeliverySystemDescriptor(uint16_t area_code, const std::vector<uint16_t>& frequencies);
Bytes PartialReceptionDescriptor(const std::vector<uint16_t>& service_ids);
Bytes EmergencyInformationDescriptor(uint16_t service_id, bool started, bool signal_level,
                                     const std::vector<uint16_t>& area_codes);
Bytes DataComponentDescriptor(uint16_t data_component_id, const Bytes& additional_info = {});

}  // namespace zvmp::broadcast
