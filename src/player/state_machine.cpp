/*
 * Derives the mask of allowed user operations from a table with a row per state, and keeps the
 * current state and mask behind one mutex. An update stores the state, works out the mask
 * unlocked, then stores that under a number which turns away late results. Events go out after the
 * lock is released, so a sink may read the state or start another update.
 */
#include "player/state_machine.h"

#include <utility>

#include "framework/containers.h"
#include "zvmp/source_type.h"

namespace zvmp {
namespace {

constexpr uint32_t kMenus = ZVMP_UOP_TITLEMENU | ZVMP_UOP_AUDIOMENU;
constexpr uint32_t kScans = ZVMP_UOP_FORWARDSCAN | ZVMP_UOP_BACKWARDSCAN;
constexpr uint32_t kWhileShifted = kMenus | ZVMP_UOP_TIMESHIFT_STOP | ZVMP_UOP_SEEK;

struct StateRule {
  int32_t state;
  // The operation that this state already fulfils. IsStateReached tests it for equality, so it
  // must be a single flag.
  uint32_t in_effect;
  uint32_t always;
  uint32_t for_local_media = 0;
};

constexpr StateRule kStateRules[] = {
    {kPlayerOpen, ZVMP_UOP_STOP, ZVMP_UOP_PLAY | ZVMP_UOP_TITLEMENU, ZVMP_UOP_PAUSE | ZVMP_UOP_THUMBNAIL},
    {kPlayerStopped, ZVMP_UOP_STOP, ZVMP_UOP_PLAY | ZVMP_UOP_TITLEMENU, ZVMP_UOP_PAUSE | ZVMP_UOP_THUMBNAIL},
    {kPlayerPaused, ZVMP_UOP_PAUSE, kMenus | ZVMP_UOP_PLAY | ZVMP_UOP_STOP | ZVMP_UOP_RESUME | ZVMP_UOP_SEEK,
     ZVMP_UOP_STEPFRAME | kScans},
    {kPlayerPlaying, ZVMP_UOP_PLAY, kMenus | ZVMP_UOP_STOP, kScans},
    {kPlayerRecording, ZVMP_UOP_RECORD, ZVMP_UOP_AUDIOMENU | ZVMP_UOP_RECORD_STOP},
    {kPlayerTimeShift, ZVMP_UOP_TIMESHIFT, kWhileShifted | ZVMP_UOP_PAUSE},
    {kPlayerTimeShiftPaused, ZVMP_UOP_PAUSE, kWhileShifted | ZVMP_UOP_RESUME},
};

}  // namespace

uint32_t AllowedOperations(int32_t state, const Circumstances& circumstances) {
  const StateRule* rule = FindRow(kStateRules, &StateRule::state, state);
  // A state without a row, such as kPlayerClosed, allows nothing.
  if (rule == nullptr) return 0;
  const uint32_t type = circumstances.source_type;

  uint32_t mask = rule->always;
  // Needs both the network kind and the stored flag; either alone adds nothing.
  if (SourceKindOf(type) == SOURCE_TYPE_NETWORK && (type & SOURCE_DELIVERY_STORED)) mask |= rule->for_local_media;
  if (state == kPlayerPlaying) {
    if (type & SOURCE_DELIVERY_LIVE) mask |= ZVMP_UOP_TIMESHIFT | ZVMP_UOP_RECORD;
    if (type & (SOURCE_DELIVERY_STORED | SOURCE_DELIVERY_NETWORK)) mask |= ZVMP_UOP_SEEK | ZVMP_UOP_PAUSE;
    // At another speed, Play has an effect while playing: it brings back normal speed.
    if (!circumstances.at_normal_speed) mask |= ZVMP_UOP_PLAY;
  }
  if (circumstances.can_take_snapshot) mask |= ZVMP_UOP_SNAPSHOT;
  // Comes last, so that it also takes away a thumbnail that the table row granted.
  if (!circumstances.has_video) mask &= ~(ZVMP_UOP_THUMBNAIL | ZVMP_UOP_SNAPSHOT);
  return mask;
}

bool IsStateReached(int32_t state, uint32_t operation, bool at_normal_speed) {
  const StateRule* rule = FindRow(kStateRules, &StateRule::state, state);
  return rule != nullptr && rule->in_effect == operation && (operation != ZVMP_UOP_PLAY || at_normal_speed);
}

PlayerState StateMachine::State() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

uint32_t StateMachine::Mask() const {
  const std::lock_guard lock(mutex_);
  return mask_;
}

void StateMachine::Update(std::optional<PlayerState> next) {
  std::unique_lock lock(mutex_);
  const PlayerState state = next.value_or(state_);
  const bool state_changed = std::exchange(state_, state) != state;
  // Taken under the same lock as the state, so a higher number goes with a later state.
  const uint64_t number = ++last_begun_;
  lock.unlock();

  const uint32_t mask = mask_of_(state);

  lock.lock();
  bool mask_changed = false;
  // If update 5 is still working while update 6 stores its mask, 5 > 6 fails and the older mask is
  // dropped.
  if (number > last_stored_) {
    last_stored_ = number;
    mask_changed = std::exchange(mask_, mask) != mask;
  }
  lock.unlock();

  if (state_changed) sinks_.Fire(ZVMP_EV_PLAYER_StateChanged, static_cast<uintptr_t>(state));
  // A sink or another thread may change the mask meanwhile. Whatever a sink hears last must be the truth.
  while (mask_changed) {
    const uint32_t announced = Mask();
    sinks_.Fire(ZVMP_EV_PLAYER_UopMaskChanged, announced);
    mask_changed = Mask() != announced;
  }
}

}  // namespace zvmp
