#include "si/epg/epg_text.h"

#include <gtest/gtest.h>

#include "zvmp/types.h"

namespace zvmp::si {
namespace {

// A text ends at its first zero unit, wherever that falls among the units that the decoder wrote. A zero first
// byte would be the selector of the default table.
TEST(EpgText, EndsAtTheFirstZeroUnit) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRS";
  const EpgTextDecoder decoder;
  for (size_t zero = 1; zero <= letters.size(); ++zero) {
    Bytes coded(letters.begin(), letters.end());
    if (zero < coded.size()) coded[zero] = 0;
    const std::u16string expected(letters.begin(), letters.begin() + static_cast<ptrdiff_t>(zero));
    EXPECT_EQ(decoder.MakeLangString(coded).text, expected) << zero;
  }
}

TEST(EpgText, KeepsWhatFitsOfALongText) {
  const Bytes coded(2 * kMaxPath, 'x');
  EXPECT_EQ(EpgTextDecoder{}.MakeLangString(coded).text, std::u16string(kMaxPath - 1, u'x'));
}

}  // namespace
}  // namespace zvmp::si
