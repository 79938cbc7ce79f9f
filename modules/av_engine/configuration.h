#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "media_time.h"
#include "platform/bytes.h"
#include "zvmp/modules/engine.h"

namespace zvmp::av {

/// What the player has set and what the engine has found, for any thread to read.
class Configuration {
 public:
  Configuration();

  /// Every id is kept, also those that mean nothing to an engine that neither draws nor sounds.
  ModuleResult Set(EngineConfig id, const void* data, uint32_t size);
  /// An id that was never set reads as zeros.
  ModuleResult Get(EngineConfig id, void* out, uint32_t size) const;
  uint32_t Word(EngineConfig id) const;

  /// Whether the player has chosen other streams since the last call.
  bool TakeSelectionChange() { return selection_changed_.exchange(false); }

  void SetMedia(MediaTime duration, std::vector<EngineStream> streams);
  MediaTime Duration() const;

 private:
  mutable std::mutex mutex_;
  std::map<EngineConfig, Bytes> values_;
  std::map<uint32_t, int32_t> picture_adjustments_;
  MediaTime duration_{};
  std::vector<EngineStream> streams_;
  std::atomic<bool> selection_changed_ = false;
};

}  // namespace zvmp::av
