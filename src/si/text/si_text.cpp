#include "si/text/si_text.h"

namespace zvmp::si {

int ConvertSiText(ByteSpan bytes, TextBuffer out, bool dvb_off, uint32_t language) {
  if (bytes.empty() || out.empty()) return kSiTextNoInput;
  constexpr uint32_t kLetters = 0xFFFFFF;
  constexpr uint32_t kLowerCase = 0x202020;
  switch ((language & kLetters) | kLowerCase) {
    case SiLanguageCode("jpn"): return DecodeAribText(out, bytes);
    case SiLanguageCode("por"): return DecodeAribLatinText(out, bytes);
    default: out[0] = 0; return dvb_off ? kSiTextUnsupported : DecodeDvbText(bytes, out);
  }
}

}  // namespace zvmp::si
