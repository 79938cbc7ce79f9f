// The main road of a host: find a source, open it in a player, scan, and tune.
#pragma once

#include "air.h"
#include "event_watch.h"
#include "zvmp/guide.h"
#include "zvmp/player.h"
#include "zvmp/source.h"

namespace zvtv {

/// The device manager, started.
class Sources {
 public:
  /// Without a folder, the modules and the scan tables are those beside the library.
  explicit Sources(const std::u16string& module_folder = {});
  ~Sources() { manager_->Stop(); }

  /// Those whose type has every bit of the mask.
  std::vector<ComPtr<ISourceContext>> Matching(uint32_t type_mask) const;

 private:
  ComPtr<ISourceDeviceManager> manager_;
};

/// Makes the folder unless it is there, and throws a plain reason when it cannot, when this user cannot write into
/// it, or when its disk does not answer.
void MakeFolder(const std::filesystem::path& folder);

/// A media player that is closed before it is released, as the library requires.
class Player {
 public:
  Player();
  ~Player() { player_->Close(); }

  /// Returns once the source has answered, with what `ZVMP_EV_DTV_ConnectResult` said. A `subject` names what is
  /// opened in the line that shows a long wait; without one, none is shown.
  HRESULT Open(ISourceContext* context, const char16_t* path = nullptr, const std::string& subject = {});
  /// Why the player stopped by itself, as "the stream ended"; empty while it has not.
  std::string Ending() const;
  void SetFolder(uint32_t setting, const std::filesystem::path& folder);

  const ComPtr<IMediaPlayerControl>& Get() const { return player_; }
  ComPtr<IDigitalTVControl> Control() const;
  EventWatch& Events() const { return *events_; }

 private:
  ComPtr<EventWatch> events_ = MakeObject<EventWatch>();
  ComPtr<IMediaPlayerControl> player_;
};

/// How long `zvtv guide` waits at most for the programs of one multiplex.
inline constexpr EventWatch::Duration kLongestGuideWait = std::chrono::minutes(2);
/// A broadcast repeats its present and following events at least every 2 s.
inline constexpr EventWatch::Duration kGuideQuietTime = std::chrono::milliseconds(2500);

/// A player that is open on the live source of a standard.
class Receiver {
 public:
  explicit Receiver(const Options& options);

  Player& GetPlayer() { return player_; }

  /// Fails when it finds no service.
  void Scan();
  /// Visits every multiplex until the library reports its programs complete, or its capture has played through
  /// once and its programs have stopped growing, or `kLongestGuideWait` has passed. A tuner that plays no capture,
  /// of a standard that the library does not report complete as a rule, is left once its programs stop growing, and
  /// so is a multiplex of a standard of which the library reads only the present and following programs, once the
  /// first has come. Of a standard of which it reads none, no multiplex is visited.
  void CollectPrograms();
  void Select(ITVService* service);
  std::vector<ComPtr<ITVService>> Services() const;

 private:
  /// `reports` is the number of completion reports before the multiplex was tuned; `multiplex` names it.
  void AwaitPrograms(uint64_t reports, const std::string& multiplex);

  const Options& options_;
  TempFolder scratch_;
  std::optional<Sources> sources_;
  Player player_;
  ComPtr<IChannelScan> scan_;
};

}  // namespace zvtv
