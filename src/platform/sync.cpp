#include "platform/sync.h"

#include <utility>

namespace zvmp::platform {

/// One call of `WaitForAny`, listed with each of its events for as long as it lasts.
class Event::Waiter {
 public:
  explicit Waiter(std::initializer_list<Event*> events) : events_(events) {
    ForEachList([this](std::vector<Waiter*>& waiters) { waiters.push_back(this); });
  }
  ~Waiter() {
    ForEachList([this](std::vector<Waiter*>& waiters) { std::erase(waiters, this); });
  }

  void Wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    condition_.NotifyAll();
  }

  bool Sleep(Milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return condition_.Wait(lock, timeout, [this] { return std::exchange(woken_, false); });
  }

 private:
  template <typename Change>
  void ForEachList(Change change) {
    for (Event* event : events_) {
      if (event == nullptr) continue;
      const std::lock_guard lock(event->mutex_);
      change(event->waiters_);
    }
  }

  std::initializer_list<Event*> events_;
  std::mutex mutex_;
  Condition condition_;
  bool woken_ = false;
};

void Event::Set() {
  const std::lock_guard lock(mutex_);
  set_ = true;
  for (Waiter* waiter : waiters_) waiter->Wake();
}

void Event::Reset() {
  const std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  const std::lock_guard lock(mutex_);
  return set_;
}

bool Event::Wait(Milliseconds timeout) { return WaitForAny({this}, timeout).has_value(); }

bool Event::Consume() {
  const std::lock_guard lock(mutex_);
  return kind_ == kAutoReset ? std::exchange(set_, false) : set_;
}

std::optional<size_t> WaitForAny(std::initializer_list<Event*> events, Milliseconds timeout) {
  const Deadline deadline(timeout);
  Event::Waiter waiter(events);
  do {
    size_t index = 0;
    for (Event* event : events) {
      if (event != nullptr && event->Consume()) return index;
      ++index;
    }
  } while (waiter.Sleep(deadline.Left()));
  return std::nullopt;
}

bool Semaphore::Acquire(Milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!released_.Wait(lock, timeout, [this] { return count_ > 0; })) return false;
  --count_;
  return true;
}

bool Semaphore::Release() {
  const std::lock_guard lock(mutex_);
  if (count_ == maximum_) return false;
  ++count_;
  released_.NotifyAll();
  return true;
}

}  // namespace zvmp::platform
