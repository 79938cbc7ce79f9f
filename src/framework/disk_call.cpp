#include "framework/disk_call.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/across_forks.h"
#include "platform/path.h"
#include "platform/thread.h"

namespace zvmp::disk_call {
namespace {

constexpr platform::Thread::Patience kLetGo = {0ms, u"[CallDisk] The disk does not answer\n"};

/// One ask of the disk, from the call that began it until it returns.
struct Under {
  Under(std::vector<std::u16string> keys, const void* question, std::shared_ptr<void> exchange,
        std::function<void()> unheard)
      : keys(std::move(keys)), question(question), exchange(std::move(exchange)), unheard(std::move(unheard)) {}

  bool IsAbout(const std::vector<std::u16string>& others) const {
    return std::ranges::any_of(others, [this](const auto& key) { return std::ranges::binary_search(keys, key); });
  }
  /// Under the mutex of `CallsUnderWay`.
  bool IsGivenUp() const { return given_up || (given_up_by && given_up_by->Passed()); }

  const std::vector<std::u16string> keys;  // Sorted.
  const void* const question;
  const std::shared_ptr<void> exchange;
  const std::function<void()> unheard;
  platform::Event ended;
  // Under the mutex of `CallsUnderWay`.
  size_t waiting = 1;
  bool given_up = false;  // Its folders do not answer.
  // A call that gave up on it with only a part of its time spent leaves it the rest of that time to answer in; of
  // several such calls, the first whose time runs out marks its folders, so that calls that come one after another
  // do not put that off for good.
  std::optional<platform::Deadline> given_up_by;
  bool over = false;
};

/// The asks that are under way. Process-wide, since the players of a process share their disks.
struct CallsUnderWay {
  auto ForkLocks() { return std::tie(mutex); }
  /// The child of a fork has none of the threads that would end its parent's asks.
  void AfterForkInChild() { asks.clear(); }

  std::mutex mutex;
  std::vector<std::shared_ptr<Under>> asks;
};

// One name for a folder, with or without its last separator.
std::u16string KeyOf(const std::u16string& folder) {
  std::u16string key = WithSeparator(folder);
  std::ranges::replace(key, u'/', u'\\');
  return key;
}

struct Entry {
  std::shared_ptr<Under> ask;
  bool is_new = false;
};

/// The ask that the call is to wait for: a new one, the one under way of its question about the same folders, or
/// none when the wait for one that was given up on, about one of the folders, ran out or was cut first.
Entry Enter(platform::Event* cut, std::vector<std::u16string> keys, const void* question,
            const std::shared_ptr<void>& exchange, std::function<void()> unheard,
            const platform::Deadline& deadline, EarlierCall mode) {
  auto& calls = platform::ProcessWideAcrossForks<CallsUnderWay>();
  while (true) {
    std::shared_ptr<Under> stuck;
    {
      const std::lock_guard lock(calls.mutex);
      for (const auto& ask : calls.asks) {
        if (ask->IsGivenUp() && ask->IsAbout(keys)) stuck = ask;
      }
      if (stuck && mode == EarlierCall::kGiveUp) return {};
      if (question != nullptr) {
        for (const auto& ask : calls.asks) {
          if (ask->question != question || ask->keys != keys) continue;
          ++ask->waiting;
          return {ask, false};
        }
      }
      if (!stuck) {
        auto ask = std::make_shared<Under>(std::move(keys), question, exchange, std::move(unheard));
        calls.asks.push_back(ask);
        return {std::move(ask), true};
      }
    }
    if (platform::WaitForAny({&stuck->ended, cut}, deadline.Left()) != 0u) return {};
  }
}

void Leave(const std::shared_ptr<Under>& ask) {
  auto& calls = platform::ProcessWideAcrossForks<CallsUnderWay>();
  bool heard = false;
  {
    const std::lock_guard lock(calls.mutex);
    std::erase(calls.asks, ask);
    ask->over = true;
    heard = ask->waiting > 0;
  }
  ask->ended.Set();
  if (!heard && ask->unheard) ask->unheard();
}

/// False when the call gives up on the ask, which then counts as one whose folders do not answer: at once when the
/// call's whole time has run out or a Close cut it, and otherwise once that time has, so that a look which takes
/// only a part of it marks no folder that is merely slow. An answer that came just as the wait ended counts.
bool Await(platform::Event* cut, Under& ask, const platform::Deadline& deadline, const platform::Deadline& whole) {
  platform::WaitForAny({&ask.ended, cut}, deadline.Left());
  const std::lock_guard lock(platform::ProcessWideAcrossForks<CallsUnderWay>().mutex);
  if (ask.over) return true;
  --ask.waiting;
  if (whole.Passed() || (cut && cut->IsSet())) {
    ask.given_up = true;
  } else if (!ask.given_up_by || whole.Left() < ask.given_up_by->Left()) {
    ask.given_up_by = whole;
  }
  return false;
}

}  // namespace

bool Ask(platform::Event* cut, const DiskFolders& about, EarlierCall earlier, const void* question,
         std::shared_ptr<void>& exchange, std::function<void()> call, std::function<void()> unheard) {
  const platform::Deadline deadline(platform::CallDeadline::Within(kDiskPatience));
  const platform::Deadline whole(platform::CallDeadline::Whole(kDiskPatience));
  if ((cut && cut->IsSet()) || deadline.Passed()) return false;
  std::vector<std::u16string> keys;
  for (const auto& folder : about) {
    if (!folder.empty()) keys.push_back(KeyOf(folder));
  }
  std::ranges::sort(keys);
  keys.erase(std::ranges::unique(keys).begin(), keys.end());
  const auto [ask, is_new] = Enter(cut, std::move(keys), question, exchange, std::move(unheard), deadline, earlier);
  if (!ask) return false;
  if (!is_new) {
    exchange = ask->exchange;
    return Await(cut, *ask, deadline, whole);
  }

  platform::Thread asker;
  const auto body = [ask, call = std::move(call)](platform::StopToken&) {
    // Also when the call throws, which ends the thread.
    const struct Leaving {
      ~Leaving() { Leave(ask); }
      const std::shared_ptr<Under>& ask;
    } leaving{ask};
    call();
  };
  if (!asker.Start("zv-disk", body)) {
    Leave(ask);
    return false;
  }
  if (Await(cut, *ask, deadline, whole)) {
    asker.Join();
    return true;
  }
  asker.StopWithin(kLetGo);
  return false;
}

}  // namespace zvmp::disk_call
