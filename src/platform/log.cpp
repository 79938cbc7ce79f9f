#include "platform/log.h"

#include <syslog.h>

#include <mutex>

#include "platform/process_wide.h"

namespace zvmp {
namespace {

// The C library has a lock of its own, but the thread sanitizer cannot see it.
struct LogLock : std::mutex {};

}  // namespace

void DebugText(std::u16string_view text) { DebugText(ToUtf8(text)); }

void DebugText(std::string_view utf8) {
  const std::lock_guard<std::mutex> lock(platform::ProcessWide<LogLock>());
  syslog(LOG_DEBUG, "%.*s", static_cast<int>(utf8.size()), utf8.data());
}

}  // namespace zvmp
