// What all the members of a player share.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "player/engine.h"
#include "player/notifier.h"
#include "player/open_source.h"
#include "player/outputs.h"
#include "player/plugins.h"
#include "player/snapshot/kept_picture.h"
#include "player/snapshot/snapshot_requests.h"
#include "player/snapshot/snapshot_writer.h"
#include "player/state_machine.h"
#include "player/turnstile.h"

namespace zvmp {

/// The longest a Close waits for writers stuck in the file system, all of them together: the snapshot writer's own
/// patience, past the recording's and the time shift's.
inline constexpr Milliseconds kClosePatience = 3s;

class PlayerCore {
 public:
  /// What becomes of a call that cannot wait for its turn.
  enum class IfBusy { kRefuse, kPutOff };
  using Action = std::function<HRESULT()>;
  using SourceAction = std::function<HRESULT(OpenSource& source)>;

  /// `player` is the object that this is a part of.
  explicit PlayerCore(IUnknown& player);
  ~PlayerCore();

  /// Runs `action` in its turn. Every call that opens, starts, stops or closes the engine is made in a turn. An
  /// action that is put off runs later on the notifier thread, and the caller is told S_OK. One that
  /// `outlasts_close`, an Open's or a Close's, waits for what is stuck within `kClosePatience`, and any other
  /// within `kDiskPatience`, where it runs as well as put off.
  HRESULT InTurn(const Action& action, IfBusy if_busy = IfBusy::kRefuse, bool outlasts_close = false);
  /// The gate of every user operation: runs `action` in its turn if the state allows the operation.
  HRESULT UserOperation(uint32_t operation, const SourceAction& action, IfBusy if_busy = IfBusy::kRefuse);

  /// Null while closed.
  std::shared_ptr<OpenSource> Source() const { return source_.Get(); }
  void SetSource(std::shared_ptr<OpenSource> source) { source_.Set(std::move(source)); }
  uint32_t SourceType() const;
  /// False when a sink that an operation called has closed the source under it.
  bool IsOpen(const OpenSource& source) const { return Source().get() == &source; }
  /// Enters the state unless that has happened.
  void SetState(const OpenSource& source, PlayerState next);
  uint32_t GetUOPsForState(int32_t for_state) const;

  /// Has the control tell the engine that the stream ends where it has come to.
  void EndStreamForEngine() const;
  /// Tells the status monitor what kind of service is playing.
  void UpdateMonitorService(const OpenSource& source) const;

  IUnknown& player;
  /// The host's sinks and the control's.
  CEventSinkList sinks;
  Customization customization;
  StatusMonitor monitor;
  Engine engine;
  Outputs outputs{engine};
  Turnstile turnstile;
  StateMachine state;
  CNotifier notifier;
  CSnapshotWriter snapshot_writer;

  /// Signed; backward when negative.
  std::atomic<int32_t> speed = kNormalSpeed;
  /// Cleared only while ISDB-T changes between the segments of one service.
  std::atomic<bool> resets_buffer = true;
  std::atomic<bool> has_video = false;
  /// The engine has delivered a picture since it was opened.
  std::atomic<bool> snapshot_available = false;
  SnapshotRequests snapshot_requests;
  /// Of a medium that ends, since the engine was opened.
  KeptPicture kept_picture;
  /// A network stream that breaks off while the engine plays it ends for the engine there, which plays what
  /// arrived; the loss is reported once the engine has come to that end.
  enum class StreamLoss { kNone, kPlayingOut, kPlayedOut };
  std::atomic<StreamLoss> stream_loss = StreamLoss::kNone;
  /// The first word of the `ZVMP_EV_DTV_StreamLost` that the engine's end posts, which the host is then told.
  static constexpr uintptr_t kLossPlayedOut = 1;

 private:
  static HRESULT StatusMonitorCallback(void* context, uint32_t code, const uint32_t* data);
  HRESULT Gate(uint32_t operation, const SourceAction& action);

  Shared<std::shared_ptr<OpenSource>> source_;
};

/// A member that serves one of the player's interfaces, and shares the player's identity and count.
template <typename Interface>
class PlayerPart : public Interface {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) final { return core_.player.QueryInterface(iid, out); }
  uint32_t AddRef() final { return core_.player.AddRef(); }
  uint32_t Release() final { return core_.player.Release(); }

 protected:
  explicit PlayerPart(PlayerCore& core) : core_(core) {}
  ~PlayerPart() = default;

  PlayerCore& core_;
};

}  // namespace zvmp
