// Debug output. It goes to syslog at debug level: the host's standard streams are the host's.
#pragma once

#include <string>
#include <string_view>

#include "platform/format.h"

namespace zvmp {

/// A line of the log holds at most this many bytes: a broadcast that makes the library quote it cannot flood the
/// log.
inline constexpr size_t kMostLoggedBytes = 1024;

void DebugText(std::u16string_view text);
void DebugText(std::string_view utf8);
/// What `DebugText` writes of the text: all of it, or as much as fits, ending between two characters and with
/// "...".
std::string LoggedText(std::string_view utf8);

template <typename Char, typename... Arguments>
void DebugLog(const Char* format, const Arguments&... arguments) {
  DebugText(Format(format, arguments...));
}

}  // namespace zvmp
