// Debug output. It goes to syslog at debug level: the host's standard streams are the host's.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/format.h"

namespace zvmp {

/// A line of the log holds at most this many bytes: a broadcast that makes the library quote it cannot flood the
/// log.
inline constexpr size_t kMostLoggedBytes = 1024;

void DebugText(std::u16string_view text);
void DebugText(std::string_view utf8);
/// What `DebugText` writes of the text: all of it but its line ends at the end, or as much as fits, ending between
/// two characters and with "...". Empty, it writes nothing.
std::string LoggedText(std::string_view utf8);

/// Hears each line as `DebugText` logs it, so that a test can tell what was said.
class LogListener {
 public:
  virtual ~LogListener() = default;
  virtual void Heard(std::string_view line) = 0;
};

/// Null ends the listening. Each copy of the platform library, one in the library and one in each module, has its
/// own.
void SetLogListener(std::shared_ptr<LogListener> listener);

template <typename Char, typename... Arguments>
void DebugLog(const Char* format, const Arguments&... arguments) {
  if constexpr (std::is_same_v<Char, char> && sizeof...(Arguments) == 0) {
    // A line without arguments and without "%%" is what formatting would give: some are logged at every element.
    const std::string_view text = format;
    const auto is_plain = [](char c) { return c != '%' && static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(text.begin(), text.end(), is_plain)) return DebugText(text);
  }
  DebugText(Format(format, arguments...));
}

}  // namespace zvmp
