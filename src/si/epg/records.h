// What the EPG parser knows of its multiplex. Records name each other by id.
#pragma once

#include <map>
#include <set>

#include "si/epg/service_events.h"
#include "si/epg/service_list.h"
#include "si/sidecoder/isdb_descriptors.h"

namespace zvmp::si {

/// Values of service_type, in the DVB coding.
enum ServiceType : uint8_t {
  kServiceTypeUnknown = 0x00,
  kServiceTypeTv = 0x01,
  kServiceTypeRadio = 0x02,
  kServiceTypeData = 0x0C,
  kServiceTypeOneSegment = 0xC0,
};

struct EpgPatRecord {
  SectionTracker sections;  ///< Not started for a list that was made from the service table.
  std::vector<uint16_t> programs;
};

/// What a program's PMT says.
struct EpgProgramMap {
  uint32_t pcr_pid = 0;
  std::optional<uint32_t> ca_pid;
  std::vector<EpgRatingItem> ratings;
  std::vector<EpgStreamInfo> streams;
};

struct EpgProgramRecord {
  SectionTracker sections;
  bool changed = false;  ///< The PMT has a new version, for which a change of the program set waits.
  uint32_t pmt_pid = kUnknownPid;
  uint32_t received_on = kUnknownPid;
  std::optional<uint16_t> service_id;
  EpgProgramMap map;
};

struct EpgServiceRecord {
  uint32_t original_network_id = 0;
  uint32_t transport_stream_id = 0;
  bool eit_schedule_flag = false;
  bool eit_present_following_flag = false;
  uint8_t service_type = kServiceTypeUnknown;
  uint32_t virtual_channel = 0;
  /// As an SDT codes it, or decoded from a VCT.
  std::variant<std::monostate, Bytes, std::u16string> name;
  isdb::LogoTransmission logo = {};
  ServiceEvents events;
  /// Once set, these stay so through later versions.
  bool present_following_done = false;
  bool schedule_done = false;
};

struct EpgTsRecord {
  SectionTracker sections;  ///< Of the SDT or the VCT.
  uint32_t original_network_id = 0;
  Bytes name;
  uint32_t remote_control_key_id = 0;
  std::vector<uint32_t> frequencies_khz;
  std::vector<uint16_t> services;
  std::map<uint16_t, uint16_t> logical_channels;  ///< By service_id.
};

struct EpgNetworkRecord {
  SectionTracker sections;
  std::set<uint16_t> transport_streams;
};

struct EpgDownloadRecord {
  SectionTracker sections;
  std::optional<uint16_t> logo_id;
  Bytes large_logo;  ///< A whole PNG file.
};

struct EpgBitRecord {
  SectionTracker sections;
  std::set<uint8_t> broadcasters;
};

struct EpgMgtRecord {
  SectionTracker sections;
  std::map<uint16_t, uint32_t> eit_pids;  ///< By the k of EIT-k.
};

/// Only the current transport stream is described; of the others no more than their ids are kept.
struct EpgTables {
  std::optional<uint16_t> transport_stream_id;
  std::optional<uint16_t> original_network_id;
  std::optional<EpgPatRecord> pat;
  std::optional<EpgTsRecord> stream;
  std::map<uint16_t, EpgProgramRecord> programs;
  std::map<uint16_t, EpgServiceRecord> services;  ///< By service_id, or in ATSC source_id.
  std::map<uint16_t, EpgNetworkRecord> networks;
  std::optional<uint16_t> first_network_id;
  std::map<uint16_t, EpgDownloadRecord> downloads;
  std::optional<EpgBitRecord> bit;
  EpgMgtRecord mgt;

  /// Null when no service table has named the program.
  EpgServiceRecord* ServiceOf(const EpgProgramRecord& program) {
    return program.service_id ? &services.at(*program.service_id) : nullptr;
  }
  bool HasServiceTable() const { return stream && stream->sections.IsComplete(); }
};

}  // namespace zvmp::si
