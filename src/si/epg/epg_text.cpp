#include "si/epg/epg_text.h"

#include <cstring>
#include <string_view>

#include "si/epg/epg_locale.h"
#include "si/text/si_text.h"

namespace zvmp::si {
namespace {

constexpr uint8_t kLastUnicodePageMode = 0x33;
constexpr uint8_t kUtf16Mode = 0x3F;

void AppendSegment(std::u16string& text, const SiStringSegment& segment) {
  if (segment.compression_type != 0) return;
  if (segment.mode <= kLastUnicodePageMode) {
    for (const uint8_t low : segment.bytes) text += static_cast<char16_t>(segment.mode << 8 | low);
  } else if (segment.mode == kUtf16Mode) {
    for (BitReader in(segment.bytes); in.BytesLeft() >= sizeof(char16_t);) text += static_cast<char16_t>(in.U16());
  }
}

/// The length of a text up to its first terminator. It looks at four units a step, for a text has none but at its
/// end: a word has a zero unit exactly when taking one from each unit borrows into a top bit that was clear.
size_t TerminatedLength(std::u16string_view units) {
  constexpr uint64_t kOnes = 0x0001'0001'0001'0001;
  constexpr uint64_t kTopBits = 0x8000'8000'8000'8000;
  constexpr size_t kStep = sizeof(uint64_t) / sizeof(char16_t);
  size_t at = 0;
  for (uint64_t word; at + kStep <= units.size(); at += kStep) {
    std::memcpy(&word, units.data() + at, sizeof word);
    if (((word - kOnes) & ~word & kTopBits) != 0) break;
  }
  while (at < units.size() && units[at] != u'\0') ++at;
  return at;
}

}  // namespace

LangString EpgTextDecoder::MakeLangString(ByteSpan coded, const LanguageCode& language) const {
  if (coded.empty()) return {.language = language};
  const LanguageCode& coding = language[0] != '\0' ? language : preferred_language;
  const auto letter = [&coding](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(coding[i])); };
  const uint32_t packed_coding = always_dvb ? 0 : letter(0) << 16 | letter(1) << 8 | letter(2);
  char16_t buffer[kMaxPath];
  const int result = ConvertSiText(coded, buffer, false, packed_coding);
  if (result <= 0 && result != kSiTextCut) return {.language = language};
  // What was written, up to its first terminator: the DVB decoder ends with one, the ARIB decoders write none.
  const std::u16string_view written(buffer, result > 0 ? static_cast<size_t>(result) : std::size(buffer));
  return {std::u16string(written.substr(0, TerminatedLength(written))), language};
}

std::vector<LangString> DecodeMultipleString(const SiMultipleString& strings) {
  std::vector<LangString> decoded(std::min(strings.size(), kMostTitles));
  for (size_t i = 0; i < decoded.size(); ++i) {
    decoded[i].language = ToLanguageCode(strings[i].language);
    for (const SiStringSegment& segment : strings[i].segments) AppendSegment(decoded[i].text, segment);
    std::erase(decoded[i].text, u'\0');
  }
  return decoded;
}

}  // namespace zvmp::si
