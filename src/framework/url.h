// Percent escapes in locator texts.
#pragma once

#include <string>
#include <string_view>

namespace zvmp {

/// Escapes the characters that RFC 1738 calls unsafe. Stops before the one that would make the result too long.
std::u16string UrlEscape(std::u16string_view text, size_t most_characters = std::u16string::npos);

/// Undoes the escapes of those and of the reserved characters. Any other '%' stays, with what follows it.
std::u16string UrlUnescape(std::u16string_view text);

}  // namespace zvmp
