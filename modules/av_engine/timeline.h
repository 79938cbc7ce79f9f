#pragma once

#include <array>
#include <optional>

#include "media_time.h"

namespace zvmp::av {

/// Joins time stamps that jump (at a splice, a loop, a wrap or a gap in reception) into one steady time. The
/// streams reach a jump one after the other, and are in step again once both have passed it.
class Timeline {
 public:
  enum Lane { kVideo, kAudio };

  /// The first stamp becomes `start`, unless `offset` brings it near to that.
  explicit Timeline(MediaTime start = {}, std::optional<MediaTime> offset = std::nullopt)
      : latest_(start), latest_offset_(offset) {}

  /// What to add to the stamps of a packet with this decoding time. `duration` is 0 when unknown.
  MediaTime OffsetFor(Lane lane, MediaTime stamp, MediaTime duration) {
    std::optional<Run>& run = runs_[lane];
    if (!run || !Within(stamp + run->offset - run->next, kMostOverlap)) {
      const MediaTime expected = run ? run->next : latest_;
      const bool joins_other = latest_offset_ && (!run || run->offset != *latest_offset_) &&
                               Within(stamp + *latest_offset_ - expected, kMostGap);
      if (!joins_other) latest_offset_ = expected - stamp;
      run = Run{.offset = *latest_offset_};
    } else if (duration == 0s) {
      duration = std::max<MediaTime>(stamp - run->stamp, 0s);
    }
    run->stamp = stamp;
    latest_ = run->next = stamp + run->offset + duration;
    return run->offset;
  }

  /// For a lane that gets another stream.
  void Forget(Lane lane) { runs_[lane].reset(); }

 private:
  static constexpr MediaTime kMostOverlap = 300ms;
  static constexpr MediaTime kMostGap = 3s;

  struct Run {
    MediaTime offset{};
    MediaTime stamp{};  // The last one.
    MediaTime next{};
  };

  static bool Within(MediaTime step, MediaTime most_back) { return step >= -most_back && step <= kMostGap; }

  std::array<std::optional<Run>, 2> runs_;
  MediaTime latest_;
  std::optional<MediaTime> latest_offset_;
};

}  // namespace zvmp::av
