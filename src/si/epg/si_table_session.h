// The tables of one multiplex, as a transport-stream control and its services see them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/lock.h"
#include "si/epg/service_list.h"
#include "zvmp/locator.h"

namespace zvmp::si {

class EPG_Parser;
enum class EpgCode : uint32_t;

enum class SiSessionKind : uint32_t {
  kUnknown = 0,
  kGeneric = 1,
  kDvb = 2,
  kDvbWithoutEvents = 3,
  kIsdbOneSegment = 4,
  kIsdb = 5,
  kAtsc = 6,
  kAtscWithoutEvents = 7,
};

enum class SiStreamPresence : uint32_t { kUnknown = 0, kNoAudioOrVideo = 1, kAudioOrVideo = 2 };

/// What a session tells its client, with the type of its payload where it has one.
enum class SiClientCode : uint32_t {
  kNone = 0,
  kCollectingPrograms = 1,
  kPmtComplete = 2,
  kProgramsKnown = 3,
  kServicesKnown = 4,
  kCollectingEvents = 5,
  kEventsIncomplete = 6,  ///< Again after every section that was taken.
  kEventsComplete = 7,    ///< Again after every new EIT or SDT section.
  kProgramSetChanging = 8,
  kProgramSetChanged = 9,
  kStreamPresenceChanged = 10,  ///< uint32_t: a `SiStreamPresence`.
  kReplayStarted = 11,
  kReplayComplete = 12,  ///< May come twice in a row.
  kReplayIncomplete = 13,
  kPmtPids = 14,                 ///< PidSpan.
  kLanguageChanged = 15,         ///< LanguageCode.
  kEmergencyInfo = 16,           ///< Read `EmergencyInfo` during the call.
  kPsipPids = 17,                ///< PidSpan: where the MGT puts an EIT or ETT.
  kPmtChanged = 18,              ///< uint32_t: the service key.
  kLocalTimeOffsetChanged = 19,  ///< EpgLocalTimeInfo.
  kBroadcastTime = 20,           ///< SYSTEMTIME, local.
  kNitPid = 21,                  ///< PidSpan of one.
  kLogoReceived = 22,
  kSameTransportStream = 23,
  kOtherTransportStream = 24,
  kSameBroadcaster = 25,  ///< Means the same stream too, but no table gives it.
  kPmtPidsAdded = 26,     ///< PidSpan.
  kServiceRemoved = 27,   ///< EpgServiceIds, with the service key.
};

/// Called with the session's lock held, on the thread that pushes, refreshes or replays. It may use the session,
/// `Close` included, but for `PushData` and `CheckStream`, and must not wait for a thread that needs the session.
using SiClientCallback = void (*)(SiClientCode code, const EpgPayload& data, void* context);

/// Every operation takes the session's lock, and fails or finds nothing unless the session is open.
class CSiTableSession : public std::enable_shared_from_this<CSiTableSession> {
  struct Private {};

 public:
  static std::shared_ptr<CSiTableSession> Create();
  /// Null for 0, and for the id of a session that was closed or is gone.
  static std::shared_ptr<CSiTableSession> Find(uint32_t id);

  explicit CSiTableSession(Private);
  ~CSiTableSession();

  /// Never 0 and never used again: the trailing value of a service's `TuneLocator`.
  uint32_t Id() const { return id_; }
  /// Hold it for as long as a pointer into the list is used. It comes before a service's locks.
  CriticalSection& Lock() const { return lock_; }

  /// Once for each session. The callback may be null.
  bool Open(SiClientCallback callback, void* context, SiSessionKind kind);
  /// Cuts a replay short; nothing is reported once this returns. It waits for the replay's thread, so outside the
  /// callback do not hold `Lock`.
  bool Close();

  // The stream. It may be cut anywhere.

  void PushData(ByteSpan bytes);
  /// Answers through the callback whether a candidate stream is this session's multiplex. Nothing is stored.
  void CheckStream(ByteSpan bytes);
  /// Gives up waiting for missing PMTs, and reports `kProgramsKnown`.
  void SetState400();

  /// The last of the codes 1 to 9 and 11 to 13; `kCollectingPrograms` from the first push on.
  SiClientCode StateCode() const;
  /// Those of the first complete PAT.
  std::vector<uint32_t> PmtPids() const;
  uint32_t NitPid() const;
  /// The last one received.
  EpgEmergencyInfo EmergencyInfo() const;

  // The list. Pointers into it last until the next refresh or `Close`.

