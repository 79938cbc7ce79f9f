#include "platform/message_window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/across_forks.h"
#include "platform/log.h"
#include "platform/text.h"

namespace zvmp::platform {

/// One opening of a window. Its thread shares it, and so needs nothing of the window itself. A task may own objects
/// whose destructors post, so none is destroyed under the lock.
class MessageWindow::Queue {
 public:
  Queue(std::u16string name, MessageHandler on_broadcast)
      : name_(std::move(name)), on_broadcast_(std::move(on_broadcast)) {}

  const std::u16string& Name() const { return name_; }

  bool Post(Task& task) {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    changed_.Set();
    return true;
  }

  void PostBroadcast(const WindowMessage& message) {
    Task task = [this, message] { on_broadcast_(message); };
    if (on_broadcast_) Post(task);
  }

  void SetTimer(uint32_t id, Milliseconds interval, TimerKind kind, Task task) {
    Timer timer = {Deadline(interval), interval, kind, std::make_shared<Task>(std::move(task))};
    const std::lock_guard lock(mutex_);
    std::swap(timers_[id], timer);
    changed_.Set();
  }

  void KillTimer(uint32_t id) {
    Timers::node_type killed;
    const std::lock_guard lock(mutex_);
    killed = timers_.extract(id);
  }

  void Close() {
    std::deque<Task> tasks;
    Timers timers;
    const std::lock_guard lock(mutex_);
    closed_ = true;
    tasks.swap(tasks_);
    timers.swap(timers_);
  }

  void Run(StopToken& stop) {
    while (!stop.Requested()) {
      Milliseconds idle = kForever;
      if (const Task task = TakeNext(idle)) {
        RunTask(task);
      } else {
        stop.WaitFor(changed_, idle);
      }
    }
  }

 private:
  struct Timer {
    Deadline due{kForever};
    Milliseconds interval{};
    TimerKind kind = kOneShot;
    std::shared_ptr<Task> task;
  };
  using Timers = std::map<uint32_t, Timer>;

  static void RunTask(const Task& task) {
    try {
      task();
    } catch (const std::exception& error) {
      DebugLog("[MessageWindow] A task failed: %s\n", error.what());
    }
  }

  /// The next thing to do, or else nothing and how long it is until a timer is due.
  Task TakeNext(Milliseconds& idle) {
    const std::lock_guard lock(mutex_);
    if (!tasks_.empty()) {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      return task;
    }
    const auto next =
        std::ranges::min_element(timers_, {}, [](const auto& entry) { return entry.second.due.Left(); });
    if (next == timers_.end()) return nullptr;
    Timer& timer = next->second;
    idle = timer.due.Left();
    if (idle > 0ms) return nullptr;
    Task task = [shared = timer.task] { (*shared)(); };
    timer.due = Deadline(timer.interval);
    if (timer.kind == kOneShot) timers_.erase(next);
    return task;
  }

  const std::u16string name_;
  const MessageHandler on_broadcast_;
  std::mutex mutex_;
  Event changed_{Event::kAutoReset};
  std::deque<Task> tasks_;
  Timers timers_;
  bool closed_ = false;
};

namespace {

constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

class Bus {
 public:
  bool Join(const std::shared_ptr<MessageWindow::Queue>& queue) {
    const std::lock_guard lock(mutex_);
    const auto clashes = [&](const auto& other) { return other->Name() == queue->Name(); };
    if (!queue->Name().empty() && std::ranges::any_of(queues_, clashes)) return false;
    queues_.push_back(queue);
    return true;
  }

  void Leave(const std::shared_ptr<MessageWindow::Queue>& queue) {
    const std::lock_guard lock(mutex_);
    std::erase(queues_, queue);
  }

  void Broadcast(const WindowMessage& message) {
    const std::lock_guard lock(mutex_);
    for (const auto& queue : queues_) queue->PostBroadcast(message);
  }

  uint32_t Register(std::u16string_view name) {
    const std::lock_guard lock(mutex_);
    const auto known =
        std::ranges::find_if(names_, [name](const auto& other) { return EqualsNoCase(other, name); });
    const uint32_t id = kFirstRegisteredMessage + static_cast<uint32_t>(known - names_.begin());
    if (name.empty() || id > kLastRegisteredMessage) return 0;
    if (known == names_.end()) names_.emplace_back(name);
    return id;
  }

  auto ForkLocks() { return std::tie(mutex_); }
  /// The windows are the parent's, whose threads the child has not: nothing would deliver what is posted to them.
  /// The registered messages keep their numbers.
  void AfterForkInChild() { const auto parents = std::exchange(queues_, {}); }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<MessageWindow::Queue>> queues_;
  std::vector<std::u16string> names_;
};

}  // namespace

bool MessageWindow::Open(std::u16string name, MessageHandler on_broadcast) {
  const auto queue = std::make_shared<Queue>(std::move(name), std::move(on_broadcast));
  const std::lock_guard lock(mutex_);
  if (queue_ || !ProcessWideAcrossForks<Bus>().Join(queue)) return false;
  if (!thread_.Start("zv-window", [queue](StopToken& stop) { queue->Run(stop); })) {
    ProcessWideAcrossForks<Bus>().Leave(queue);
    return false;
  }
  queue_ = queue;
  return true;
}

void MessageWindow::Close() {
  std::unique_lock lock(mutex_);
  const std::shared_ptr<Queue> queue = std::exchange(queue_, nullptr);
  ProcessWideAcrossForks<Bus>().Leave(queue);
  thread_.RequestStop();
  lock.unlock();
  if (queue) queue->Close();
  thread_.JoinStopped();
}

bool MessageWindow::Post(Task task) {
  const auto queue = Present();
  return queue && queue->Post(task);
}

bool MessageWindow::SetTimer(uint32_t id, Milliseconds interval, TimerKind kind, Task task) {
  const auto queue = Present();
  if (queue) queue->SetTimer(id, interval, kind, std::move(task));
  return queue != nullptr;
}

bool MessageWindow::KillTimer(uint32_t id) {
  const auto queue = Present();
  if (queue) queue->KillTimer(id);
  return queue != nullptr;
}

std::shared_ptr<MessageWindow::Queue> MessageWindow::Present() const {
  const std::lock_guard lock(mutex_);
  return queue_;
}

uint32_t RegisterWindowMessage(std::u16string_view name) { return ProcessWideAcrossForks<Bus>().Register(name); }

void BroadcastWindowMessage(const WindowMessage& message) { ProcessWideAcrossForks<Bus>().Broadcast(message); }

}  // namespace zvmp::platform
