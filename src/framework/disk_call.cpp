#include "framework/disk_call.h"

#include <algorithm>
#include <map>

#include "platform/across_forks.h"
#include "platform/path.h"
#include "platform/thread.h"

namespace zvmp {
namespace {

constexpr platform::Thread::Patience kLetGo = {0ms, u"[CallDisk] The disk does not answer\n"};

/// The folders that a call to the disk is under way about, each with the event that its end sets. Process-wide,
/// since the players of a process share their disks.
struct CallsUnderWay {
  auto ForkLocks() { return std::tie(mutex); }
  /// The child of a fork has none of the threads that would end its parent's calls.
  void AfterForkInChild() { ends.clear(); }

  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<platform::Event>> ends;
};

// One name for a folder, with or without its last separator.
std::u16string KeyOf(const std::u16string& folder) {
  std::u16string key = WithSeparator(folder);
  std::ranges::replace(key, u'/', u'\\');
  return key;
}

/// Waits for the calls under way about the folders of `keys` until none is left, and then enters `ended` for all of
/// them. False when the wait ran out or was cut first.
bool Enter(platform::Event* cut, const std::vector<std::u16string>& keys,
           const std::shared_ptr<platform::Event>& ended, const platform::Deadline& deadline, EarlierCall mode) {
  auto& calls = platform::ProcessWideAcrossForks<CallsUnderWay>();
  while (true) {
    std::shared_ptr<platform::Event> earlier;
    {
      const std::lock_guard lock(calls.mutex);
      for (const auto& key : keys) {
        if (const auto found = calls.ends.find(key); found != calls.ends.end()) earlier = found->second;
      }
      if (!earlier) {
        for (const auto& key : keys) calls.ends.emplace(key, ended);
        return true;
      }
    }
    if (mode == EarlierCall::kGiveUp) return false;
    if (platform::WaitForAny({earlier.get(), cut}, deadline.Left()) != 0u) return false;
  }
}

void Leave(const std::vector<std::u16string>& keys, const std::shared_ptr<platform::Event>& ended) {
  auto& calls = platform::ProcessWideAcrossForks<CallsUnderWay>();
  {
    const std::lock_guard lock(calls.mutex);
    for (const auto& key : keys) {
      if (const auto found = calls.ends.find(key); found != calls.ends.end() && found->second == ended)
        calls.ends.erase(found);
    }
  }
  ended->Set();
}

}  // namespace

bool CallDisk(platform::Event* cut, const DiskFolders& about, std::function<void()> call, EarlierCall earlier) {
  const platform::Deadline deadline(platform::CallDeadline::Within(kDiskPatience));
  if ((cut && cut->IsSet()) || deadline.Passed()) return false;
  std::vector<std::u16string> keys;
  for (const auto& folder : about) {
    if (!folder.empty()) keys.push_back(KeyOf(folder));
  }
  std::ranges::sort(keys);
  keys.erase(std::ranges::unique(keys).begin(), keys.end());
  const auto answered = std::make_shared<platform::Event>();
  if (!Enter(cut, keys, answered, deadline, earlier)) return false;

  platform::Thread asker;
  const auto body = [answered, keys, call = std::move(call)](platform::StopToken&) {
    // Also when the call throws, which ends the thread.
    const struct Leaving {
      ~Leaving() { Leave(keys, answered); }
      const std::vector<std::u16string>& keys;
      const std::shared_ptr<platform::Event>& answered;
    } leaving{keys, answered};
    call();
  };
  if (!asker.Start("zv-disk", body)) {
    Leave(keys, answered);
    return false;
  }
  platform::WaitForAny({answered.get(), cut}, deadline.Left());
  if (answered->IsSet()) {
    asker.Join();
    return true;
  }
  asker.StopWithin(kLetGo);
  return false;
}

}  // namespace zvmp
