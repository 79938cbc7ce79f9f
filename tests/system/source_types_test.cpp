// Every source type that has a control, from the enumeration of the sources to data reaching the engine.
//
// The table says which test plays each type; a type that no other test plays is played here. Without the engine
// (the arm build) only the enumeration is checked.

#include <sstream>

#include <gmock/gmock.h>

#include "system/zvtv.h"
#include "zvmp/source_type.h"

namespace zvmp::test {
namespace {

struct SourceType {
  uint32_t kind;
  const char* name;
  const char* played_by;  ///< "Suite.Test" of the test that plays it, or null when the row plays it here.
  std::vector<std::string> play = {};
  const char* output = "";  ///< What zvtv then prints, as a regular expression.
};

void PrintTo(const SourceType& type, std::ostream* out) { *out << type.name; }

const SourceType kSourceTypes[] = {
    {SOURCE_TYPE_DVBT, "DVB-T", "DvbDemo.PlayDecodesTelevisionAndRadio"},
    {SOURCE_TYPE_CTTB,
     "CTTB",
     nullptr,
     {"play", "cttb", "--seconds", "1"},
     "Playing Zelvan One\nDecoded [1-9][0-9]* video frames of 320x180 and [1-9][0-9]* audio frames\n"},
    {SOURCE_TYPE_ISDBT, "ISDB-T", "IsdbDemo.FullSegmentPlaysWithItsDataBroadcast"},
    {SOURCE_TYPE_ISDBT_1SEG, "ISDB-T 1-Seg", "IsdbDemo.OneSegmentPlays"},
    {SOURCE_TYPE_ATSC, "ATSC", "AtscDemo.Plays"},
    {SOURCE_TYPE_ATSC_MH, "ATSC-M/H", "IpDemo.HasItsGuideAndItsDataReachesTheEngine"},
    {SOURCE_TYPE_DVBH, "DVB-H", "IpDemo.HasItsGuideAndItsDataReachesTheEngine"},
    {SOURCE_TYPE_TDMB, "T-DMB", "Open.PlaysARecordingOfTheTdmbDemo"},
    {SOURCE_TYPE_CMMB, "CMMB", "CmmbDemo.HasItsGuideAndItsDataReachesTheEngine"},
    // A recording, through the tuner for stream files.
    {SOURCE_TYPE_GENERIC_TS, "generic TS", "Open.PlaysARecordingOfTheTdmbDemo"},
    // An HTTP stream from the sources, and a file through a context of its own.
    {SOURCE_TYPE_NETWORK, "network stream and local media", "Open.PlaysAnMp4FromAFileAndFromAServer"},
};

// The sources offer these, and no control takes them.
constexpr uint32_t kWithoutControl[] = {SOURCE_TYPE_DAB, SOURCE_TYPE_DAB_PLUS};

bool HaveEngine() { return std::filesystem::exists(BinFolder() / "ZvAVPlayer.dll"); }

bool IsTestOfThisProgram(std::string_view wanted) {
  const testing::UnitTest& program = *testing::UnitTest::GetInstance();
  for (int suite = 0; suite < program.total_test_suite_count(); ++suite) {
    const testing::TestSuite& tests = *program.GetTestSuite(suite);
    for (int test = 0; test < tests.total_test_count(); ++test) {
      const std::string_view name = tests.GetTestInfo(test)->name();
      // A parameterised test is named once for each of its values.
      if (wanted == std::string(tests.name()) + "." + std::string(name.substr(0, name.find('/')))) return true;
    }
  }
  return false;
}

TEST(SourceTypes, EveryTypeOnOfferHasARow) {
  const Outcome sources = RunZvtv({"sources"});
  ASSERT_EQ(sources.status, 0) << sources.err;
  std::istringstream lines(sources.out);
  std::string line;
  std::getline(lines, line);  // The heading.
  int offered = 0;
  while (std::getline(lines, line)) {
    const uint32_t kind = SourceKindOf(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
    ++offered;
    EXPECT_TRUE(std::ranges::count(kSourceTypes, kind, &SourceType::kind) +
                std::ranges::count(kWithoutControl, kind))
        << line;
  }
  EXPECT_GT(offered, 0);
}

class SourceTypePlayback : public testing::TestWithParam<SourceType> {};

TEST_P(SourceTypePlayback, ReachesTheEngine) {
  const SourceType& type = GetParam();
  if (!HaveEngine()) GTEST_SKIP() << "this build has no engine";
  if (type.played_by != nullptr) {
    EXPECT_TRUE(IsTestOfThisProgram(type.played_by)) << type.played_by;
    return;
  }
  const Outcome played = RunZvtv(type.play);
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_THAT(played.out, testing::MatchesRegex(type.output));
}

INSTANTIATE_TEST_SUITE_P(, SourceTypePlayback, testing::ValuesIn(kSourceTypes));

}  // namespace
}  // namespace zvmp::test
