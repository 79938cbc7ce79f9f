#include "support/event_log.h"

#include <algorithm>
#include <ostream>
#include <thread>

namespace zvmp::test {

bool Eventually(const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const LoggedEvent& event) {
  return out << std::hex << std::showbase << event.code << '(' << event.p1 << ", " << event.p2 << ')' << std::dec;
}

HRESULT EventLog::OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) {
  const LoggedEvent event = {code, p1, p2};
  std::unique_lock lock(mutex_);
  const Handler handler = handler_;
  lock.unlock();
  if (handler) handler(event);
  lock.lock();
  if (std::ranges::find(unkept_, code) == unkept_.end()) entries_.push_back({event});
  last_cookie_ = cookie;
  arrived_.notify_all();
  return S_OK;
}

void EventLog::SetHandler(Handler handler) {
  const std::lock_guard lock(mutex_);
  handler_.swap(handler);
}

void EventLog::KeepNone(uint32_t code) {
  const std::lock_guard lock(mutex_);
  unkept_.push_back(code);
}

std::optional<LoggedEvent> EventLog::Await(uint32_t code) { return AwaitMatch(code, std::nullopt); }

std::optional<LoggedEvent> EventLog::Await(uint32_t code, uintptr_t p1) { return AwaitMatch(code, p1); }

std::optional<LoggedEvent> EventLog::AwaitMatch(uint32_t code, std::optional<uintptr_t> p1) {
  std::optional<LoggedEvent> found;
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, kPatience, [&] {
    for (auto& [event, awaited] : entries_) {
      if (awaited || event.code != code || event.p1 != p1.value_or(event.p1)) continue;
      awaited = true;
      found = event;
      return true;
    }
    return false;
  });
  return found;
}

std::vector<LoggedEvent> EventLog::Events() const {
  const std::lock_guard lock(mutex_);
  std::vector<LoggedEvent> events;
  events.reserve(entries_.size());
  for (const Entry& entry : entries_) events.push_back(entry.event);
  return events;
}

std::vector<uint32_t> EventLog::Codes(uint32_t first, uint32_t last) const {
  std::vector<uint32_t> codes;
  for (const LoggedEvent& event : Events()) {
    if (event.code >= first && event.code <= last) codes.push_back(event.code);
  }
  return codes;
}

uintptr_t EventLog::LastCookie() const {
  const std::lock_guard lock(mutex_);
  return last_cookie_;
}

void EventLog::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace zvmp::test
