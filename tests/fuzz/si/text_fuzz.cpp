// The input goes to the three text decoders, with room to spare and with too little.
#include <cstdlib>

#include "broadcast/bit_writer.h"
#include "fuzz/fuzz_target.h"
#include "si/text/si_text.h"

using namespace zvmp;
using namespace zvmp::si;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const uint32_t language : {SiLanguageCode("eng"), SiLanguageCode("jpn"), SiLanguageCode("por")}) {
    // For 6 bytes of input the capacities are 1, 4 and 13; for none they are all 1, so the buffer
    // is never empty.
    for (const size_t capacity : {size_t{1}, size / 2 + 1, size * 2 + 1}) {
      // Filled with a character other than NUL, so that a terminator the decoder failed to write
      // is noticed below.
      std::vector<char16_t> text(capacity, u'?');
      const int result = ConvertSiText({data, size}, text, false, language);
      // The result may not exceed the buffer, and a text that was cut must still end in NUL.
      if (result > std::ssize(text) || (result == kSiTextCut && text.back() != 0)) std::abort();
    }
  }
  return 0;
}

std::vector<Bytes> FuzzSeeds() {
  using broadcast::Hex;
  return {Hex("436166 C265 8A CF72 A4"),
          Hex("05 41 E9"),
          Hex("100002 F5 41"),
          Hex("14 0041 E08A 83EF"),
          Hex("0E 41 0F 3021 19 22 1B243B 7A56 1B7C A2 0D"),
          Hex("1B24282040 2121 9B302066 902041 1B284C 35 1D 21 E7")};
}
