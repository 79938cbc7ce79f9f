/*
 * Writes percent escapes and undoes them, in one pass from left to right. UrlUnescape does not
 * decode digits: it compares the text with the escape of each listed character.
 */
#include "framework/url.h"

#include <optional>

#include "platform/text.h"

namespace zvmp {
namespace {

constexpr std::u16string_view kUnsafe = u" \"#%<>[\\]^`{|}~";
constexpr std::u16string_view kReserved = u"$&+,/:;=?@";
constexpr size_t kEscapeLength = 3;

std::u16string EscapeOf(char16_t c) {
  constexpr std::u16string_view kHexDigits = u"0123456789ABCDEF";
  // Two digits are enough, as the listed characters are all below 128: '#' is 35 and gives %23.
  return {u'%', kHexDigits[c / 16], kHexDigits[c % 16]};
}

std::optional<char16_t> EscapeAtFront(std::u16string_view text) {
  if (text.front() != u'%') return std::nullopt;
  for (const std::u16string_view characters : {kUnsafe, kReserved}) {
    for (const char16_t c : characters) {
      if (StartsWithNoCase(text, EscapeOf(c))) return c;
    }
  }
  return std::nullopt;
}

}  // namespace

std::u16string UrlEscape(std::u16string_view text, size_t most_characters) {
  std::u16string escaped;
  for (const char16_t c : text) {
    const std::u16string piece = kUnsafe.find(c) != kUnsafe.npos ? EscapeOf(c) : std::u16string(1, c);
    // An escape is never split: with room for 4, "ab c" gives "ab".
    if (escaped.size() + piece.size() > most_characters) break;
    escaped += piece;
  }
  return escaped;
}

std::u16string UrlUnescape(std::u16string_view text) {
  std::u16string plain;
  while (!text.empty()) {
    const std::optional<char16_t> escaped = EscapeAtFront(text);
    plain += escaped.value_or(text.front());
    // What was decoded is not read again, so %2541 gives %41.
    text.remove_prefix(escaped ? kEscapeLength : 1);
  }
  return plain;
}

}  // namespace zvmp
