/*
 * Unpacks language codes from their integer form and maps three calling codes to a language.
 */
#include "framework/language.h"

namespace zvmp {

LanguageCode UnpackLanguageCode(uint32_t packed) {
  if (packed == 0) return kLanguageNotGiven;
  LanguageCode code = {};
  // The low byte is the first letter: 0x006E706A gives 'j', 'p', 'n' and the terminator.
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<char>(packed >> 8 * i);
  return code;
}

std::optional<LanguageCode> LookupCountry(uint32_t calling_code) {
  switch (calling_code) {
    case kCountryJapan: return MakeLanguageCode("jpn");
    case kCountryBrazil: return MakeLanguageCode("por");
    case kCountryChina: return MakeLanguageCode("chi");
    default: return std::nullopt;
  }
}

}  // namespace zvmp
