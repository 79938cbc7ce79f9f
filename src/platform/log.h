// Debug output. It goes to syslog at debug level: the host's standard streams are the host's.
#pragma once

#include <string_view>

#include "platform/format.h"

namespace zvmp {

void DebugText(std::u16string_view text);
void DebugText(std::string_view utf8);

template <typename Char, typename... Arguments>
void DebugLog(const Char* format, const Arguments&... arguments) {
  DebugText(Format(format, arguments...));
}

}  // namespace zvmp
