// The place where a test puts its stand-in for a service of the system.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/across_forks.h"

namespace zvmp::platform {

template <typename Service>
class Replaceable {
 public:
  /// Null, at the cost of one load, while nothing stands in.
  static std::shared_ptr<Service> Get() {
    Slot& slot = ProcessWideAcrossForks<Slot>();
    if (!slot.filled.load(std::memory_order_relaxed)) return nullptr;
    const std::lock_guard lock(slot.mutex);
    return slot.service;
  }

  static void Set(std::shared_ptr<Service> service) {
    Slot& slot = ProcessWideAcrossForks<Slot>();
    const std::lock_guard lock(slot.mutex);
    slot.filled = service != nullptr;
    slot.service.swap(service);
  }

 private:
  struct Slot {
    auto ForkLocks() { return std::tie(mutex); }
    std::atomic<bool> filled = false;
    std::mutex mutex;
    std::shared_ptr<Service> service;
  };
};

}  // namespace zvmp::platform
