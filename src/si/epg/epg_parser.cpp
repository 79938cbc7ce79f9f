#include "si/epg/epg_parser.h"

namespace zvmp::si {
namespace {

using enum EpgCode;
using enum StoreResult;

constexpr uint32_t kCheckPids[] = {kSdtPid, kEitPid, kOneSegmentEitPid};

bool IsActualEit(uint8_t table_id) {
  return table_id == kTableIdEitActual ||
         (table_id >= kTableIdEitScheduleFirst && table_id <= kTableIdEitScheduleLast);
}

}  // namespace

EPG_Parser::EPG_Parser(CriticalSection& lock, EpgParserCallback callback, EpgStandard standard)
    : lock_(lock),
      callback_(std::move(callback)),
      rules_(StandardRules::For(standard)),
      reporter_([this](EpgCode code, const EpgPayload& data) { OnReport(code, data); }),
      filters_(rules_.pids, [this](ByteSpan section, uint32_t pid) { TakeSection(section, pid); }) {}

// Every PID that a table names is listened to, and for good.
void EPG_Parser::OnReport(EpgCode code, const EpgPayload& data) {
  if (const PidSpan* pids = std::get_if<PidSpan>(&data)) filters_.AddPidFilters(*pids);
  if (callback_) callback_(code, data);
}

// Sections.

void EPG_Parser::PushData(ByteSpan bytes) {
  filters_.Push(bytes);
  WriteThrough();
}

StoreResult EPG_Parser::ParseSection(ByteSpan section, uint32_t pid) {
  const StoreResult result = TakeSection(section, pid);
  WriteThrough();
  return result;
}

StoreResult EPG_Parser::TakeSection(ByteSpan bytes, uint32_t pid) {
  if (bytes.empty()) return kNoSection;
  const uint8_t table_id = bytes.front();
  switch (table_id) {
    case kTableIdTdt: return times_.StoreTDT(bytes);
    case kTableIdTot: return times_.StoreTOT(bytes);
    case kTableIdStt: return times_.StoreSTT(bytes);
  }
  // Much of what the EIT's PID carries is of other streams or later days, or repeats, and not worth a CRC.
  if (CacheTableOf(table_id, pid) == CacheTable::kEit) {
    if (!rules_.AcceptEit(pid, table_id, locale_.Language())) return kUnusable;
    if (event_store_.IsRepeatedEIT(bytes)) return kNotTaken;
  }
  IntactSection section;
  const StoreResult opened = OpenSection(bytes, pid, section);
  return opened == kTaken ? TakeIntactSection(section, false) : opened;
}

StoreResult EPG_Parser::TakeIntactSection(const IntactSection& section, bool replayed) {
  if (!section.header.current_next_indicator) return kNotTaken;
  const StoreResult result = DispatchSection(section);
  if (result != kTaken) return result;
  CacheSection(section, replayed);
  const uint8_t table_id = section.header.table_id;
  progress_.UpdateProgress(table_id == kTableIdSdtActual || table_id == kTableIdAtscEit ||
                           CacheTableOf(table_id, section.pid) == CacheTable::kEit);
  return kTaken;
}

StoreResult EPG_Parser::DispatchSection(const IntactSection& section) {
  const uint8_t table_id = section.header.table_id;
  switch (table_id) {
    case kTableIdPat: return table_store_.StorePAT(section);
    case kTableIdPmt: return table_store_.StorePMT(section);
    case kTableIdNitActual: return table_store_.StoreNIT(section);
    case kTableIdSdtActual: return table_store_.StoreSDT(section);
    case kTableIdBit: return table_store_.StoreBIT(section);
    case kTableIdMgt: return table_store_.StoreMGT(section);
    case kTableIdTvct:
      return section.pid == kCdtPid ? table_store_.StoreCDT(section) : table_store_.StoreVCT(section);
    case kTableIdCvct: return table_store_.StoreVCT(section);
    case kTableIdAtscEit:
      return rules_.eit_scope == EitScope::kPsip ? event_store_.StoreAtscEIT(section) : kUnusable;
    case kTableIdEtt: return event_store_.StoreETT(section);
  }
  if (!rules_.AcceptEit(section.pid, table_id, locale_.Language())) return kUnusable;
  if (progress_.IsProgramSetChanging()) return kProgramSetChanging;
  return event_store_.StoreEIT(
      section, [&](uint8_t table) { return rules_.AcceptEit(section.pid, table, locale_.Language()); });
}

void EPG_Parser::CheckStream(ByteSpan bytes) {
  if (!check_filters_)
    check_filters_.emplace(kCheckPids, [this](ByteSpan section, uint32_t pid) { CheckSection(section, pid); });
  check_filters_->Push(bytes);
}

void EPG_Parser::CheckSection(ByteSpan bytes, uint32_t pid) {
  IntactSection section;
  if (OpenSection(bytes, pid, section) != kTaken) return;
  const auto compare = [this](uint16_t transport_stream_id, uint16_t original_network_id) {
    if (!tables_.transport_stream_id || !tables_.original_network_id) return;
    const bool same =
        tables_.transport_stream_id == transport_stream_id && tables_.original_network_id == original_network_id;
    reporter_.Notify(same ? ZVMP_EV_EPG_SameTransportStream : ZVMP_EV_EPG_OtherTransportStream);
  };
  const SiSectionHeader& header = section.header;
  if (header.table_id == kTableIdSdtActual) {
    compare(header.table_id_extension, header.first_extension);
  } else if (IsActualEit(header.table_id)) {
    compare(header.first_extension, header.second_extension);
  } else if (header.table_id == kTableIdBit && tables_.bit) {
    // A broadcaster in common does not make it the same stream.
    reporter_.Notify(ZVMP_EV_EPG_OtherTransportStream);
  }
}

void EPG_Parser::SetState400() {
  progress_.SetState(EpgState::kProgramsKnown);
  reporter_.NotifyState(EpgState::kProgramsKnown);
}

EpgServiceList EPG_Parser::GetServiceList() {
  if (!progress_.IsListReady()) return {};
  const ExportStyle style{{locale_.Language(), rules_.IsDvb()}, times_.EventShift()};
  EpgServiceList list = exporter_.Export(style, progress_.Settings().service_order);
  list.state = progress_.State();
  return list;
}

// The cache.

void EPG_Parser::SetCacheFolder(std::u16string_view folder, bool write_through) {
  CancelCacheReplay();
  cache_ = std::make_shared<EpgSectionCache>(folder, reporter_);
  write_through_ = write_through;
}

std::optional<uint32_t> EPG_Parser::MultiplexKey() const {
  if (!cache_) return std::nullopt;
  const MultiplexId multiplex = cache_->Multiplex();
  return uint32_t{multiplex.original_network_id} << 16 | multiplex.transport_stream_id;
}

void EPG_Parser::CacheSection(const IntactSection& section, bool replayed) {
  if (!cache_) return;
  if (!replaying_) {
    const MultiplexId known = cache_->Multiplex();
    cache_->FollowMultiplex({tables_.original_network_id.value_or(known.original_network_id),
                             tables_.transport_stream_id.value_or(known.transport_stream_id)});
  }
  // Replayed sections are entered too: all events share one file, which the next save writes anew.
  if (cache_->AddSection(section, replayed) && !replayed) write_due_ = true;
}

void EPG_Parser::WriteThrough() {
  if (write_through_ && write_due_ && !replaying_) SaveCache();
}

ModuleResult EPG_Parser::SaveCache() {
  const std::shared_ptr<EpgSectionCache> cache = cache_;
  if (!cache) return ZVMP_E_UNSUPPORTED;
  // While a replay runs, the events' file holds what is not yet in memory.
  write_due_ = replaying_;
  return cache->Write(!replaying_) ? ZVMP_OK : ZVMP_E_FAIL;
}

ModuleResult EPG_Parser::ReadCachedSection(uint16_t program_number, uint32_t& section_number,
                                           Bytes& section) const {
  if (!cache_) return ZVMP_E_UNSUPPORTED;
  section_number = cache_->Reader().ReadPmtSection(program_number, section_number, section);
  return section_number != 0 ? kEpgMoreSections : ZVMP_OK;
}

ModuleResult EPG_Parser::StartCacheReplay(uint32_t multiplex_key, std::shared_ptr<void> owner) {
  if (!cache_) return ZVMP_E_UNSUPPORTED;
  if (replaying_) return ZVMP_E_FAIL;
  cache_->SelectMultiplex({static_cast<uint16_t>(multiplex_key >> 16), static_cast<uint16_t>(multiplex_key)});
  replaying_ = true;
  reporter_.NotifyState(EpgState::kReplayStarted);
  if (!replaying_) return ZVMP_E_FAIL;  // The callback cancelled it.

  replay_thread_.RequestStop();  // An earlier replay has reported its end, but its thread may not be gone yet.
  const auto replay = [this, reader = cache_->Reader(), owner = std::move(owner)](platform::StopToken& stop) {
    Replay(reader, stop);
  };
  if (replay_thread_.Start("zv-epg-replay", replay)) return ZVMP_OK;
  FinishReplay(false);
  return ZVMP_E_FAIL;
}

void EPG_Parser::Replay(const CacheReader& reader, const platform::StopToken& stop) {
  const bool complete = reader.Replay([&](const IntactSection& section) {
    const CAutoLock lock(lock_);
    if (stop.Requested()) return false;
    TakeIntactSection(section, true);
    return true;
  });
  const CAutoLock lock(lock_);
  if (!stop.Requested()) FinishReplay(complete);
}

void EPG_Parser::CancelCacheReplay() {
  replay_thread_.RequestStop();
  if (replaying_) FinishReplay(false);
}

void EPG_Parser::FinishReplay(bool complete) {
  replaying_ = false;
  if (complete) progress_.SetState(EpgState::kReplayComplete);
  reporter_.NotifyState(complete ? EpgState::kReplayComplete : EpgState::kReplayIncomplete);
}

}  // namespace zvmp::si
