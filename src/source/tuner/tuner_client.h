// The side of a session that a tuner sees: what it wants, and where to deliver it.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "framework/lock.h"
#include "source/tuner/calls.h"
#include "source/tuner/pid_splitter.h"
#include "source/tuner/tuner_manager.h"

namespace zvmp::source {

struct TunerClient {
  bool WantsBlock(uint64_t number) const {
    return data_on && mode != TunerAccessMode::kNone && number > last_stale_block;
  }

  std::atomic<TunerAccessMode> mode = TunerAccessMode::kNone;
  Outlet<TunerEventCallback> events;
  Outlet<TunerDataCallback> data;
  Shared<PidSet> pids;
  std::atomic<bool> data_on = false;
  /// Blocks up to this one were read before the data was last switched off, and so perhaps before a tune.
  std::atomic<uint64_t> last_stale_block = 0;
};

/// The clients of one tuner.
class ClientList {
 public:
  using Snapshot = std::shared_ptr<const std::vector<std::shared_ptr<TunerClient>>>;

  void Add(std::shared_ptr<TunerClient> client);
  void Remove(const TunerClient& client);
  /// Allocates nothing, and does not change when the list does.
  Snapshot All() const;

  /// Gives control to one client at a time.
  TunerResult Arbitrate(TunerClient& client, TunerAccessMode mode);

  /// Calls the clients that only share the tuner.
  void NotifySharers(TunerEvent event, uint32_t word = 0, const void* pointer = nullptr) const;
  void NotifyAll(TunerEvent event, uint32_t word, const void* pointer) const;

 private:
  using Clients = std::vector<std::shared_ptr<TunerClient>>;

  mutable std::mutex mutex_;
  Snapshot clients_ = std::make_shared<Clients>();  // Replaced, never changed.
};

}  // namespace zvmp::source
