#pragma once

#include <mutex>
#include <optional>

#include "media_time.h"
#include "platform/sync.h"
#include "zvmp/modules/engine.h"

namespace zvmp::av {

inline constexpr uint32_t kNormalRate = 1000;

/// The transport controls and the clock: the player's threads work them, and the playback thread waits on them.
class Transport {
 public:
  /// How the playback thread is to go through the media.
  enum class Gait { kEveryFrame, kKeysForward, kKeysBackward };

  struct Order {
    Gait gait = Gait::kEveryFrame;
    uint32_t rate = kNormalRate;
    std::optional<MediaTime> seek;
  };

  enum class Cue {
    kNow,
    kDrop,         ///< Pass over this frame.
    kInterrupted,  ///< There is a new order, or none any more.
  };

  /// `haste` multiplies every rate.
  explicit Transport(double haste) : haste_(haste) {}

  EngineState State() const;
  int32_t Direction() const;
  MediaTime Position() const;

  void SetState(EngineState state, int32_t direction = 1);
  void SetRate(uint32_t rate);
  void Seek(MediaTime time);
  /// Lets one picture through while stopped or paused.
  void Step();
  /// Ends the playback thread's waits, now and until `Reset`.
  void Abort();
  /// Back to the start, with no order waiting.
  void Reset(EngineState state);

  // For the playback thread.

  /// Nothing after `Abort`.
  std::optional<Order> TakeOrder();
  /// Waits until a picture is due.
  Cue AwaitPicture(MediaTime time) { return Await(time, true); }
  /// Waits until the media has played up to `time`. A step drops what is not a picture.
  Cue AwaitTime(MediaTime time) { return Await(time, false); }
  /// Lets the clock start again with the next frame.
  void Restart();
  /// At the end of the media: waits for a step, which is `kNow`, or a new order.
  Cue AwaitStep();
  /// Forgets the steps that media without pictures cannot take.
  void DropSteps();

 private:
  struct Anchor {
    Milliseconds real;
    MediaTime media;
  };

  Cue Await(MediaTime time, bool picture);
  Milliseconds TimeUntil(MediaTime time);
  bool Running() const { return state_ >= EngineState::kPlaying; }
  bool Interrupted() const { return aborted_ || seek_; }
  uint32_t Rate() const { return state_ == EngineState::kPlaying ? kNormalRate : rate_; }
  Gait CurrentGait() const;
  void Changed();

  const double haste_;
  mutable std::mutex mutex_;
  platform::Condition changed_;
  uint64_t changes_ = 0;
  EngineState state_ = EngineState::kClosed;
  int32_t direction_ = 1;
  uint32_t rate_ = kNormalRate;
  MediaTime position_{};
  std::optional<MediaTime> seek_;
  std::optional<Anchor> anchor_;
  uint32_t steps_ = 0;
  bool aborted_ = false;
};

}  // namespace zvmp::av
