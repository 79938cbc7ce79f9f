// UTF-16 text, for which the C library has nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zvmp {

// The halves of a UTF-16 pair: each carries ten bits of the code point.
constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr unsigned kSurrogateBits = 10;

constexpr bool IsHighSurrogate(char32_t c) { return c >> kSurrogateBits == kHighSurrogates >> kSurrogateBits; }
constexpr bool IsLowSurrogate(char32_t c) { return c >> kSurrogateBits == kLowSurrogates >> kSurrogateBits; }

/// Ill-formed input becomes U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);

enum class CodePage : uint32_t {
  kSystem = 0,  ///< UTF-8.
  kMacRoman = 2,
  kSimplifiedChinese = 936,
  kTraditionalChinese = 950,
  kUtf8 = 65001,
};

/// What the code page does not have becomes U+FFFD, or '?' when encoding. Nothing when the system lacks the code
/// page.
std::optional<std::u16string> DecodeText(CodePage page, std::string_view coded);
std::optional<std::string> EncodeText(CodePage page, std::u16string_view text);

/// Comparisons that ignore the case of ASCII letters. `CompareNoCase` is below, at or above 0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
inline bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

/// A caller's text, which may be null.
inline std::u16string_view TextOrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

/// The text in a fixed field, which may fill it and have no terminator.
template <typename Char, size_t kSize>
std::basic_string_view<Char> FieldText(const Char (&field)[kSize]) {
  return {field, std::find(field, field + kSize, Char{})};
}

/// Copies what fits before a terminator, and answers how many characters that was. An empty buffer gets nothing.
size_t CopyText(std::u16string_view text, std::span<char16_t> buffer);
size_t CopyText(std::string_view text, std::span<char> buffer);

/// Takes white space, a sign and decimal digits off the front of `text`, as "%d" does; nothing, with `text`
/// unchanged, when there is no digit. The number is kept modulo 2^32.
std::optional<int32_t> TakeDecimal(std::u16string_view& text);

/// Takes `prefix` off the front of `text` if it is there.
bool TakePrefix(std::u16string_view& text, std::u16string_view prefix);

constexpr bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace zvmp
