// Taking apart the narrow texts of XML, SDP and file names. Nothing here depends on the locale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace zvmp::esg {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view TrimFront(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

constexpr std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return TrimFront(text);
}

constexpr bool Contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

constexpr std::string_view UpTo(std::string_view text, char end) { return text.substr(0, text.find(end)); }

/// The whole text when it has no `separator`.
constexpr std::string_view AfterLast(std::string_view text, char separator) {
  return text.substr(text.rfind(separator) + 1);
}

/// Takes from `text` what lies before the first `separator`, or all of it, and the separator.
constexpr std::string_view TakeField(std::string_view& text, char separator) {
  const std::string_view field = UpTo(text, separator);
  text.remove_prefix(std::min(field.size() + 1, text.size()));
  return field;
}

/// Takes white space, a sign and decimal digits from `text`. The magnitude stops growing at 2^64 - 1.
constexpr std::optional<uint64_t> TakeNumber(std::string_view& text) {
  std::string_view rest = TrimFront(text);
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty() || !IsDigit(rest.front())) return std::nullopt;
  uint64_t value = 0;
  for (; !rest.empty() && IsDigit(rest.front()); rest.remove_prefix(1)) {
    const auto digit = static_cast<unsigned>(rest.front() - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  text = rest;
  return negative ? 0 - value : value;
}

/// The low bits of the number that a text begins with; 0 when there is none.
template <typename Number>
constexpr Number NumberIn(std::string_view text) {
  return static_cast<Number>(TakeNumber(text).value_or(0));
}

}  // namespace zvmp::esg
