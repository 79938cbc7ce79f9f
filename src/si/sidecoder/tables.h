// The tables of ISO/IEC 13818-1, EN 300 468 and ARIB STD-B10 and B21. See section.h for what all parsers share.
#pragma once

#include <vector>

#include "si/sidecoder/descriptor.h"
#include "si/sidecoder/section.h"

namespace zvmp::si {

struct SiPatEntry {
  uint16_t program_number = 0;
  uint16_t pid = 0;  ///< Of the program's PMT; for program 0, of the NIT.
};

struct SiPatSection : SiSection {
  uint16_t transport_stream_id = 0;
  std::vector<SiPatEntry> programs;
};

/// Answers the bytes read, which leave out the CRC.
int SiParsePAT(ByteSpan section, SiPatSection& pat);

struct SiPmtStream {
  uint8_t stream_type = 0;
  uint16_t elementary_pid = 0;
  SiDescriptorList descriptors;
};

struct SiPmtSection : SiSection {
  uint16_t program_number = 0;
  uint16_t pcr_pid = 0;
  SiDescriptorList descriptors;  ///< Empty when their loop is malformed.
  std::vector<SiPmtStream> streams;
};

/// Answers the first stream's PID, or 0 without one. The MPEG-2 descriptors are decoded whatever the mask.
int SiParsePMT(ByteSpan section, SiPmtSection& pmt, uint32_t mask);

struct SiNitTransportStream {
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  SiDescriptorList descriptors;
};

struct SiNitSection : SiSection {
  uint16_t network_id = 0;
  SiDescriptorList descriptors;
  std::vector<SiNitTransportStream> transport_streams;
};

/// Answers 0.
int SiParseNIT(ByteSpan section, SiNitSection& nit, uint32_t mask);

struct SiSdtService {
  uint16_t service_id = 0;
  bool eit_schedule_flag = false;
  bool eit_present_following_flag = false;
  uint8_t running_status = 0;
  bool free_ca_mode = false;
  SiDescriptorList descriptors;
};

struct SiSdtSection : SiSection {
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  std::vector<SiSdtService> services;
};

/// Answers 0.
int SiParseSDT(ByteSpan section, SiSdtSection& sdt);

struct SiEitEvent {
  uint16_t event_id = 0;
  SiDateTime start_time{};
  uint32_t duration = 0;  ///< Hours, minutes and seconds in BCD.
  uint8_t running_status = 0;
  bool free_ca_mode = false;
  SiDescriptorList descriptors;
};

struct SiEitSection : SiSection {
  uint16_t service_id = 0;
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  uint8_t segment_last_section_number = 0;
  uint8_t last_table_id = 0;
  std::vector<SiEitEvent> events;
};

/// Answers 0.
int SiParseEIT(ByteSpan section, SiEitSection& eit, uint32_t mask);

/// It has no CRC.
struct SiTdtSection {
  SiSectionHeader header;
  SiDateTime utc_time{};
};

/// Answers the bytes read, 8.
int SiParseTDT(ByteSpan section, SiTdtSection& tdt);

struct SiTotSection : SiSection {
  SiDateTime utc_time{};
  SiDescriptorList descriptors;
};

/// Answers the section's size.
int SiParseTOT(ByteSpan section, SiTotSection& tot);

struct SiBitBroadcaster {
  uint8_t broadcaster_id = 0;
  SiDescriptorList descriptors;
};

struct SiBitSection : SiSection {
  uint16_t original_network_id = 0;
  bool broadcast_view_propriety = false;
  SiDescriptorList descriptors;  ///< Empty when their loop is malformed.
  std::vector<SiBitBroadcaster> broadcasters;
};

/// Answers 0.
int SiParseBIT(ByteSpan section, SiBitSection& bit);

constexpr uint8_t kCdtLogoData = 1;

struct SiCdtSection : SiSection {
  uint16_t download_data_id = 0;
  uint16_t original_network_id = 0;
  uint8_t data_type = 0;
  SiDescriptorList descriptors;  ///< Empty when their loop is malformed.
  uint8_t logo_type = 0;         ///< These three only for `kCdtLogoData`.
  uint16_t logo_id = 0;
  uint16_t logo_version = 0;
  Bytes data;  ///< The logo, or the whole data module of another type.
};

/// Answers 0.
int SiParseCDT(ByteSpan section, SiCdtSection& cdt);

}  // namespace zvmp::si
