#include "platform/log.h"

#include <sys/stat.h>
#include <syslog.h>

#include <chrono>
#include <mutex>
#include <utility>

#include "platform/across_forks.h"
#include "platform/replaceable.h"

namespace zvmp {
namespace {

// Without a daemon behind the log's socket, the C library tries to connect again for every line: three system
// calls, which made logging the dearest part of decoding a service guide. Where the socket is missing no line can
// be delivered, so the socket is looked for at most once a second, and a daemon that starts is heard from then on.
constexpr std::chrono::seconds kLogSocketLookPeriod{1};

// Guards only what is in memory: a fork does not wait for a line that is being sent, which takes as long as the
// log's daemon does not read. The C library has a lock of its own around the sending, which no fork holds: a child
// whose parent's thread was sending at the fork would wait for it for ever, so such a child sends no line.
struct LogLock : std::mutex {
  auto ForkLocks() { return std::tie(static_cast<std::mutex&>(*this)); }
  void AfterForkInChild() {
    if (std::exchange(sending, 0) > 0) parent_was_sending = true;
  }

  bool socket_present = false;
  std::chrono::steady_clock::time_point next_look{};
  // Threads in the C library's logging.
  size_t sending = 0;
  bool parent_was_sending = false;
};

/// Looks for the socket outside the lock, which a fork may be waiting for.
bool LogSocketPresent(LogLock& log, std::unique_lock<std::mutex>& lock) {
  const auto now = std::chrono::steady_clock::now();
  if (now < log.next_look) return log.socket_present;
  log.next_look = now + kLogSocketLookPeriod;
  lock.unlock();
  struct stat status;
  const bool present = stat(_PATH_LOG, &status) == 0;
  lock.lock();
  log.socket_present = present;
  return present;
}

constexpr std::string_view kCutMark = "...";
// A message is one line: the log puts its own end to it, and many callers still write one.
constexpr std::string_view kLineEnds = "\r\n";

constexpr bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void DebugText(std::u16string_view text) { DebugText(ToUtf8(text)); }

std::string LoggedText(std::string_view utf8) {
  utf8 = utf8.substr(0, utf8.find_last_not_of(kLineEnds) + 1);
  if (utf8.size() <= kMostLoggedBytes) return std::string(utf8);
  size_t end = kMostLoggedBytes - kCutMark.size();
  while (end > 0 && IsContinuationByte(utf8[end])) --end;
  return std::string(utf8.substr(0, end)).append(kCutMark);
}

void DebugText(std::string_view utf8) {
  const std::string logged = LoggedText(utf8);
  if (logged.empty()) return;
  if (const auto listener = platform::Replaceable<LogListener>::Get()) listener->Heard(logged);
  LogLock& log = platform::ProcessWideAcrossForks<LogLock>();
  std::unique_lock<std::mutex> lock(log);
  if (log.parent_was_sending || !LogSocketPresent(log, lock)) return;
  ++log.sending;
  lock.unlock();
  syslog(LOG_DEBUG, "%s", logged.c_str());
  lock.lock();
  --log.sending;
}

void SetLogListener(std::shared_ptr<LogListener> listener) {
  platform::Replaceable<LogListener>::Set(std::move(listener));
}

}  // namespace zvmp
