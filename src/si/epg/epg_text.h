// From broadcast texts to language-tagged strings.
#pragma once

#include "framework/language.h"
#include "si/sidecoder/multiple_string.h"

namespace zvmp::si {

/// The most languages in which an event is kept.
inline constexpr size_t kMostTitles = 8;

/// Decodes DVB and ISDB texts, each cut to `kMaxPath` characters. One that cannot be decoded is empty.
struct EpgTextDecoder {
  LanguageCode preferred_language = {};
  bool always_dvb = false;  ///< Otherwise the language picks the coding.

  /// For a name, which has no language of its own.
  LangString MakeLangString(ByteSpan coded) const { return MakeLangString(coded, preferred_language); }
  LangString MakeLangString(ByteSpan coded, const LanguageCode& language) const;

  friend bool operator==(const EpgTextDecoder&, const EpgTextDecoder&) = default;
};

/// The first `kMostTitles` strings of an ATSC text (A/65, 6.10). Compressed segments are left out.
std::vector<LangString> DecodeMultipleString(const SiMultipleString& strings);

}  // namespace zvmp::si
