// zvtv on the DVB-H and ATSC-M/H demo broadcasts.

#include <gmock/gmock.h>

#include "broadcast/demo/demo.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

using testing::_;
using testing::HasSubstr;
using testing::Pair;

// One broadcast standard under test. The name goes both to the writer of the demo and to the
// command line of zvtv, and the locator is the exact text that the second listed service must
// report.
struct IpStandard {
  const char* name;
  const char* locator;
};

// GoogleTest finds this through the argument's namespace and prints the name for a case instead of
// the struct's raw bytes.
void PrintTo(const IpStandard& standard, std::ostream* out) { *out << standard.name; }

class IpDemo : public testing::TestWithParam<IpStandard> {};

TEST_P(IpDemo, HasItsGuideAndItsDataReachesTheEngine) {
  const auto [standard, locator] = GetParam();
  const TempFolder air;
  broadcast::WriteDemo(standard, air.Path(), broadcast::MakeTime(2026, 1, 31, 20, 40));
  const Outcome guide = RunZvtv({"guide", standard, air.Path(), "--json"});
  EXPECT_EQ(guide.status, 0);
  const auto services = guide.Services();
  ASSERT_EQ(services.size(), 3u);
  const ListedService& news = services[1];
  EXPECT_EQ(news.name, "Zelvan News");
  EXPECT_EQ(news.locator, locator);
  EXPECT_THAT(news.components, testing::UnorderedElementsAre(Pair(_, "video"), Pair(_, "audio")));
  ASSERT_EQ(news.programs.size(), 12u);
  // The demo is written for 20:40, yet the first program starts at 20:30 and its 1800 seconds run
  // to 21:00, so the guide must open with the program already under way.
  EXPECT_EQ(news.programs.front().start, "2026-01-31T20:30:00");
  EXPECT_EQ(news.programs.front().seconds, 1800u);

  const Outcome play = RunZvtv({"play", standard, air.Path(), "--service", "3", "--seconds", "1"});
  EXPECT_EQ(play.status, 0);
  EXPECT_THAT(play.out, HasSubstr("Playing Zelvan Sport\nData reached the engine"));
}

INSTANTIATE_TEST_SUITE_P(, IpDemo,
                         testing::Values(IpStandard{"dvb-h", "DVB-H://5/?/PLATFORMID=5"},
                                         IpStandard{"atsc-mh", "ATSC-MH://CH14/?/PLATFORMID=5"}));

}  // namespace
}  // namespace zvmp::test
