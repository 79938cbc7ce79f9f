// A disk that fills up, or stops answering.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/sync.h"
#include "support/event_log.h"

namespace zvmp::test {

/// While it lives, the files whose names end in `suffix` take only `Allow`ed bytes.
class FailingDisk {
 public:
  explicit FailingDisk(std::string suffix, size_t room = 0) {
    faults_->suffix = std::move(suffix);
    Allow(room);
    platform::SetDiskFaults(faults_);
  }
  ~FailingDisk() { platform::SetDiskFaults(nullptr); }

  void Allow(size_t bytes) { faults_->room = bytes; }
  void ReportFreeSpace(uint64_t bytes) { faults_->free_space = bytes; }

 private:
  struct Faults final : platform::DiskFaults {
    size_t WritableBytes(const std::string& path, size_t size) override {
      if (!path.ends_with(suffix)) return size;
      const size_t taken = std::min<size_t>(size, room);
      room -= taken;
      return taken;
    }
    std::optional<uint64_t> FreeSpace() override { return free_space; }

    std::string suffix;
    std::atomic<size_t> room = 0;
    std::atomic<uint64_t> free_space = UINT64_MAX;
  };

  const std::shared_ptr<Faults> faults_ = std::make_shared<Faults>();
};

/// While it lives, the disk's calls that `Faults` matches wait, as in a file system that has stopped answering,
/// where no stop reaches the caller, until it is released.
template <typename Faults>
class HeldDisk {
 public:
  ~HeldDisk() {
    Release();
    platform::SetDiskFaults(nullptr);
  }

  /// Whether `calls` calls are waiting. In real time, which a stopped clock does not hold up.
  bool AwaitHeld(int calls = 1) {
    return Eventually([&] { return faults_->holding >= calls; });
  }
  void Release() { faults_->released.Set(); }

 protected:
  explicit HeldDisk(std::vector<std::string> matches) {
    faults_->matches = std::move(matches);
    platform::SetDiskFaults(faults_);
  }
  Faults& faults() { return *faults_; }

 private:
  const std::shared_ptr<Faults> faults_ = std::make_shared<Faults>();
};

/// What a held call shares with the test.
struct HeldCalls : platform::DiskFaults {
  void Hold() {
    ++holding;
    released.Wait();
  }
  bool Matches(const std::function<bool(const std::string&)>& matches) const {
    return std::ranges::any_of(this->matches, matches);
  }

  std::vector<std::string> matches;
  std::atomic<int> holding = 0;
  platform::Event released;
};

struct HeldWrites final : HeldCalls {
  size_t WritableBytes(const std::string& path, size_t size) override {
    if (!Matches([&](const std::string& suffix) { return path.ends_with(suffix); })) return size;
    if (taken >= after) Hold();
    taken += size;
    return size;
  }

  std::atomic<size_t> after = 0;
  std::atomic<size_t> taken = 0;
};

struct HeldPaths final : HeldCalls {
  void Reach(const std::string& path) override {
    if (Matches([&](const std::string& part) { return path.find(part) != path.npos; })) Hold();
  }
};

/// Writes to a file whose name ends in one of the suffixes wait, once such files have taken `after` bytes.
class StuckDisk : public HeldDisk<HeldWrites> {
 public:
  explicit StuckDisk(std::string suffix, size_t after = 0) : StuckDisk(std::vector{std::move(suffix)}, after) {}
  explicit StuckDisk(std::vector<std::string> suffixes, size_t after = 0) : HeldDisk(std::move(suffixes)) {
    faults().after = after;
  }
};

/// Asking the file system about a path that contains `part`, making it, opening it or closing it waits.
class StalledPaths : public HeldDisk<HeldPaths> {
 public:
  explicit StalledPaths(std::string part) : HeldDisk({std::move(part)}) {}
};

/// While it lives, asking the file system about a path that contains `part`, making it, opening it or closing it
/// takes `delay` each time, as on a share that answers slowly. The delay is the disk's, in real time.
class SlowPaths {
 public:
  SlowPaths(std::string part, Milliseconds delay) {
    faults_->part = std::move(part);
    faults_->delay = delay;
    platform::SetDiskFaults(faults_);
  }
  ~SlowPaths() { platform::SetDiskFaults(nullptr); }

 private:
  struct Faults final : platform::DiskFaults {
    void Reach(const std::string& path) override {
      if (path.find(part) != path.npos) std::this_thread::sleep_for(delay);
    }

    std::string part;
    Milliseconds delay{};
  };

  const std::shared_ptr<Faults> faults_ = std::make_shared<Faults>();
};

}  // namespace zvmp::test
