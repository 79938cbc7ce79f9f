// A disk that fills up, or stops answering.
#pragma once

#include <atomic>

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

/// While it is not released, a write to a file whose name ends in `suffix` waits, as in a file system that has
/// stopped answering, where no stop reaches the writer.
class StuckDisk {
 public:
  explicit StuckDisk(std::string suffix) {
    faults_->suffix = std::move(suffix);
    platform::SetDiskFaults(faults_);
  }
  ~StuckDisk() {
    Release();
    platform::SetDiskFaults(nullptr);
  }

  /// Whether a writer is waiting.
  bool AwaitStuck() { return faults_->stuck.Wait(kPatience); }
  void Release() { faults_->released.Set(); }

 private:
  struct Faults final : platform::DiskFaults {
    size_t WritableBytes(const std::string& path, size_t size) override {
      if (!path.ends_with(suffix)) return size;
      stuck.Set();
      released.Wait();
      return size;
    }
    std::optional<uint64_t> FreeSpace() override { return std::nullopt; }

    std::string suffix;
    platform::Event stuck;
    platform::Event released;
  };

  const std::shared_ptr<Faults> faults_ = std::make_shared<Faults>();
};

/// While it is not released, asking the file system about a path that contains `part`, making it or opening it
/// waits, as on a disk that has stopped answering.
class StalledPaths {
 public:
  explicit StalledPaths(std::string part) {
    faults_->part = std::move(part);
    platform::SetDiskFaults(faults_);
  }
  ~StalledPaths() {
    Release();
    platform::SetDiskFaults(nullptr);
  }

  /// Whether a call is waiting.
  bool AwaitHeld() { return faults_->held.Wait(kPatience); }
  void Release() { faults_->released.Set(); }

 private:
  struct Faults final : platform::DiskFaults {
    void Reach(const std::string& path) override {
      if (path.find(part) == path.npos) return;
      held.Set();
      released.Wait();
    }

    std::string part;
    platform::Event held;
    platform::Event released;
  };

  const std::shared_ptr<Faults> faults_ = std::make_shared<Faults>();
};

}  // namespace zvmp::test
