// ISO 639-2 language codes, and texts tagged with one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zvmp {

/// Three letters and a terminator; all zero for none.
using LanguageCode = std::array<char, 4>;

inline constexpr LanguageCode kLanguageNotGiven = {"N/A"};

constexpr LanguageCode MakeLanguageCode(std::string_view letters) {
  LanguageCode code = {};
  letters.copy(code.data(), code.size() - 1);
  return code;
}

struct LangString {
  std::u16string text;
  LanguageCode language = {};

  friend bool operator==(const LangString&, const LangString&) = default;
};

/// The form that interfaces pass: the first letter in the low byte. An empty code packs as "N/A".
constexpr uint32_t PackLanguageCode(const LanguageCode& code) {
  const LanguageCode& letters = code[0] != '\0' ? code : kLanguageNotGiven;
  uint32_t packed = 0;
  for (size_t i = 0; i < letters.size(); ++i) packed |= uint32_t{static_cast<uint8_t>(letters[i])} << 8 * i;
  return packed;
}

/// The same, and an empty code itself becomes "N/A".
constexpr uint32_t PackLanguageCode(LanguageCode* code) {
  if (code == nullptr) return 0;
  if ((*code)[0] == '\0') *code = kLanguageNotGiven;
  return PackLanguageCode(*code);
}

/// 0 unpacks as "N/A".
LanguageCode UnpackLanguageCode(uint32_t packed);

/// Telephone calling codes, by which the scan tables name countries.
inline constexpr uint32_t kCountryBrazil = 55;
inline constexpr uint32_t kCountryJapan = 81;
inline constexpr uint32_t kCountryChina = 86;

/// The language of one of those countries.
std::optional<LanguageCode> LookupCountry(uint32_t calling_code);

}  // namespace zvmp
