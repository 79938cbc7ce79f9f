// The PSIP tables of ATSC A/65. See section.h for what all parsers share. These refuse any table_id but their own,
// decode ATSC descriptors only, and answer the bytes read.
#pragma once

#include <array>
#include <vector>

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/multiple_string.h"
#include "si/sidecoder/section.h"

namespace zvmp::si {

struct SiPsipSection : SiSection {
  uint8_t protocol_version = 0;
};

struct SiMgtTable {
  uint16_t table_type = 0;
  uint16_t pid = 0;
  uint8_t version_number = 0;
  uint32_t number_bytes = 0;
  SiDescriptorList descriptors;
};

struct SiMgtSection : SiPsipSection {
  std::vector<SiMgtTable> tables;
  SiDescriptorList descriptors;
};

int SiParseAtscMGT(ByteSpan section, SiMgtSection& mgt);

struct SiVctChannel {
  std::array<char16_t, 7> short_name{};  ///< Padded with zeros; not terminated when it is full.
  uint16_t major_channel_number = 0;
  uint16_t minor_channel_number = 0;
  uint8_t modulation_mode = 0;
  uint32_t carrier_frequency = 0;
  uint16_t channel_tsid = 0;
  uint16_t program_number = 0;
  uint8_t etm_location = 0;
  bool access_controlled = false;
  bool hidden = false;
  bool path_select = false;  ///< This and the next are reserved bits in a terrestrial table.
  bool out_of_band = false;
  bool hide_guide = false;
  uint8_t service_type = 0;
  uint16_t source_id = 0;
  SiDescriptorList descriptors;
};

struct SiVctSection : SiPsipSection {
  uint16_t transport_stream_id = 0;
  std::vector<SiVctChannel> channels;
  SiDescriptorList descriptors;
};

/// Terrestrial or cable.
int SiParseAtscVCT(ByteSpan section, SiVctSection& vct);

struct SiAtscEitEvent {
  uint16_t event_id = 0;
  uint32_t start_time = 0;  ///< GPS seconds.
  uint8_t etm_location = 0;
  uint32_t length_in_seconds = 0;
  SiMultipleString title;
  SiDescriptorList descriptors;
};

struct SiAtscEitSection : SiPsipSection {
  uint16_t source_id = 0;
  std::vector<SiAtscEitEvent> events;
};

int SiParseAtscEIT(ByteSpan section, SiAtscEitSection& eit);

struct SiEttSection : SiPsipSection {
  uint16_t source_id = 0;
  uint16_t event_id = 0;
  uint8_t etm_kind = 0;  ///< The two low bits of ETM_id: 0 for a channel's text, 2 for an event's.
  SiMultipleString extended_text_message;
};

int SiParseAtscETT(ByteSpan section, SiEttSection& ett);

struct SiSttSection : SiPsipSection {
  uint32_t system_time = 0;  ///< GPS seconds.
  uint8_t gps_utc_offset = 0;
  uint16_t daylight_saving = 0;
  SiDescriptorList descriptors;
};

int SiParseAtscSTT(ByteSpan section, SiSttSection& stt);

}  // namespace zvmp::si
