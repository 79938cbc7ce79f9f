// The player's state, and the user operations that it allows.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "framework/event_sink_list.h"
#include "zvmp/player.h"

namespace zvmp {

inline constexpr uint32_t kSupportedOperations =
    ZVMP_UOP_PLAY | ZVMP_UOP_STOP | ZVMP_UOP_FORWARDSCAN | ZVMP_UOP_BACKWARDSCAN | ZVMP_UOP_AUDIOMENU |
    ZVMP_UOP_RESUME | ZVMP_UOP_PAUSE | ZVMP_UOP_RECORD | ZVMP_UOP_RECORD_STOP | ZVMP_UOP_TIMESHIFT |
    ZVMP_UOP_SNAPSHOT | ZVMP_UOP_TIMESHIFT_STOP | ZVMP_UOP_STEPFRAME | ZVMP_UOP_THUMBNAIL;

/// What, besides the state, decides which operations are allowed.
struct Circumstances {
  uint32_t source_type = 0;
  bool has_video = false;
  bool at_normal_speed = true;
  bool can_take_snapshot = false;
};

/// A live source may have `ZVMP_UOP_PLAY` only while its guide lists a service, which is the caller's to check.
uint32_t AllowedOperations(int32_t state, const Circumstances& circumstances);

/// Whether the operation would change nothing.
bool IsStateReached(int32_t state, uint32_t operation, bool at_normal_speed);

/// Keeps the state and its mask, and announces their changes. Any thread may refresh the mask; it is worked out,
/// and the sinks are called, with no lock held.
class StateMachine {
 public:
  using MaskFunction = std::function<uint32_t(int32_t state)>;

  StateMachine(const CEventSinkList& sinks, MaskFunction mask_of) : sinks_(sinks), mask_of_(std::move(mask_of)) {}

  PlayerState State() const;
  uint32_t Mask() const;

  void SetState(PlayerState state) { Update(state); }
  void Refresh() { Update(std::nullopt); }

 private:
  void Update(std::optional<PlayerState> next);

  const CEventSinkList& sinks_;
  const MaskFunction mask_of_;

  mutable std::mutex mutex_;
  PlayerState state_ = kPlayerClosed;
  uint32_t mask_ = 0;
  // Updates are numbered, so that a slow one does not overwrite the mask of a later one.
  uint64_t last_begun_ = 0;
  uint64_t last_stored_ = 0;
};

}  // namespace zvmp
