/*
 * Turns intact sections into the records in tables_ and reports what changed. The Store methods
 * broadly share one course: find or make the record within its limit, let the section tracker tell
 * repeats from news, parse, apply and report. The current stream is settled in steps: a NIT with a
 * single stream may suggest it, and a PAT, SDT or VCT confirms it, after which a PAT for another
 * stream is refused. Each complete PAT is compared with the one before to announce added and
 * removed programs.
 */
#include "si/epg/table_store.h"

#include "framework/containers.h"
#include "si/epg/logo_palette.h"
#include "si/epg/program_map.h"

namespace zvmp::si {
namespace {

using enum EpgCode;
using enum StoreResult;

constexpr size_t kMostFrequencies = 64;
/// A CDT has a section for each size of the logo.
constexpr uint8_t kLargeLogoSection = 5;
constexpr uint32_t kMinorChannelsPerMajor = 1000;

// ATSC A/65, table 6.3.
struct MgtTableTypes {
  uint16_t first;
  uint16_t last;
  MgtTableKind kind;
};
// Both ends of a range are included and no ranges overlap, so a type matches one row at most;
// 0x0006 matches none and is passed over.
constexpr MgtTableTypes kMgtTableTypes[] = {
    {0x0000, 0x0000, MgtTableKind::kTerrestrialVct},
    {0x0001, 0x0001, MgtTableKind::kNextTerrestrialVct},
    {0x0002, 0x0002, MgtTableKind::kCableVct},
    {0x0003, 0x0003, MgtTableKind::kNextCableVct},
    {0x0004, 0x0004, MgtTableKind::kChannelEtt},
    {0x0005, 0x0005, MgtTableKind::kChannelChangeSelection},
    {0x0100, 0x017F, MgtTableKind::kEit},
    {0x0200, 0x027F, MgtTableKind::kEventEtt},
    {0x0301, 0x03FF, MgtTableKind::kRatingRegion},
    {0x1400, 0x14FF, MgtTableKind::kChannelChange},
};

/// By ATSC service_type: reserved, analogue television, digital television, audio, data.
constexpr ServiceType kAtscServiceTypes[] = {kServiceTypeUnknown, kServiceTypeTv, kServiceTypeTv, kServiceTypeRadio,
                                             kServiceTypeData};

// Rounds to the nearest kHz: one unit is 2000/14 kHz, and the added 7 is half the divisor. 3312
// sevenths are 473142.857 kHz and give 6624007 / 14 = 473143.
constexpr uint32_t SeventhsOfMegahertzToKhz(uint32_t sevenths) { return (sevenths * 2000 + 7) / 14; }

std::vector<uint32_t> Without(std::vector<uint32_t> pids, const std::vector<uint32_t>& others) {
  std::erase_if(pids, [&others](uint32_t pid) { return ContainsValue(others, pid); });
  return pids;
}

}  // namespace

// The current transport stream.

void TableStore::SetCurrentStream(uint16_t transport_stream_id) {
  if (tables_.transport_stream_id == transport_stream_id) return;
  tables_.transport_stream_id = transport_stream_id;
  // The services were listed for the stream believed current until now, so they go, and the
  // programs lose the links to them. The programs themselves stay, with the PMTs they already
  // hold.
  if (tables_.stream) {  // The NIT misled us.
    tables_.stream.reset();
    tables_.original_network_id.reset();
    tables_.services.clear();
    for (auto& [number, program] : tables_.programs) program.service_id.reset();
  }
  // NIT sections seen before the stream was confirmed are kept as bytes, so that their entry for
  // it can be picked out once the id is known or corrected.
  for (const auto& [key, section] : early_nit_sections_) {
    SiNitSection nit;
    SiParseNIT(section, nit, kDvbAndIsdbDescriptors);
    DescribeCurrentStream(nit);
  }
}

void TableStore::ConfirmCurrentStream(uint16_t transport_stream_id) {
  // Must come before the clearing, because it reads the early sections once more if the id is new.
  SetCurrentStream(transport_stream_id);
  stream_confirmed_ = true;
  early_nit_sections_.clear();
}

// Programs.

StoreResult TableStore::StorePAT(const IntactSection& section) {
  const uint16_t transport_stream_id = section.header.table_id_extension;
  // Before confirmation a differing PAT is let through as a correction: it overrules the id that a
  // NIT suggested.
  if (stream_confirmed_ && tables_.transport_stream_id != transport_stream_id) return kOtherPat;
  ConfirmCurrentStream(transport_stream_id);
  if (!tables_.pat) tables_.pat.emplace();
  const Sighting sighting = tables_.pat->sections.MarkSection(section);
  if (sighting == Sighting::kRepeat) return kNotTaken;
  // A new version collects its programs from nothing; otherwise those it dropped would still be in
  // collected_ and never count as removed.
  if (sighting == Sighting::kChanged) collected_ = {};

  SiPatSection pat;
  if (SiParsePAT(section.bytes, pat) == kSiParseFailed) return kUnusable;
  for (const SiPatEntry& entry : pat.programs) AddPatEntry(entry);
  if (tables_.pat->sections.IsComplete()) CompletePat();
  return kTaken;
}

void TableStore::AddPatEntry(const SiPatEntry& entry) {
  const uint16_t number = entry.program_number;
  const uint32_t pid = entry.pid;
  if (number == 0) {
    // Program number 0 carries the NIT's PID, not a program. The span covers a local variable, so
    // it is good only during the call.
    if (pid != kDefaultNitPid) reporter_.Notify(ZVMP_EV_EPG_NitPid, PidSpan(&pid, 1));
    return;
  }
  std::vector<uint16_t>& listed = tables_.pat->programs;
  const bool is_listed = ContainsValue(listed, number);
  // A program already listed needs no new place, so it passes even when the list is full.
  if (!is_listed && !reporter_.HasRoom(listed.size(), EPG_MAX_PROGRAMS_PER_PROGRAMLIST)) return;
  EpgProgramRecord* program = reporter_.FindOrMake(tables_.programs, number, EPG_TOTAL_PROGRAM_COUNT);
  if (program == nullptr) return;

  program->pmt_pid = pid;
  if (!is_listed) listed.push_back(number);
  // A program of a later version may be known by its events alone, before the service table names it.
  if (const auto service = tables_.services.find(number);
      pmt_pids_ && !program->service_id && service != tables_.services.end() &&
      std::holds_alternative<std::monostate>(service->second.name)) {
    // pmt_pids_ is set by the first complete PAT, so the entries of that one never get here. A
    // name still in monostate shows that no service table has named the service, and the program
    // number then serves as its id.
    ListService(number, reporter_);
    program->service_id = number;
  }
  // announced_programs_ lives on across versions, and programs_added_ holds until CompletePat
  // takes it, so an addition in any section counts once the last has come.
  if (announced_programs_.insert(number).second) programs_added_ = true;
  if (ContainsValue(collected_.numbers, number)) return;
  collected_.numbers.push_back(number);
  if (!ContainsValue(collected_.pmt_pids, pid)) collected_.pmt_pids.push_back(pid);
}

void TableStore::CompletePat() {
  const std::vector<uint32_t> pids = collected_.pmt_pids;
  // With {0x100, 0x200} before and {0x200, 0x300} now, 0x300 is added and 0x100 removed. The first
  // complete PAT has nothing to compare with and reports just its full list.
  const auto earlier_pids = std::exchange(pmt_pids_, pids);
  const bool programs_added = std::exchange(programs_added_, false);
  const bool programs_dropped = RemoveDroppedPrograms();
  if (!earlier_pids) return reporter_.Notify(ZVMP_EV_EPG_PmtPidList, PidSpan(pids));

  const std::vector<uint32_t> added = Without(pids, *earlier_pids);
  const std::vector<uint32_t> removed = Without(*earlier_pids, pids);
  // Programs are tested apart from PIDs, because one can come or go on a PID that another still
  // uses.
  if (programs_added || programs_dropped || !added.empty() || !removed.empty()) progress_.BeginProgramSetChange();
  if (!added.empty()) reporter_.Notify(ZVMP_EV_EPG_PmtPidsAdded, PidSpan(added));
  if (!removed.empty()) reporter_.Notify(ZVMP_EV_EPG_PmtPidsRemoved, PidSpan(removed));
  reporter_.Notify(ZVMP_EV_EPG_PmtPidListChanged, PidSpan(pids));
}

bool TableStore::RemoveDroppedPrograms() {
  const auto dropped = std::erase_if(announced_programs_, [this](uint16_t number) {
    if (ContainsValue(collected_.numbers, number)) return false;
    std::erase(tables_.pat->programs, number);
    // at() finds a record for every announced number, as AddPatEntry makes it before announcing.
    // Only the PAT's list and the announcement are taken back; the record with its PMT stays.
    const EpgProgramRecord& program = tables_.programs.at(number);
    if (const EpgServiceRecord* service = tables_.ServiceOf(program)) {
      // The program_number is the service_id except in ATSC, where clients know a service by the former.
      reporter_.Notify(ZVMP_EV_EPG_ServiceRemoved,
                       EpgServiceIds{service->original_network_id, service->transport_stream_id, number});
    }
    return true;
  });
  return dropped > 0;
}

StoreResult TableStore::StorePMT(const IntactSection& section) {
  const uint16_t number = section.header.table_id_extension;
  EpgProgramRecord* program = reporter_.FindOrMake(tables_.programs, number, EPG_TOTAL_PROGRAM_COUNT);
  if (program == nullptr) return kLimitReached;
  // Read before MarkSection, so CountsRepetition is given the count as it stood before this
  // section.
  const uint32_t repetitions = program->sections.Repetitions();
  const Sighting sighting = program->sections.MarkSection(section);
  if (sighting == Sighting::kRepeat) {
    // The cache must learn that a PMT has moved, even if it is the same.
    const bool moved =
        section.pid == program->pmt_pid && std::exchange(program->received_on, section.pid) != section.pid;
    // When the PAT moves a program from 0x100 to 0x200, the first repeat on 0x200 finds
    // received_on at 0x100 and counts as moved; the next finds 0x200 and doesn't. A late repeat on
    // 0x100 fails the first test and leaves received_on alone.
    return moved || progress_.CountsRepetition(repetitions) ? kTaken : kNotTaken;
  }
  if (sighting == Sighting::kChanged) {
    // The old map goes before the new version is applied. Once changed is set,
    // ZVMP_EV_EPG_PmtReceived follows a completed PMT, while the first version gives only
    // kPmtComplete.
    program->map = {};
    program->changed = true;
  }

  SiPmtSection pmt;
  if (SiParsePMT(section.bytes, pmt, kDvbAndIsdbDescriptors) == kSiParseFailed) return kUnusable;
  // A section with an unknown PID leaves the PID that the PAT gave.
  if (section.pid != kUnknownPid) program->pmt_pid = program->received_on = section.pid;
  ApplyPmtSection(pmt, program->map, reporter_);
  if (program->sections.IsComplete()) {
    reporter_.NotifyState(EpgState::kPmtComplete);
    if (program->changed) reporter_.Notify(ZVMP_EV_EPG_PmtReceived, uint32_t{number});
  }
  ReportEmergencies(pmt.descriptors);
  return kTaken;
}

// Each entry is reported by itself, and the session keeps just the last.
void TableStore::ReportEmergencies(const SiDescriptorList& descriptors) const {
  for (const SiDescriptorNode& descriptor : descriptors) {
    const auto* entries = descriptor.As(isdb::kEmergencyInformation);
    if (entries == nullptr) continue;
    for (const isdb::EmergencyInformation& entry : *entries) {
      const auto level = entry.signal_level ? EpgSignalLevel::kSecondKind : EpgSignalLevel::kFirstKind;
      reporter_.Notify(ZVMP_EV_EPG_EmergencyInfo,
                       EpgEmergencyInfo{entry.start_end_flag, level, entry.area_codes, entry.service_id});
    }
  }
}

// Networks.

StoreResult TableStore::StoreNIT(const IntactSection& section) {
  const uint16_t network_id = section.header.table_id_extension;
  EpgNetworkRecord* network = reporter_.FindOrMake(tables_.networks, network_id, EPG_TOTAL_NETWORK_COUNT);
  if (network == nullptr) return kLimitReached;
  if (!tables_.first_network_id) tables_.first_network_id = network_id;
  const Sighting sighting = network->sections.MarkSection(section, SectionTracker::kOverlay);
  if (sighting == Sighting::kRepeat) return kNotTaken;

  SiNitSection nit;
  if (SiParseNIT(section.bytes, nit, kDvbAndIsdbDescriptors) == kSiParseFailed) return kUnusable;
  for (const SiNitTransportStream& entry : nit.transport_streams)
    ListNetworkStream(*network, entry.transport_stream_id);
  // Has to precede SetCurrentStream below, which applies the stored sections and so describes the
  // stream from this one too. The key holds no version, so a newer section replaces the older.
  if (!stream_confirmed_) early_nit_sections_[{network_id, section.header.section_number}] = ToBytes(section.bytes);
  if (tables_.transport_stream_id) {
    DescribeCurrentStream(nit);
  } else if (network->transport_streams.size() == 1 && nit.transport_streams.size() == 1) {
    // The only stream a network lists is taken as the one being received until a PAT says
    // otherwise. Both counts are tested, since an earlier section may have listed another stream.
    SetCurrentStream(nit.transport_streams.front().transport_stream_id);
    tables_.original_network_id = nit.transport_streams.front().original_network_id;
  }
  if (sighting == Sighting::kChanged) reporter_.Notify(ZVMP_EV_EPG_NetworkUpdated, uint32_t{network_id});
  return kTaken;
}

// The current stream's record is apart from these lists, so no NIT can crowd it out.
void TableStore::ListNetworkStream(EpgNetworkRecord& network, uint16_t transport_stream_id) {
  // Answers whether the id is in the set afterwards, so one listed earlier passes even when the
  // limit is reached.
  const auto add = [&](std::set<uint16_t>& ids, const EpgLimit& limit) {
    if (!ids.contains(transport_stream_id) && reporter_.HasRoom(ids.size(), limit)) ids.insert(transport_stream_id);
    return ids.contains(transport_stream_id);
  };
  if (tables_.transport_stream_id == transport_stream_id || add(listed_streams_, EPG_TOTAL_TS_COUNT)) {
    add(network.transport_streams, EPG_MAX_TSS_PER_NETWORK);
  }
}

void TableStore::DescribeCurrentStream(const SiNitSection& nit) {
  for (const SiNitTransportStream& entry : nit.transport_streams) {
    if (tables_.transport_stream_id != entry.transport_stream_id) continue;
    // An id already known, as from an SDT, wins over the NIT's.
    CurrentStream().original_network_id = tables_.original_network_id.value_or(entry.original_network_id);
    for (const SiDescriptorNode& descriptor : entry.descriptors) ApplyStreamDescriptor(descriptor);
  }
}

void TableStore::ApplyStreamDescriptor(const SiDescriptorNode& descriptor) {
  EpgTsRecord& stream = CurrentStream();
  if (const auto* channels = descriptor.As(dvb::kLogicalChannel)) {
    for (const auto& channel : *channels)
      stream.logical_channels[channel.service_id] = channel.logical_channel_number;
  } else if (const auto* information = descriptor.As(isdb::kTsInformation)) {
    stream.name = information->ts_name;
    stream.remote_control_key_id = information->remote_control_key_id;
  } else if (const auto* delivery = descriptor.As(isdb::kTerrestrialDeliverySystem)) {
    // Sized first, because transform writes into existing elements; the source is then cut to the
    // same length.
    stream.frequencies_khz.resize(std::min(delivery->frequencies.size(), kMostFrequencies));
    std::ranges::transform(std::span(delivery->frequencies).first(stream.frequencies_khz.size()),
                           stream.frequencies_khz.begin(), SeventhsOfMegahertzToKhz);
  } else if (const auto* one_segment_services = descriptor.As(isdb::kPartialReception)) {
    // Stands in for reporter_ in the calls below, so a limit reached here isn't reported through
    // the latter.
    const EpgReporter silent;
    for (const uint16_t id : *one_segment_services) {
      if (ListService(id, silent) != nullptr) LinkProgram(id, id, silent);
    }
  }
}

// Services.

EpgServiceRecord* TableStore::ListService(uint16_t id, const EpgReporter& limits) {
  EpgServiceRecord* service = limits.FindOrMake(tables_.services, id, EPG_TOTAL_SERVICE_COUNT);
  if (service == nullptr) return nullptr;
  EpgTsRecord& stream = CurrentStream();
  service->original_network_id = stream.original_network_id;
  // Relies on a current stream being known; each caller gets here after SetCurrentStream or a
  // match with its id.
  service->transport_stream_id = *tables_.transport_stream_id;
  if (!ContainsValue(stream.services, id)) stream.services.push_back(id);
  return service;
}

// Makes the program's record if there is none, so the service table may come before the PAT.
void TableStore::LinkProgram(uint16_t program_number, uint16_t service_id, const EpgReporter& limits) {
  if (auto* program = limits.FindOrMake(tables_.programs, program_number, EPG_TOTAL_PROGRAM_COUNT)) {
    program->service_id = service_id;
  }
}

StoreResult TableStore::StoreSDT(const IntactSection& section) {
  const uint16_t transport_stream_id = section.header.table_id_extension;
  // Any stream passes while none is known, and becomes the current one. Afterwards only its own
  // SDT does, even if the id is just a NIT's suggestion: it takes a PAT to overrule that.
  if (tables_.transport_stream_id.value_or(transport_stream_id) != transport_stream_id) return kNotTaken;
  ConfirmCurrentStream(transport_stream_id);
  const Sighting sighting = CurrentStream().sections.MarkSection(section);
  if (sighting == Sighting::kRepeat) return kNotTaken;

  SiSdtSection sdt;
  if (SiParseSDT(section.bytes, sdt) == kSiParseFailed) return kUnusable;
  tables_.original_network_id = sdt.original_network_id;
  // Set before the services are added, since ListService copies it from the stream into each of
  // them.
  CurrentStream().original_network_id = sdt.original_network_id;
  for (const SiSdtService& entry : sdt.services) AddSdtService(entry);
  if (sighting == Sighting::kChanged) reporter_.Notify(ZVMP_EV_EPG_ServiceTableChanged);
  return kTaken;
}

void TableStore::AddSdtService(const SiSdtService& entry) {
  EpgServiceRecord* service = ListService(entry.service_id, reporter_);
  if (service == nullptr) return;
  service->eit_schedule_flag = entry.eit_schedule_flag;
  service->eit_present_following_flag = entry.eit_present_following_flag;
  for (const SiDescriptorNode& descriptor : entry.descriptors) {
    if (const auto* description = descriptor.As(dvb::kService)) {
      service->name = description->service_name;
      service->service_type = description->service_type;
    } else if (const auto* logo = descriptor.As(isdb::kLogoTransmission)) {
      service->logo = *logo;
      if (logo->logo_transmission_type != isdb::LogoTransmission::kDirect) continue;
      // Keeps the logo a place, whatever else is downloaded.
      reporter_.FindOrMake(tables_.downloads, logo->download_data_id, EPG_TOTAL_DOWNLOAD_COUNT);
    }
  }
  LinkProgram(entry.service_id, entry.service_id, reporter_);
}

// ISDB's broadcasters and logos.

StoreResult TableStore::StoreBIT(const IntactSection& section) {
  // An empty optional equals no number, so BITs are turned away until a NIT or SDT has given the
  // original network id.
  if (tables_.original_network_id != section.header.table_id_extension) return kNotTaken;
  EpgBitRecord& record = tables_.bit ? *tables_.bit : tables_.bit.emplace();
  if (record.sections.MarkSection(section, SectionTracker::kOverlay) == Sighting::kRepeat) return kNotTaken;

  SiBitSection bit;
  if (SiParseBIT(section.bytes, bit) == kSiParseFailed) return kUnusable;
  for (const SiBitBroadcaster& broadcaster : bit.broadcasters) {
    if (record.broadcasters.contains(broadcaster.broadcaster_id)) continue;
    if (reporter_.HasRoom(record.broadcasters.size(), EPG_MAX_BROADCASTER_PER_NETWORK)) {
      record.broadcasters.insert(broadcaster.broadcaster_id);
    }
  }
  return kTaken;
}

StoreResult TableStore::StoreCDT(const IntactSection& section) {
  const SiSectionHeader& header = section.header;
  if (tables_.original_network_id != header.first_extension) return kNotTaken;
  // Keyed by the download id that logo descriptors name, so the place reserved in AddSdtService is
  // found again here.
  auto* download = reporter_.FindOrMake(tables_.downloads, header.table_id_extension, EPG_TOTAL_DOWNLOAD_COUNT);
  if (download == nullptr) return kLimitReached;
  if (download->sections.MarkSection(section, SectionTracker::kOverlay) == Sighting::kRepeat) return kNotTaken;

  SiCdtSection cdt;
  if (SiParseCDT(section.bytes, cdt) == kSiParseFailed) return kUnusable;
  if (cdt.data_type == kCdtLogoData) {
    download->logo_id = cdt.logo_id;
    // Logos in other sections are reported too, but their pictures aren't kept.
    if (header.section_number == kLargeLogoSection) download->large_logo = InsertLogoPalette(cdt.data);
  }
  reporter_.Notify(ZVMP_EV_EPG_LogoReceived, uint32_t{header.section_number});
  return kTaken;
}

// ATSC.

StoreResult TableStore::StoreMGT(const IntactSection& section) {
  EpgMgtRecord& record = tables_.mgt;
  const Sighting sighting = record.sections.MarkSection(section, SectionTracker::kOverlay);
  if (sighting == Sighting::kRepeat) return kNotTaken;

  SiMgtSection mgt;
  if (SiParseAtscMGT(section.bytes, mgt) == kSiParseFailed) return kUnusable;
  // A new version may no longer list some EITs, and their PIDs must not linger.
  if (sighting == Sighting::kChanged) record.eit_pids.clear();
  for (const SiMgtTable& table : mgt.tables) {
    const uint32_t pid = table.pid;
    for (const auto& [first, last, kind] : kMgtTableTypes) {
      if (table.table_type < first || table.table_type > last) continue;
      // The key is the EIT's number: type 0x0103 less 0x0100 gives EIT-3.
      if (kind == MgtTableKind::kEit) record.eit_pids[static_cast<uint16_t>(table.table_type - first)] = pid;
      reporter_.Notify(MgtTableCode(kind), PidSpan(&pid, 1));
    }
  }
  return kTaken;
}

StoreResult TableStore::StoreVCT(const IntactSection& section) {
  // Fails too while no stream is known, so a VCT can confirm a NIT's suggestion but not set the id
  // itself.
  if (tables_.transport_stream_id != section.header.table_id_extension) return kUnusable;
  ConfirmCurrentStream(section.header.table_id_extension);
  if (CurrentStream().sections.MarkSection(section, SectionTracker::kOverlay) == Sighting::kRepeat)
    return kNotTaken;

  SiVctSection vct;
  if (SiParseAtscVCT(section.bytes, vct) == kSiParseFailed) return kUnusable;
  for (const SiVctChannel& channel : vct.channels) AddVirtualChannel(channel);
  return kTaken;
}

void TableStore::AddVirtualChannel(const SiVctChannel& channel) {
  EpgServiceRecord* service = ListService(channel.source_id, reporter_);
  if (service == nullptr) return;
  // Replaces the current stream's id that ListService filled in; is_ours below compares this
  // value.
  service->transport_stream_id = channel.channel_tsid;
  // Channel 5.1 becomes 5 * 1000 + 1 = 5001.
  service->virtual_channel = channel.major_channel_number * kMinorChannelsPerMajor + channel.minor_channel_number;
  // Stops at the first NUL, or takes the full length if the name has none.
  service->name = std::u16string(channel.short_name.begin(), std::ranges::find(channel.short_name, u'\0'));
  service->service_type = channel.service_type < std::size(kAtscServiceTypes)
                              ? kAtscServiceTypes[channel.service_type]
                              : kServiceTypeUnknown;

  // A VCT may list the channels of other streams, whose program numbers must not take ours.
  const auto program = tables_.programs.find(channel.program_number);
  const EpgServiceRecord* linked = program != tables_.programs.end() ? tables_.ServiceOf(program->second) : nullptr;
  const auto is_ours = [this](const EpgServiceRecord* record) {
    return record != nullptr && tables_.transport_stream_id == record->transport_stream_id;
  };
  // If program 3 is linked to a service of ours, a channel of another stream that also uses 3
  // leaves it alone. In the other order the foreign link is made first and ours then replaces it.
  if (is_ours(service) || !is_ours(linked)) LinkProgram(channel.program_number, channel.source_id, reporter_);
}

}  // namespace zvmp::si
