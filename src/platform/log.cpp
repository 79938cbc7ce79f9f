#include "platform/log.h"

#include <syslog.h>

#include <mutex>

#include "platform/process_wide.h"

namespace zvmp {
namespace {

// The C library has a lock of its own, but the thread sanitizer cannot see it.
struct LogLock : std::mutex {};

constexpr std::string_view kCutMark = "...";

constexpr bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void DebugText(std::u16string_view text) { DebugText(ToUtf8(text)); }

std::string LoggedText(std::string_view utf8) {
  if (utf8.size() <= kMostLoggedBytes) return std::string(utf8);
  size_t end = kMostLoggedBytes - kCutMark.size();
  while (end > 0 && IsContinuationByte(utf8[end])) --end;
  return std::string(utf8.substr(0, end)).append(kCutMark);
}

void DebugText(std::string_view utf8) {
  const std::string logged = LoggedText(utf8);
  const std::lock_guard<std::mutex> lock(platform::ProcessWide<LogLock>());
  syslog(LOG_DEBUG, "%s", logged.c_str());
}

}  // namespace zvmp
