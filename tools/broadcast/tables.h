// Sections of the MPEG-2, DVB, ISDB and ATSC tables, each with its CRC:
//
//   Section(Pat{.transport_stream_id = 1, .programs = {{1, 0x100}}}, {.version = 3})
#pragma once

#include <optional>

#include "broadcast/values.h"

namespace zvmp::broadcast {

constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kNitPid = 0x0010;
constexpr uint16_t kSdtPid = 0x0011;
constexpr uint16_t kEitPid = 0x0012;
constexpr uint16_t kTimePid = 0x0014;
constexpr uint16_t kBitPid = 0x0024;
constexpr uint16_t kOneSegEitPid = 0x0027;
constexpr uint16_t kCdtPid = 0x0029;
constexpr uint16_t kOneSegPmtPid = 0x1FC8;
constexpr uint16_t kPsipPid = 0x1FFB;
constexpr uint16_t kNullPid = 0x1FFF;

/// Where a section stands in its table.
struct Numbering {
  uint8_t version = 0;
  uint8_t number = 0;
  uint8_t last_number = 0;
  bool current = true;
};

uint32_t Crc32(ByteSpan bytes);
/// Makes the last four bytes the CRC of the others, after a section was edited.
void RepairCrc(std::span<uint8_t> section);

/// Any section of the long form, from what follows its header.
Bytes LongSection(uint8_t table_id, uint16_t table_id_extension, ByteSpan body, Numbering numbering = {});

// ISO/IEC 13818-1.

constexpr uint8_t kMpeg2VideoStream = 0x02;
constexpr uint8_t kMpegAudioStream = 0x03;
constexpr uint8_t kPrivatePesStream = 0x06;
constexpr uint8_t kAacStream = 0x0F;
constexpr uint8_t kAvcStream = 0x1B;
constexpr uint8_t kAtscAc3Stream = 0x81;

struct Pat {
  struct Program {
    uint16_t program_number = 0;
    uint16_t pid = 0;
  };
  uint16_t transport_stream_id = 0;
  std::vector<Program> programs;
};

struct Pmt {
  struct Stream {
    uint8_t stream_type = 0;
    uint16_t pid = 0;
    Bytes descriptors;
  };
  uint16_t program_number = 0;
  uint16_t pcr_pid = kNullPid;
  Bytes descriptors;
  std::vector<Stream> streams;
};

Bytes Section(const Pat& pat, Numbering numbering = {});
Bytes Section(const Pmt& pmt, Numbering numbering = {});

// EN 300 468.

constexpr uint8_t kRunning = 4;

struct Nit {
  struct TransportStream {
    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    Bytes descriptors;
  };
  uint16_t network_id = 0;
  Bytes descriptors;
  std::vector<TransportStream> transport_streams;
  uint8_t table_id = 0x40;
};

struct Sdt {
  struct Service {
    uint16_t service_id = 0;
    Bytes descriptors;
    bool eit_schedule = true;
    bool eit_present_following = true;
    uint8_t running_status = kRunning;
    bool scrambled = false;
  };
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  std::vector<Service> services;
  uint8_t table_id = 0x42;
};

struct Eit {
  struct Event {
    uint16_t event_id = 0;
    std::optional<Time> start;  ///< Without one, this and the duration are sent as unknown: all ones.
    std::optional<Duration> duration;
    Bytes descriptors;
    uint8_t running_status = 0;
    bool scrambled = false;
  };
  uint16_t service_id = 0;
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  std::vector<Event> events;
  uint8_t table_id = 0x4E;
  std::optional<uint8_t> segment_last_section_number;  ///< By default the last section's number.
  std::optional<uint8_t> last_table_id;                ///< By default its own.
};

struct Tdt {
  Time time;
};

struct Tot {
  Time time;
  Bytes descriptors;
};

Bytes Section(const Nit& nit, Numbering numbering = {});
Bytes Section(const Sdt& sdt, Numbering numbering = {});
Bytes Section(const Eit& eit, Numbering numbering = {});
Bytes Section(const Tdt& tdt);
Bytes Section(const Tot& tot);

/// The two sections that carry the first event and the second, either of which may be missing.
std::vector<Bytes> PresentFollowingSections(const Eit& eit, uint8_t version = 0);

/// The events, which must have starts, as a schedule from table 0x50 on: in segments of three hours counted from
/// the midnight before the earliest, and so with the gaps in its section numbers that a real one has (TS 101 211).
std::vector<Bytes> ScheduleSections(const Eit& eit, uint8_t version = 0);

// ARIB STD-B10 and B21.

struct Bit {
  struct Broadcaster {
    uint8_t broadcaster_id = 0;
    Bytes descriptors;
  };
  uint16_t original_network_id = 0;
  Bytes descriptors;
  std::vector<Broadcaster> broadcasters;
};

/// A station logo.
struct Cdt {
  uint16_t download_data_id = 0;
  uint16_t original_network_id = 0;
  uint8_t logo_type = 0;
  uint16_t logo_id = 0;
  uint16_t logo_version = 0;
  Bytes logo;
};

Bytes Section(const Bit& bit, Numbering numbering = {});
Bytes Section(const Cdt& cdt, Numbering numbering = {});

// ATSC A/65.

struct Mgt {
  enum TableType : uint16_t { kTvct = 0x0000, kChannelEtt = 0x0004, kFirstEit = 0x0100, kFirstEventEtt = 0x0200 };
  struct Table {
    uint16_t table_type = 0;
    uint16_t pid = 0;
    uint8_t version = 0;
    uint32_t number_bytes = 0;
  };
  std::vector<Table> tables;
};

struct Vct {
  struct Channel {
    std::u16string short_name;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t program_number = 0;
    uint16_t source_id = 0;
    uint8_t service_type = 0x02;  ///< Digital television.
    bool access_controlled = false;
    bool hidden = false;
    Bytes descriptors;
    std::optional<uint16_t> channel_tsid;  ///< By default the table's.
  };
  uint16_t transport_stream_id = 0;
  std::vector<Channel> channels;
  uint8_t table_id = 0xC8;
};

struct AtscEit {
  struct Event {
    uint16_t event_id = 0;
    uint32_t start = 0;  ///< See `GpsSeconds`.
    Duration duration{};
    Bytes title;  ///< See `AtscText`.
    bool has_extended_text = false;
    Bytes descriptors;
  };
  uint16_t source_id = 0;
  std::vector<Event> events;
};

struct Ett {
  uint16_t source_id = 0;
  std::optional<uint16_t> event_id;  ///< Without one the text is the channel's.
  Bytes text;                        ///< See `AtscText`.
  uint16_t table_id_extension = 0;
};

struct Stt {
  uint32_t system_time = 0;  ///< See `GpsSeconds`.
  uint8_t gps_utc_offset = kGpsUtcOffset;
  uint16_t daylight_saving = 0x6000;  ///< Standard time, and the reserved bits.
  Bytes descriptors;
};

Bytes Section(const Mgt& mgt, Numbering numbering = {});
Bytes Section(const Vct& vct, Numbering numbering = {});
Bytes Section(const AtscEit& eit, Numbering numbering = {});
Bytes Section(const Ett& ett, Numbering numbering = {});
Bytes Section(const Stt& stt);

}  // namespace zvmp::broadcast
