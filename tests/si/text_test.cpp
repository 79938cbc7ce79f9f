/*
 * Feeds coded bytes, written as hex, to ConvertSiText and compares both its return value and the
 * UTF-16 text it leaves behind. Most cases go through ExpectTexts, which derives the expected
 * return value from the length of the expected text, while refusals and tight buffers are checked
 * on their own. The language code picks the rules: "eng" and "fre" are read as DVB text, "jpn" as
 * Japanese ARIB text and "por" as its Latin form.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "broadcast/values.h"
#include "si/text/si_text.h"

namespace zvmp::si {
namespace {

using broadcast::Hex;

struct Case {
  const char* coded;
  std::u16string text;
};

// Pairs the return value with the text up to the first null. The buffer starts zeroed, and text
// that fills it completely is taken whole, since the search then stops at the end.
std::pair<int, std::u16string> Convert(const Bytes& coded, const char (&language)[4], size_t capacity = 64) {
  std::vector<char16_t> out(capacity);
  const int result = ConvertSiText(coded, out, false, SiLanguageCode(language));
  return {result, {out.begin(), std::ranges::find(out, 0)}};
}

// DVB conversions count the closing null and ARIB ones do not, hence `terminators`: "Café" returns
// 5 under "fre", and "A亜" returns 2 under "JPN".
void ExpectTexts(const char (&language)[4], int terminators, std::initializer_list<Case> cases) {
  for (const auto& [coded, text] : cases) {
    EXPECT_EQ(Convert(Hex(coded), language), std::pair(static_cast<int>(text.size()) + terminators, text)) << coded;
  }
}

// The accent byte comes first, so C2 65 becomes é. With no composed letter, as for q, the
// combining mark follows the letter. An accent at the end or before a control code is dropped.
TEST(DvbText, PutsAnAccentOnTheLetterThatFollowsIt) {
  ExpectTexts("fre", 1,
              {{"436166 C265", u"Café"},
               {"C855 62 CF72", u"Übř"},
               {"C271", u"q\u0301"},
               {"C220", u"´"},
               {"61 C2", u"a"},
               {"C2 8A 65", u"\r\ne"}});
}

// Before a space, every accent is its spacing form; ISO/IEC 6937 names none for the grave, circumflex and tilde.
TEST(DvbText, GivesAnAccentBeforeASpaceItsSpacingForm) {
  ExpectTexts("fre", 1,
              {{"C120", u"`"},
               {"C320", u"^"},
               {"C420", u"~"},
               {"C520", u"¯"},
               {"C620", u"˘"},
               {"C720", u"˙"},
               {"C820", u"¨"},
               {"CA20", u"˚"},
               {"CB20", u"¸"},
               {"CD20", u"˝"},
               {"CE20", u"˛"},
               {"CF20", u"ˇ"},
               {"61 C320 62", u"a^b"}});
}

// A first byte below 20 selects a table, and 10 takes two more bytes. A byte without a character,
// such as A6 in the default table, gives nothing, and so do 86 and 87. In two-byte text the line
// break is E08A, and half a character at the end is dropped.
TEST(DvbText, ReadsTheTableThatTheSelectorNames) {
  ExpectTexts("eng", 1,
              {{"A4 D0 E2 A6 41", u"€―ĐA"},
               {"00 A4", u"€"},
               {"01 B0", u"А"},
               {"05 41 E9 FD", u"Aéı"},
               {"07 A1", u"ก"},
               {"0B A4", u"€"},
               {"100002 F5", u"ő"},
               {"100010 E8", u"Ł"},
               {"86 41 87 8A 42", u"A\r\nB"},
               {"14 0041 E08A E086 83EF 00", u"A\r\n華"}});
}

TEST(DvbText, RefusesOtherSelectors) {
  for (const char* coded : {"08 41", "11 0041", "13 41", "15 41", "1F 41"}) {
    EXPECT_EQ(Convert(Hex(coded), "eng").first, kSiTextUnsupported) << coded;
  }
  for (const char* coded : {"0C 41", "0F 41", "10000C 41", "100000 41", "100102 41", "100002"}) {
    EXPECT_EQ(Convert(Hex(coded), "eng").first, kSiTextReserved) << coded;
  }
  // The buffer starts with old text to show that a refusal still empties it.
  char16_t out[] = u"old";
  EXPECT_EQ(ConvertSiText(Hex("41"), out, true, SiLanguageCode("eng")), kSiTextUnsupported);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(ConvertSiText({}, out, false, 0), kSiTextNoInput);
}

TEST(SiText, StaysWithinTheBuffer) {
  using Result = std::pair<int, std::u16string>;
  EXPECT_EQ(Convert(Hex("4142"), "eng", 3), Result(3, u"AB"));
  EXPECT_EQ(Convert(Hex("414243"), "eng", 3), Result(kSiTextCut, u"AB"));
  // The line break needs two units and only one is left beside the null, so neither half is
  // written.
  EXPECT_EQ(Convert(Hex("4142 8A"), "eng", 3), Result(kSiTextCut, u"AB"));
  EXPECT_EQ(Convert(Hex("14 0041 0042 0043 0044"), "eng", 3), Result(kSiTextCut, u"AB"));
  // ARIB text may fill the buffer without a null. Here the line break is split after \r and the
  // result is the full 3, not kSiTextCut.
  EXPECT_EQ(Convert(Hex("A2 A4 0D A6"), "jpn", 3), Result(3, u"あい\r"));
}

// 0E and 0F switch sets until further notice, while 19 and 1D reach only the next character. Sets
// without Unicode text are skipped at their own width: after 1B24282040 the pair 21 A2 is one
// character, so only A4 is read as い.
TEST(AribText, FollowsInvocationsAndDesignations) {
  ExpectTexts("JPN", 0,
              {{"0E 41 0F 3021", u"A亜"},
               {"19 22 3021", u"あ亜"},
               {"1D 22 1D 20 3021", u"ア 亜"},
               {"1B6F 76 77 1B6E 73 74 7E", u"ヶヽん・"},
               {"1B7C A2 1B7E C1 1B7D A2", u"アAあ"},
               {"1B284A 41", u"A"},
               {"1B284A 1B2442 20 3021", u" 亜"},
               {"1B242A42 B0A1", u"亜"},
               {"1B2832 41 1B2849 41 A2", u"あ"},
               {"1B282041 21 A2 1B24282040 21 A2 A4", u"あい"},
               {"0E 1B 41 0D", u"A\r\n"},
               {"A2 30", u"あ"},
               {"A2 1B24", u"あ"}});
  EXPECT_EQ(Convert(broadcast::AribText(u"TV あん"), "jpn").second, u"TV あん");
}

// A parameter taken for text would show up before 亜 or shift the pair 3021. The count can depend
// on the first parameter: 90 takes one in 9048 but two in 902041.
TEST(AribText, SkipsTheParametersOfControlCodes) {
  for (const std::string control : {"0C", "89", "1641", "8B41", "9140", "9340", "9440", "9740", "9841", "9048",
                                    "902041", "922041", "1C4141", "9D2041", "9B302066"}) {
    EXPECT_EQ(Convert(Hex(control + "3021"), "jpn").second, u"亜") << control;
  }
}

TEST(AribText, GivesEveryAdditionalSymbolACode) {
  ExpectTexts("jpn", 0,
              {{"7522 7A21 7A56", u"\uE081\uE0C9\uE0FE"}, {"1B243B 7E21 7D60 7647", u"Ⅰ☀髙"}, {"7721", u""}});
}

TEST(AribLatinText, ReadsItsThreeSets) {
  ExpectTexts("por", 0,
              {{"41 E7 E3 A4", u"Açã€"},
               {"1D 21 1D 47 1D 22 41", u"♪™A"},
               {"19 67 67", u"çg"},
               {"1B244B 67 1B284C 35", u"ç¼"},
               {"1B7E C1 1B7C A1", u"A"}});
}

}  // namespace
}  // namespace zvmp::si
