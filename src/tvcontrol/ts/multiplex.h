// The multiplexes that a transport-stream control knows.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "si/epg/si_table_session.h"
#include "tvcontrol/channel_list.h"

namespace zvmp {

/// The SI table session of one multiplex, and how far it has come. The last owner closes the session.
class Multiplex {
 public:
  /// Runs under the session's lock, on the thread that feeds it.
  using Listener = std::function<void(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data)>;

  /// Null when the session does not open.
  static std::shared_ptr<Multiplex> Open(si::SiSessionKind kind, const TuneLocator& locator, Listener listener);

  explicit Multiplex(Listener listener) : listener_(std::move(listener)) {}
  ~Multiplex() { session_->Close(); }

  si::CSiTableSession& Session() const { return *session_; }
  uint32_t Id() const { return session_->Id(); }
  bool HasAudioOrVideo() const { return session_->StreamPresence() == si::SiStreamPresence::kAudioOrVideo; }
  /// Every PID that an MGT has named; it names each once only.
  std::vector<uint32_t> PsipPids() const { return psip_pids_.Get(); }

  // Each stays set.
  platform::Event programs_known;
  platform::Event services_known;
  platform::Event language_known;

 private:
  void OnSessionEvent(si::SiClientCode code, const si::EpgPayload& data);

  const std::shared_ptr<si::CSiTableSession> session_ = si::CSiTableSession::Create();
  const Listener listener_;
  Shared<std::vector<uint32_t>> psip_pids_;
};

using MultiplexPtr = std::shared_ptr<Multiplex>;

class MultiplexList {
 public:
  void Add(MultiplexPtr multiplex);
  /// Null for the id of no listed session.
  MultiplexPtr Find(uint32_t session_id) const;
  std::vector<MultiplexPtr> All() const;
  /// Empties the list.
  std::vector<MultiplexPtr> TakeAll();

 private:
  mutable std::mutex mutex_;
  std::vector<MultiplexPtr> multiplexes_;
};

/// A multiplex in a saved channel list. Its tables are in its section cache.
struct TSSessionRecord {
  std::u16string key;
  std::u16string cache_folder;
  TuneLocator locator;                   ///< Of its first service; zero when it has none.
  std::optional<LanguageCode> language;  ///< ISDB-T only.

  /// Whether a load can open its session again: it needs its section cache, and a service to tune to.
  bool CanRestore() const;
  void Write(ByteWriter& out) const;
  static TSSessionRecord Read(BitReader& in, bool with_language);
};

}  // namespace zvmp
