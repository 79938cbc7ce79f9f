// zvtv air: a demo broadcast that stays, for the file tuner and a host of one's own.

#include <gmock/gmock.h>

#include "system/zvtv.h"

namespace zvmp::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST(Air, LeavesADemoBroadcastThatPlayPlays) {
  const TempFolder folder;
  const struct {
    const char* standard;
    std::vector<std::string> files;
    const char* played;
  } cases[] = {
      // Its captures in tests/captures carry tables alone.
      {"atsc", {"atsc/473000.ts"}, "Decoded [1-9][0-9]* video frames of 320x180 and [1-9][0-9]* audio frames\n"},
      {"atsc-mh", {"atsc-mh/473000.pcap", "atsc-mh/473000.platforms"}, "Data reached the engine"},
  };
  for (const auto& [standard, files, played] : cases) {
    SCOPED_TRACE(standard);
    const std::string air = folder / standard;
    const Outcome written = RunZvtv({"air", standard, air});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_THAT(written.out, HasSubstr("Wrote " + (folder / files.front()).string() + "\n"));
    EXPECT_THAT(written.out, HasSubstr("ZVMP_AIR=" + air + "\n"));
    EXPECT_THAT(written.litter, IsEmpty());

    const Outcome play = RunZvtv({"play", standard, air, "--seconds", "1"});
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_THAT(play.out, ContainsRegex(played));
  }
  EXPECT_THAT(folder.Files(), ElementsAre("atsc-mh/473000.pcap", "atsc-mh/473000.platforms", "atsc/473000.ts"));
}

}  // namespace
}  // namespace zvmp::test
