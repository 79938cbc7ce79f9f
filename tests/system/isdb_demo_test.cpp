// zvtv on the ISDB-T demo broadcast.

#include <cstdlib>

#include <gmock/gmock.h>

#include "system/zvtv.h"

namespace zvmp::test {
namespace {

using testing::ElementsAre;
using testing::Pair;

// Each station must give two entries in a row, such as 011 and 611, and the order counts. The size
// assertion protects the access to the first program.
TEST(IsdbDemo, TheGuideHasBothFormsOfEachStationInJapanese) {
  const Outcome guide = RunZvtv({"guide", "isdb-t", "--json"});
  ASSERT_EQ(guide.status, 0) << guide.err;
  std::vector<std::pair<std::string, std::string>> listed;
  for (const ListedService& service : guide.Services()) {
    listed.emplace_back(service.channel, service.name);
    ASSERT_GE(service.programs.size(), 2u) << service.name;
    // The whole title must match: Latin letters or spaces, then one of the two Japanese endings.
    EXPECT_THAT(service.programs[0].title, testing::MatchesRegex("[A-Za-z ]+(のじかん|をおとどけ)"));
  }
  EXPECT_THAT(listed, ElementsAre(Pair("011", "Zelvanてれび"), Pair("611", "Zelvanてれびわんせぐ"),
                                  Pair("021", "Zelvanにゅうす"), Pair("621", "Zelvanにゅうすわんせぐ")));
}

TEST(IsdbDemo, ScanKeepsTheColumnsOfJapaneseNames) {
  const Outcome scan = RunZvtv({"scan", "isdb-t"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  // The name column is 24 wide, and each kana takes two.
  EXPECT_THAT(scan.out, testing::HasSubstr("  Zelvanてれび" + std::string(12 + 2, ' ') + "ISDB-T://"));
  // Six letters and eight kana fill 6 + 16 = 22 columns, which leaves 2 of padding before the gap
  // of 2.
  EXPECT_THAT(scan.out, testing::HasSubstr("  Zelvanにゅうすわんせぐ" + std::string(2 + 2, ' ') + "ISDB-T://"));
}

TEST(IsdbDemo, FullSegmentPlaysWithItsDataBroadcast) {
  const TempFolder modules;
  // Set for this one run and removed right after it, so that later tests in the process do not
  // inherit the folder.
  setenv("ZVMP_BML_MODULES", modules.Path().c_str(), 1);
  const Outcome play = RunZvtv({"play", "isdb-t", "--seconds", "2"});
  unsetenv("ZVMP_BML_MODULES");
  // A count that starts with 1 to 9 cannot be zero, so at least one picture must have been
  // decoded.
  EXPECT_THAT(play.out, testing::ContainsRegex("Decoded [1-9][0-9]* video frames of 320x180 and [1-9]"))
      << play.err;
  // Exactly one file must have been written; the next check reads it by index.
  ASSERT_THAT(modules.Files(), ElementsAre("0400-0140-0000.module"));
  EXPECT_THAT(std::string(AsText(ReadFile(modules / modules.Files()[0]))),
              testing::HasSubstr("<title>Zelvan One<"));
}

TEST(IsdbDemo, AnotherCountrysModuleFolderHasTheEngine) {
  const Outcome play = RunZvtv({"play", "isdb-t", "--country", "55", "--seconds", "1"});
  EXPECT_EQ(play.status, 0) << play.err;
}

// The picture size of 256x144 tells this service from the full-segment one, which decodes at
// 320x180.
TEST(IsdbDemo, OneSegmentPlays) {
  const Outcome play = RunZvtv({"play", "1seg", "--seconds", "1"});
  EXPECT_THAT(play.out, testing::ContainsRegex("Decoded [1-9][0-9]* video frames of 256x144 and [1-9]"))
      << play.err;
}

}  // namespace
}  // namespace zvmp::test
