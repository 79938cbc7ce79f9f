// zvtv on the CMMB demo broadcast.

#include <gmock/gmock.h>

#include "system/zvtv.h"
#include "zvmp/components.h"

namespace zvmp::test {
namespace {

TEST(CmmbDemo, HasItsGuideAndItsDataReachesTheEngine) {
  const Outcome scan = RunZvtv({"scan", "cmmb", "--json"});
  EXPECT_EQ(scan.status, 0);
  const auto services = scan.Services();
  ASSERT_EQ(services.size(), 5u);
  EXPECT_EQ(services[1].name, "Zelvan News");
  EXPECT_EQ(services[1].locator, "CMMB://474000KHz/8000KHz/?-1/65537/31064066");
  EXPECT_EQ(services[1].programs.size(), 12u);
  // Its streams have no PIDs.
  EXPECT_THAT(services[1].components,
              testing::ElementsAre(testing::Pair(kNoId, "video"), testing::Pair(kNoId, "audio")));

  // The service number counts from 1, so 3 is services[2], one after the Zelvan News checked
  // above. Our engine decodes no CMMB pictures, so play reports that data reached it where a DVB-T
  // run would count decoded frames.
  const Outcome play = RunZvtv({"play", "cmmb", "--service", "3", "--seconds", "1"});
  EXPECT_EQ(play.status, 0);
  EXPECT_THAT(play.out, testing::HasSubstr("Playing Zelvan Sport\nData reached the engine"));
}

}  // namespace
}  // namespace zvmp::test
