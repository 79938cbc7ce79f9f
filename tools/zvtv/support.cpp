/*
 * Turns failed results into `Failure` exceptions that show the code in hexadecimal, and UTF-16
 * text into UTF-8.
 */
#include "support.h"

#include <cstdio>

namespace zvtv {

void Check(HRESULT result, const std::string& action) {
  if (Succeeded(result)) return;
  char code[16];
  std::snprintf(code, sizeof code, " (0x%08X)", static_cast<unsigned>(result));
  throw Failure("cannot " + action + code);
}

std::string ToUtf8(std::u16string_view text) {
  const auto is_half = [](char32_t unit, char32_t first) { return unit >= first && unit < first + 0x400; };
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (is_half(code, 0xD800) && i + 1 < text.size() && is_half(text[i + 1], 0xDC00)) {
      // The halves 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, and `++i` consumes
      // the second.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (is_half(code, 0xD800) || is_half(code, 0xDC00)) {
      code = U'\uFFFD';
    }
    constexpr unsigned char kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
    // Counts the continuation bytes: 0x3042 passes two comparisons, so the lead 0xE3 is followed
    // by 0x81 and 0x82.
    int following = (code >= 0x80) + (code >= 0x800) + (code >= 0x10000);
    utf8 += static_cast<char>(kLeads[following] | code >> 6 * following);
    while (following-- > 0) utf8 += static_cast<char>(0x80 | (code >> 6 * following & 0x3F));
  }
  return utf8;
}

}  // namespace zvtv
