/*
 * Checks two broadcast rules without a tuner or player: a table of ratings against limits, and one
 * clock fed a run of times whose order matters.
 */
#include <gtest/gtest.h>

#include "platform/calendar.h"
#include "support/test_clock.h"
#include "tvcontrol/ts/broadcast_rules.h"

namespace zvmp {
namespace {

TEST(ParentalRating, BlocksByAgeAndContentInBrazilAndJapanOnly) {
  // In Brazil's 0x24 the upper digit shares a bit with a second limit of 2 but none with 1, so at
  // 16 only {16, 2} blocks.
  const struct {
    const char* country;
    uint32_t rating;
    ParentalLimits limits;
    bool blocked;
  } cases[] = {{"BRA", 0x24, {12, 0}, true}, {"BRA", 0x24, {16, 1}, false}, {"BRA", 0x24, {16, 2}, true},
               {"BRA", 0x25, {16, 0}, true}, {"BRA", 0x76, {0, 0}, false},  {"JPN", 12, {15, 0}, true},
               {"JPN", 12, {16, 7}, false},  {"JPN", 16, {1, 0}, false},    {"DEU", 15, {6, 7}, false}};
  for (const auto& [country, rating, limits, blocked] : cases) {
    EXPECT_EQ(IsBlocked({rating, PackLanguageCode(MakeLanguageCode(country))}, limits), blocked)
        << country << ' ' << rating;
  }
}

TEST(BroadcastClock, ReportsTheFirstTimeAndEveryJump) {
  const test::TestClock stopped;
  const auto in = [now = platform::UtcTime()](std::chrono::seconds time) {
    return platform::AddToFileTime(now, time);
  };
  BroadcastClock clock;
  EXPECT_TRUE(clock.CheckBroadcastTime(in(1s)));
  // Only 59 s past the reported 1 s; 61 s is a full minute past it, though just 1 s after this
  // call, so jumps count from the last report.
  EXPECT_FALSE(clock.CheckBroadcastTime(in(60s)));
  EXPECT_TRUE(clock.CheckBroadcastTime(in(61s)));
  EXPECT_TRUE(clock.CheckBroadcastTime(in(0s)));
  // Without this, 1 s would be too close to the reported 0 s to count.
  clock.Resynchronise();
  EXPECT_TRUE(clock.CheckBroadcastTime(in(1s)));
}

}  // namespace
}  // namespace zvmp
