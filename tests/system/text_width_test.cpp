// zvtv's columns: East Asian wide characters take two.

#include "zvtv/text_width.h"

#include <gtest/gtest.h>

namespace zvtv {
namespace {

TEST(TextWidth, CountsWideAndFullWidthCharactersTwice) {
  const struct {
    const char* text;
    size_t columns;
  } cases[] = {
      {"", 0},
      {"Zelvan One", 10},
      {"Télé", 4},              // two bytes, one column
      {"€5", 2},                // three bytes, one column
      {"Zelvanてれび", 12},     // hiragana
      {"中央电视台", 10},       // ideographs
      {"KBS 뉴스", 8},          // Hangul syllables
      {"ＮＨＫ総合", 10},       // full-width letters
      {"ﾃﾚﾋﾞ", 4},              // half-width katakana
      {"\xF0\xA0\x80\x8B", 2},  // an ideograph beyond the first plane
      {"a\x80z", 3},            // a stray byte
      {"\xE3\x81", 1},          // a cut sequence at the end
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(DisplayWidth(text), columns) << text;
}

TEST(TextWidth, PadsByColumnsAndCutsNothing) {
  EXPECT_EQ(PadToWidth("Zelvanてれび", 16), "Zelvanてれび    ");
  EXPECT_EQ(PadToWidth("Zelvan", 8), "Zelvan  ");
  EXPECT_EQ(PadToWidth("てれびてれび", 10), "てれびてれび");
}

}  // namespace
}  // namespace zvtv
