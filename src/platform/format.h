// printf for UTF-16, in which an argument knows its own type.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"

namespace zvmp {

class FormatArgument {
 public:
  template <typename T>
    requires std::integral<T> || std::is_enum_v<T>
  FormatArgument(T number) : number_(static_cast<uint64_t>(number)), is_64_bits_(sizeof(T) == sizeof(uint64_t)) {}
  template <std::convertible_to<std::u16string_view> T>
  FormatArgument(const T& text) : text_(std::u16string_view(text)) {}
  template <std::convertible_to<std::string_view> T>
  FormatArgument(const T& utf8) : text_(ToUtf16(utf8)) {}

  int64_t Signed() const { return is_64_bits_ ? static_cast<int64_t>(number_) : static_cast<int32_t>(number_); }
  uint64_t Unsigned() const { return is_64_bits_ ? number_ : static_cast<uint32_t>(number_); }
  const std::u16string& Text() const { return text_; }

 private:
  uint64_t number_ = 0;
  bool is_64_bits_ = false;
  std::u16string text_;
};

std::u16string FormatList(std::u16string_view format, std::initializer_list<FormatArgument> arguments);

/// Knows d, i, u, x, X, c, s and S with flags, width and precision. Size prefixes are accepted and ignored, and a
/// text may be UTF-16 or UTF-8 whichever of "%s", "%ls" and "%S" takes it.
template <typename... Arguments>
std::u16string Format(std::u16string_view format, const Arguments&... arguments) {
  return FormatList(format, {FormatArgument(arguments)...});
}

/// The same in UTF-8.
template <typename... Arguments>
std::string Format(std::string_view format, const Arguments&... arguments) {
  return ToUtf8(Format(ToUtf16(format), arguments...));
}

}  // namespace zvmp
