#include "platform/file_claim.h"

#include <filesystem>
#include <set>

#include "platform/process_wide.h"
#include "platform/sync.h"

namespace zvmp::platform {
namespace {

struct HeldFiles {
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
  HeldFiles& held = ProcessWide<HeldFiles>();
  std::unique_lock lock(held.mutex);
  if (!held.released.Wait(lock, patience, [&] { return !held.paths.contains(key); })) return;
  held.paths.insert(key);
  path_ = std::move(key);
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void FileClaim::Release() {
  if (path_.empty()) return;
  HeldFiles& held = ProcessWide<HeldFiles>();
  {
    const std::lock_guard lock(held.mutex);
    held.paths.erase(std::exchange(path_, {}));
  }
  held.released.NotifyAll();
}

}  // namespace zvmp::platform