  /// Copies the list anew and classifies it, as the session itself does before it reports `kProgramsKnown`,
  /// `kServicesKnown` and `kReplayComplete`. Refused while the program set is changing.
  bool RefreshServiceList();
  SiStreamPresence StreamPresence() const;
  const EpgServiceList* GetServiceList() const;
  /// Null when the list has none.
  const EpgTsInfo* GetTransportStream() const;
  /// These count and index the TV and radio services only, in constant time.
  size_t ServiceCount() const;
  const EpgServiceInfo* GetService(size_t index) const;
  size_t GetEventCount(size_t index) const;
  const EpgEventInfo* GetEvent(size_t index, size_t event) const;
  /// All events of a service, which stay valid without the lock. The same pointer means the same events.
  std::shared_ptr<const EpgEventList> GetEvents(size_t index) const;
  /// How long to wait for the NIT, when a Japanese stream has no remote-control key id yet.
  std::optional<Milliseconds> CheckRemoteKeyId() const;

  // Settings.

  /// Whether times follow the TOT's offset, as they do at first, or the host's time zone.
  bool SetUseTot(bool use);
  bool UsesTot() const;
  /// It picks the text decoder, and follows the language of the event titles.
  bool SetLanguage(const LanguageCode& language);
  LanguageCode Language() const;
  /// A country code; it follows the TOT.
  bool SetRegion(const LanguageCode& region);
  LanguageCode Region() const;
  /// Makes `kServicesKnown` wait for the NIT, and orders the list by channel number.
  bool SetWaitForNit(bool wait);
  bool WaitsForNit() const;
  /// After how long, and how many repetitions of the others, a missing PMT is no longer waited for.
  bool SetPmtSettleTime(Milliseconds time);
  Milliseconds PmtSettleTime() const;
  bool SetPmtRepetitionCount(uint32_t count);
  uint32_t PmtRepetitionCount() const;
  /// Where the multiplex is found; only kept for the owner.
  void SetLocator(const TuneLocator& locator);
  std::optional<TuneLocator> Locator() const;

  // The section cache.

  /// An empty folder means that of the host's executable. Nothing is written before `SaveCache`. It waits for a
  /// replay, as `StopCacheReplay` does.
  bool SetCacheFolder(std::u16string_view folder);
  /// Empty when none was set.
  std::u16string CacheFolder() const;
  /// original_network_id * 65536 + transport_stream_id in decimal. Nothing without a cache folder.
  std::optional<std::u16string> MultiplexKey() const;
  ModuleResult SaveCache();
  /// Starts the replay of that multiplex's cache. After true, `kReplayStarted` has been reported and either
  /// `kReplayComplete` or `kReplayIncomplete` follows. False without a cache folder, or while a replay runs.
  bool SelectMultiplex(std::u16string_view key);
  /// Waits for the replay's end, and answers whether the last replay was complete. Do not hold `Lock`.
  bool StopCacheReplay();
  /// Reads section `section_number` of a saved PMT, leaving `section` empty when there is none, and sets the number
  /// to the highest saved. Only the key's low 16 bits count. Answers `ZVMP_OK`, `kEpgMoreSections`, or
  /// `ZVMP_E_UNSUPPORTED` without a cache.
  ModuleResult ReadCachedSection(uint32_t service_key, uint32_t& section_number, Bytes& section) const;

 private:
  template <typename Operation>
  auto WithParser(Operation operation) const;
  template <typename T>
  T Read(const T& member) const {
    const CAutoLock lock(lock_);
    return member;
  }
  void OnParserReport(EpgCode code, const EpgPayload& data);
  void OnStateChanged(EpgState state);
  /// Takes the lock only to read the callback, which runs under the lock that its caller holds, if any.
  void Tell(SiClientCode code, const EpgPayload& data = {});
  /// Whether this thread is inside one of this session's callbacks.
  bool InCallback() const;

  const uint32_t id_;
  mutable CriticalSection lock_;
  bool open_ = false;
  SiClientCallback callback_ = nullptr;
  void* context_ = nullptr;

  EpgServiceList list_;
  std::vector<const EpgServiceNode*> services_;  // The TV and radio services of `list_`.
  uint32_t transport_stream_id_ = 0;
  SiStreamPresence presence_ = SiStreamPresence::kUnknown;
  bool frozen_ = false;

  SiClientCode state_code_ = SiClientCode::kNone;
  std::vector<uint32_t> pmt_pids_;
  uint32_t nit_pid_ = kDefaultNitPid;
  EpgEmergencyInfo emergency_;
  std::u16string cache_folder_;
  bool replay_complete_ = false;
  std::optional<TuneLocator> locator_;

  // It outlasts `Close`, which may be called from inside it.
  std::unique_ptr<EPG_Parser> parser_;
};

}  // namespace zvmp::si
