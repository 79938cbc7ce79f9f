#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/across_forks.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/long_hold.h"
#include "platform/replaceable.h"

namespace zvmp::platform {
namespace {

namespace fs = std::filesystem;

struct FolderStandIn {
  std::u16string folder;
};

std::u16string ExecutableFileName() {
  std::error_code error;
  return ToUtf16(fs::read_symlink("/proc/self/exe", error).native());
}

// The loader has a lock of its own, but the thread sanitizer cannot see it. A module may load another as it starts,
// and its start may take long: a fork does not wait for it.
struct LoaderLock {
  auto ForkLocks() { return std::tie(mutex); }
  void AfterForkInChild() { turn.AfterForkInChild(); }

  std::mutex mutex;
  LongHold turn;
};

// In the child of a fork whose parent was loading or unloading a module at the fork, the loader's records may be
// half changed: no module is loaded there, and none unloaded.
void Unload(void* handle) {
  auto& loader = ProcessWideAcrossForks<LoaderLock>();
  std::unique_lock lock(loader.mutex);
  const LongHold::Turn turn(loader.turn, lock);
  lock.unlock();
  if (turn) dlclose(handle);
}

}  // namespace

Module Module::Load(const NativePath& path) {
  Module module;
  if (!PathExists(path)) return module;
  const std::string file = path.Text().find('/') == std::string::npos ? "./" + path.Text() : path.Text();
  auto& loader = ProcessWideAcrossForks<LoaderLock>();
  std::unique_lock lock(loader.mutex);
  const LongHold::Turn turn(loader.turn, lock);
  lock.unlock();
  if (!turn) {
    DebugLog("[Module::Load] Not in the child of a fork whose parent was loading a module: %s\n", file);
  } else if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    module.handle_.reset(handle, Unload);
  } else {
    DebugLog("[Module::Load] %s\n", dlerror());
  }
  return module;
}

void Module::KeepLoaded(Module module) {
  struct Kept {
    auto ForkLocks() { return std::tie(mutex); }
    std::mutex mutex;
    std::vector<Module> modules;
  };
  auto& kept = ProcessWideAcrossForks<Kept>();
  {
    const std::lock_guard lock(kept.mutex);
    // The same file loaded again is kept once; its new load is given back below, outside the lock.
    if (std::ranges::none_of(kept.modules, [&](const Module& each) { return each.handle_ == module.handle_; })) {
      kept.modules.push_back(std::move(module));
      return;
    }
  }
}

void* Module::FindAddress(const char* name) const { return handle_ ? dlsym(handle_.get(), name) : nullptr; }

std::u16string LibraryFileName() {
  Dl_info info = {};
  link_map* image = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&LibraryFileName), &info, reinterpret_cast<void**>(&image),
              RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  if (image->l_name[0] == '\0') return ExecutableFileName();
  std::error_code error;
  return ToUtf16(fs::absolute(image->l_name, error).native());
}

std::u16string ExecutableFolder() {
  if (const auto stand_in = Replaceable<FolderStandIn>::Get()) return stand_in->folder;
  return std::u16string(FolderOf(ExecutableFileName()));
}

void SetExecutableFolder(std::u16string folder) {
  Replaceable<FolderStandIn>::Set(
      folder.empty() ? nullptr : std::make_shared<FolderStandIn>(FolderStandIn{std::move(folder)}));
}

}  // namespace zvmp::platform
