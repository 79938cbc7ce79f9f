// The program-guide database of one multiplex.
#pragma once

#include "framework/lock.h"
#include "platform/thread.h"
#include "si/epg/event_store.h"
#include "si/epg/list_export.h"
#include "si/epg/section_cache.h"
#include "si/epg/section_filters.h"
#include "si/epg/table_store.h"

namespace zvmp::si {

/// Takes the sections of its standard out of a stream, hands each to its store and reports what it learns.
///
/// It shares its owner's lock: hold that around every call but `StopCacheReplay` and the destructor. A replay takes
/// it for each section, so the callback always runs under it. The callback may query and set; it must not feed.
class EPG_Parser {
 public:
  EPG_Parser(CriticalSection& lock, EpgParserCallback callback, EpgStandard standard);

  void PushData(ByteSpan bytes);
  /// For a section that has already been taken out of its packets.
  StoreResult ParseSection(ByteSpan section, uint32_t pid);
  /// Reports, for each SDT or EIT section of a candidate stream, whether it is this parser's multiplex.
  void CheckStream(ByteSpan bytes);
  void SetState400();

  /// Empty while the acquisition allows no list.
  EpgServiceList GetServiceList();

  EpgLocale& Locale() { return locale_; }
  TimeStore& Times() { return times_; }
  AcquisitionSettings& Settings() { return progress_.Settings(); }

  // The section cache. Before it has a folder, its operations answer `ZVMP_E_UNSUPPORTED`.

  /// Starts a new cache, cancelling the old one's replay. With `write_through`, new sections are written at the
  /// end of each push; otherwise by `SaveCache`.
  void SetCacheFolder(std::u16string_view folder, bool write_through);
  /// original_network_id * 65536 + transport_stream_id.
  std::optional<uint32_t> MultiplexKey() const;
  ModuleResult SaveCache();
  ModuleResult ReadCachedSection(uint16_t program_number, uint32_t& section_number, Bytes& section) const;

  /// Refused while a replay runs. Otherwise `kReplayStarted` is reported, and then exactly one outcome, also when
  /// the start fails. The replay's thread holds `owner` for as long as it uses the parser.
  ModuleResult StartCacheReplay(uint32_t multiplex_key, std::shared_ptr<void> owner = nullptr);
  /// Ends a running replay as incomplete, without waiting for its thread.
  void CancelCacheReplay();
  /// Waits for the replay's thread.
  void StopCacheReplay() { replay_thread_.Join(); }

 private:
  void OnReport(EpgCode code, const EpgPayload& data);
  StoreResult TakeSection(ByteSpan bytes, uint32_t pid);
  StoreResult TakeIntactSection(const IntactSection& section, bool replayed);
  StoreResult DispatchSection(const IntactSection& section);
  void CheckSection(ByteSpan bytes, uint32_t pid);
  void CacheSection(const IntactSection& section, bool replayed);
  void WriteThrough();
  void Replay(const CacheReader& reader, const platform::StopToken& stop);
  void FinishReplay(bool complete);

  CriticalSection& lock_;
  const EpgParserCallback callback_;
  const StandardRules rules_;
  const EpgReporter reporter_;

  EpgTables tables_;
  EpgLocale locale_{reporter_};
  TimeStore times_{rules_, locale_, reporter_};
  AcquisitionProgress progress_{tables_, rules_, locale_, reporter_};
  TableStore table_store_{tables_, progress_, reporter_};
  EventStore event_store_{tables_, locale_, reporter_};
  ListExporter exporter_{tables_};

  SectionFilters filters_;
  std::optional<SectionFilters> check_filters_;

  std::shared_ptr<EpgSectionCache> cache_;  // Shared with a write in progress, whose reports may replace it.
  bool write_through_ = false;
  bool write_due_ = false;
  bool replaying_ = false;
  platform::Thread replay_thread_;
};

}  // namespace zvmp::si
