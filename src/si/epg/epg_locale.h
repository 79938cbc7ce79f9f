// The language and the country of a multiplex.
#pragma once

#include <utility>

#include "platform/text.h"
#include "si/epg/reporter.h"

namespace zvmp::si {

inline constexpr LanguageCode kJapanese = {"jpn"};
inline constexpr LanguageCode kPortuguese = {"por"};

/// From the form in which descriptors carry a language or a country, the first letter highest.
constexpr LanguageCode ToLanguageCode(uint32_t packed) {
  return {static_cast<char>(packed >> 16), static_cast<char>(packed >> 8), static_cast<char>(packed), '\0'};
}

inline bool IsSameLanguage(const LanguageCode& a, const LanguageCode& b) {
  return EqualsNoCase(std::string_view(a.data(), a.size()), std::string_view(b.data(), b.size()));
}

class EpgLocale {
 public:
  explicit EpgLocale(const EpgReporter& reporter) : reporter_(reporter) {}

  LanguageCode Language() const { return language_; }
  LanguageCode Region() const { return region_; }
  void SetLanguage(LanguageCode language) { Set(language_, language, EpgCode::ZVMP_EV_EPG_LanguageChanged); }
  void SetRegion(LanguageCode region) { Set(region_, region, EpgCode::ZVMP_EV_EPG_RegionChanged); }

 private:
  void Set(LanguageCode& kept, LanguageCode code, EpgCode change) {
    code.back() = '\0';
    if (std::exchange(kept, code) != code) reporter_.Notify(change, code);
  }

  const EpgReporter& reporter_;
  LanguageCode language_ = {};
  LanguageCode region_ = {};
};

}  // namespace zvmp::si
