// The last picture of a medium that ends, for a snapshot asked for after it.
#pragma once

#include <mutex>

#include "player/snapshot/picture.h"

namespace zvmp {

/// Any thread may call. Its room is used again from picture to picture.
class KeptPicture {
 public:
  /// A frame that cannot be copied leaves none.
  void Keep(const EngineVideoFrame& frame) {
    const std::lock_guard lock(mutex_);
    whole_ = false;
    whole_ = CopyPictureInto(frame, picture_);
  }
  void Forget() {
    const std::lock_guard lock(mutex_);
    whole_ = false;
  }
  bool Has() const {
    const std::lock_guard lock(mutex_);
    return whole_;
  }
  std::optional<Picture> Copy() const {
    const std::lock_guard lock(mutex_);
    return whole_ ? std::optional(picture_) : std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  Picture picture_;
  bool whole_ = false;
};

}  // namespace zvmp
