// What the table parsers have in common.
//
// A parser takes one complete section and fills the caller's record, with every loop in transmitted order. It
// answers `kSiParseFailed` and leaves the record empty when the section is malformed. None checks the CRC (see
// crc32.h), and none keeps any state.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bytes.h"

namespace zvmp::si {

constexpr int kSiParseFailed = -1;

enum SiTableId : uint8_t {
  kTableIdPat = 0x00,
  kTableIdPmt = 0x02,
  kTableIdNitActual = 0x40,
  kTableIdNitOther = 0x41,
  kTableIdSdtActual = 0x42,
  kTableIdSdtOther = 0x46,
  kTableIdEitActual = 0x4E,  ///< Present and following.
  kTableIdEitOther = 0x4F,
  kTableIdEitScheduleFirst = 0x50,
  kTableIdEitScheduleLast = 0x5F,
  kTableIdEitScheduleOtherFirst = 0x60,
  kTableIdEitScheduleOtherLast = 0x6F,
  kTableIdTdt = 0x70,
  kTableIdTot = 0x73,
  kTableIdBit = 0xC4,
  kTableIdCdt = 0xC8,  ///< In ISDB; ATSC has its terrestrial VCT here.
  kTableIdMgt = 0xC7,
  kTableIdTvct = 0xC8,
  kTableIdCvct = 0xC9,
  kTableIdAtscEit = 0xCB,
  kTableIdEtt = 0xCC,
  kTableIdStt = 0xCD,
};

enum class SiSectionType : uint32_t {
  kPat = 1,
  kPmt = 2,
  kSdt = 4,
  kEit = 5,
  kTdt = 6,
  kTot = 7,
  kNit = 8,
  kBit = 9,
  kCdt = 10,
  kMgt = 11,
  kVct = 12,
  kAtscEit = 13,
  kEtt = 14,
  kStt = 15,
};

/// As sent: a 16-bit Modified Julian Date, then hours, minutes and seconds in BCD.
using SiDateTime = std::array<uint8_t, 5>;

/// The TDT and the TOT have the first four fields only.
struct SiSectionHeader {
  uint8_t table_id = 0;
  bool section_syntax_indicator = false;
  bool private_indicator = false;
  uint16_t section_length = 0;
  uint16_t table_id_extension = 0;
  uint8_t version_number = 0;
  bool current_next_indicator = false;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
  /// The two words after the header, such as an EIT's transport_stream_id and original_network_id.
  uint16_t first_extension = 0;
  uint16_t second_extension = 0;
};

struct SiSection {
  SiSectionHeader header;
  uint32_t crc_32 = 0;
};

/// Reads the long header, and each extension field that the bytes reach, without judging any value. Answers the
/// bytes read: 8, 10 or 12.
int SiParseSectionHeader(ByteSpan section, SiSectionHeader& header);

}  // namespace zvmp::si
