#include "platform/file_claim.h"

#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/across_forks.h"
#include "platform/sync.h"

namespace zvmp::platform {
namespace {

struct HeldFiles {
  auto ForkLocks() { return std::tie(mutex); }
  /// The child of a fork has none of its parent's writers.
  void AfterForkInChild() {
    paths.clear();
    released.ForgetWaitsAfterFork();
  }

  std::mutex mutex;
  Condition released;
  std::set<std::string> paths;
};

std::string KeyOf(const NativePath& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path.Text(), error);
  return (error ? std::filesystem::path(path.Text()) : absolute).lexically_normal().string();
}

}  // namespace

FileClaim::FileClaim(const NativePath& path, Milliseconds patience) {
  std::string key = KeyOf(path);
  HeldFiles& held = ProcessWideAcrossForks<HeldFiles>();
  std::unique_lock lock(held.mutex);
  if (!held.released.Wait(lock, patience, [&] { return !held.paths.contains(key); })) return;
  held.paths.insert(key);
  path_ = std::move(key);
  process_ = getpid();
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
    process_ = other.process_;
  }
  return *this;
}

void FileClaim::Release() {
  if (path_.empty()) return;
  // One that a child copied from its parent holds nothing in the child, where the name may have a claim of its own.
  if (process_ != getpid()) return path_.clear();
  HeldFiles& held = ProcessWideAcrossForks<HeldFiles>();
  {
    const std::lock_guard lock(held.mutex);
    held.paths.erase(std::exchange(path_, {}));
  }
  held.released.NotifyAll();
}

}  // namespace zvmp::platform
