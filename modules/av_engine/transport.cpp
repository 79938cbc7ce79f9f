#include "transport.h"

#include <utility>

namespace zvmp::av {
namespace {

// Frames that are later than this were not sent, or not decoded, in time: the clock waits for them.
constexpr Milliseconds kMostLate = 1s;

}  // namespace

EngineState Transport::State() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

int32_t Transport::Direction() const {
  const std::lock_guard lock(mutex_);
  return direction_;
}

MediaTime Transport::Position() const {
  const std::lock_guard lock(mutex_);
  return position_;
}

void Transport::SetState(EngineState state, int32_t direction) {
  const std::lock_guard lock(mutex_);
  if (state == state_ && direction == direction_) return;
  const Gait old_gait = CurrentGait();
  state_ = state;
  direction_ = direction;
  // The demuxer is ahead of the picture on show, and a scan leaves the decoder without the frames between keys.
  if (CurrentGait() != old_gait && !seek_) seek_ = position_;
  if (Running()) steps_ = 0;
  anchor_.reset();
  Changed();
}

void Transport::SetRate(uint32_t rate) {
  const std::lock_guard lock(mutex_);
  rate_ = std::max(rate, 1u);
  if (state_ != EngineState::kPlaying) anchor_.reset();
  Changed();
}

void Transport::Seek(MediaTime time) {
  const std::lock_guard lock(mutex_);
  seek_ = position_ = time;
  anchor_.reset();
  Changed();
}

void Transport::Step() {
  const std::lock_guard lock(mutex_);
  ++steps_;
  Changed();
}

void Transport::Abort() {
  const std::lock_guard lock(mutex_);
  aborted_ = true;
  Changed();
}

void Transport::Reset(EngineState state) {
  const std::lock_guard lock(mutex_);
  state_ = state;
  direction_ = 1;
  position_ = {};
  seek_.reset();
  anchor_.reset();
  steps_ = 0;
  aborted_ = false;
}

std::optional<Transport::Order> Transport::TakeOrder() {
  const std::lock_guard lock(mutex_);
  if (aborted_) return std::nullopt;
  return Order{.gait = CurrentGait(), .rate = Rate(), .seek = std::exchange(seek_, std::nullopt)};
}

void Transport::Restart() {
  const std::lock_guard lock(mutex_);
  anchor_.reset();
}

Transport::Cue Transport::AwaitStep() {
  std::unique_lock lock(mutex_);
  changed_.Wait(lock, kForever, [this] { return Interrupted() || steps_ > 0; });
  if (Interrupted()) return Cue::kInterrupted;
  --steps_;
  return Cue::kNow;
}

void Transport::DropSteps() {
  const std::lock_guard lock(mutex_);
  steps_ = 0;
}

Transport::Cue Transport::Await(MediaTime time, bool picture) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (Interrupted()) return Cue::kInterrupted;
    if (steps_ > 0) {
      if (!picture) return Cue::kDrop;
      --steps_;
      break;
    }
    const Milliseconds left = Running() ? TimeUntil(time) : kForever;
    if (left <= 0ms) break;
    changed_.Wait(lock, left, [this, seen = changes_] { return changes_ != seen; });
  }
  position_ = direction_ < 0 ? time : std::max(position_, time);
  return Cue::kNow;
}

Milliseconds Transport::TimeUntil(MediaTime time) {
  const Milliseconds now = platform::Now();
  if (!anchor_) {
    // What lies behind the position is due already, and is no place to start the clock from.
    if (direction_ > 0 && time < position_) return 0ms;
    anchor_ = Anchor{now, time};
  }
  const double speed = haste_ * direction_ * Rate() / kNormalRate;
  const Milliseconds due =
      anchor_->real + std::chrono::duration_cast<Milliseconds>((time - anchor_->media) / speed);
  if (due < now - kMostLate && (direction_ < 0 || time >= position_)) anchor_ = Anchor{now, time};
  return due - now;
}

Transport::Gait Transport::CurrentGait() const {
  if (state_ != EngineState::kFastScan) return Gait::kEveryFrame;
  return direction_ < 0 ? Gait::kKeysBackward : Gait::kKeysForward;
}

void Transport::Changed() {
  ++changes_;
  changed_.NotifyAll();
}

}  // namespace zvmp::av
