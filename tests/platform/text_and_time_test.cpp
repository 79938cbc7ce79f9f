/*
 * Checks the platform layer's text conversion, logging, printf-like formatting, calendar and clock
 * against literal expected values. Most cases are rows or single calls of free functions and share
 * nothing. Two tests swap something that those functions consult: one sets a log listener, which
 * it must take away again, and one puts a stopped clock in place that moves by explicit steps.
 */
#include <gtest/gtest.h>

#include "platform/calendar.h"
#include "platform/format.h"
#include "platform/log.h"
#include "support/heard_lines.h"
#include "support/test_clock.h"

namespace zvmp::platform {
namespace {

TEST(Text, ConvertsBetweenUtf8AndUtf16AndReplacesWhatIsIllFormed) {
  EXPECT_EQ(ToUtf16("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x93\xBA"), u"aé中📺");
  EXPECT_EQ(ToUtf8(u"aé中📺"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x93\xBA");
  // Cut short, an overlong '/', a surrogate, a stray continuation and beyond U+10FFFF.
  for (const char* bad : {"\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", "\x80", "\xF4\x90\x80\x80"}) {
    // However many bytes are bad, one U+FFFD stands for them, and the x behind must survive: a
    // cut-off E4 B8 may not swallow it.
    EXPECT_EQ(ToUtf16(std::string(bad) + "x"), u"\uFFFDx");
  }
  EXPECT_EQ(ToUtf8(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx");
}

TEST(Log, SendsEachMessageWithoutItsLineEndAndNoEmptyOne) {
  const struct {
    std::string_view given, sent;
  } cases[] = {{"[Sdp] Invalid SDP line: m=video\n", "[Sdp] Invalid SDP line: m=video"},
               {"two\nlines\r\n\n", "two\nlines"},
               {"as it is", "as it is"}};
  for (const auto& [given, sent] : cases) EXPECT_EQ(LoggedText(given), sent);

  const auto heard = std::make_shared<test::HeardLines>();
  SetLogListener(heard);
  for (const std::string_view nothing : {"", "\n", "\r\n"}) DebugText(nothing);
  DebugText(u"");
  DebugText(u"[Thread] Still writing\n");
  // Removed before the test ends, or later messages would still go to this listener.
  SetLogListener(nullptr);
  EXPECT_EQ(heard->Lines(), std::vector<std::string>{"[Thread] Still writing"});
}

TEST(Log, CutsALongLineBetweenTwoCharacters) {
  const std::string exact(kMostLoggedBytes, 'x');
  EXPECT_EQ(LoggedText(exact), exact);
  EXPECT_EQ(LoggedText(exact + "\n"), exact) << "its line end is not counted";
  std::string flood = "x";
  for (int i = 0; i < 1 << 20; ++i) flood += "\xE4\xB8\xAD";
  const std::string logged = LoggedText(flood);
  EXPECT_LE(logged.size(), kMostLoggedBytes);
  // At most five bytes may go unused, less than two of these three-byte characters.
  EXPECT_GT(logged.size(), kMostLoggedBytes - 6);
  EXPECT_TRUE(logged.ends_with("\xE4\xB8\xAD..."));
}

TEST(Text, ConvertsTheChineseCodePages) {
  EXPECT_EQ(DecodeText(CodePage::kSimplifiedChinese, "\xC4\xE3x\xC4"), u"你x\uFFFD");
  EXPECT_EQ(DecodeText(CodePage::kTraditionalChinese, "\xA4\x40"), u"一");
  // The emoji is two UTF-16 units, yet gives a single '?'.
  EXPECT_EQ(EncodeText(CodePage::kSimplifiedChinese, u"你📺x"), "\xC4\xE3?x");
}

TEST(Text, ComparesWithoutRegardToCase) {
  EXPECT_EQ(CompareNoCase(u"Spain", u"sPAIN"), 0);
  // By plain code units 'A' (0x41) would sort before 'a' (0x61); without case, 'b' against 'l'
  // decides.
  EXPECT_LT(CompareNoCase(u"albania", u"All"), 0);
  EXPECT_GT(CompareNoCase(u"ab", u"A"), 0);
}

TEST(Format, FollowsPrintf) {
  // The argument's own type decides how it is read: %s takes UTF-16 here and %ls a narrow string.
  EXPECT_EQ(Format(u"%s%s_%08u%ls", u"a\\", std::u16string(u"ZV"), 42, ".dat"), u"a\\ZV_00000042.dat");
  EXPECT_EQ(Format(u"%d %u %.4x %#X %lld", 0xFFFFFFFFu, -1, uint16_t{0xAB}, 255, int64_t{1} << 40),
            u"-1 4294967295 00ab 0XFF 1099511627776");
  // Width counts characters, not the two bytes of "é", and a %d without an argument prints
  // nothing.
  EXPECT_EQ(Format("[%-3S|%3s|%.2s|%c] 100%% %d", "é", u"b", "long", 'c'), "[é  |  b|lo|c] 100% ");
}

TEST(Calendar, ConvertsKnownMomentsBothWays) {
  const struct {
    SYSTEMTIME time;
    FILETIME ticks;
  } cases[] = {{{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
               {{1601, 1, 1, 1, 1, 30, 0, 0}, 54'000'000'000},
               {{1970, 1, 4, 1, 0, 0, 0, 0}, 116'444'736'000'000'000},
               {{2000, 2, 2, 29, 23, 59, 59, 999}, 125'963'423'999'990'000}};
  for (const auto& [time, ticks] : cases) {
    EXPECT_EQ(SystemTimeToFileTime(time), ticks);
    EXPECT_EQ(FileTimeToSystemTime(ticks), time);
  }
}

TEST(Calendar, RefusesWhatDoesNotExist) {
  const SYSTEMTIME cases[] = {
      {}, {1600, 12, 0, 31}, {2100, 2, 0, 29}, {2026, 257, 0, 1}, {2026, 1, 0, 257}, {2026, 1, 0, 1, 24}};
  // 257 is 1 when narrowed to a byte, so the range must be checked before any narrowing.
  for (const SYSTEMTIME& time : cases) EXPECT_FALSE(SystemTimeToFileTime(time));
  EXPECT_FALSE(FileTimeToSystemTime(AddToFileTime(0, -1s)));
}

TEST(Clock, MeasuresAcrossTheTickWrapAndAppliesTheZone) {
  test::TestClock clock(test::TestClock::kStopped, Milliseconds(0x100000000 - 1000));
  const uint32_t before = TickCount();
  clock.Advance(1000ms);
  // The clock now stands at exactly 2^32 ms, whose low 32 bits are 0, a value that TickCount does
  // not return.
  EXPECT_NE(TickCount(), 0u);
  clock.Advance(2000ms);
  EXPECT_EQ(TicksSince(before), 3000ms);

  clock.SetTimeZoneBias(std::chrono::hours(-13));
  // A bias is subtracted: 31 January 12:00:03 plus 13 hours is 1 February 01:00:03, a Sunday (0).
  EXPECT_EQ(LocalTime(), (SYSTEMTIME{2026, 2, 0, 1, 1, 0, 3, 0}));
}

}  // namespace
}  // namespace zvmp::platform
