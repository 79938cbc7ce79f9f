// What a DVB-T scan tries, counted at a scripted tuner: every frequency it was asked for, or none.
#include <gmock/gmock.h>

#include "platform/format.h"
#include "receiver/receiver.h"
#include "scripted_tuner/scripted_driver.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

constexpr uint32_t kLiveDvbt = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBT;

class RangeScan : public testing::Test {
 protected:
  RangeScan() {
    fs::remove(bench_.folder / "tuners/ZvFileTuner.dll");
    fs::create_symlink(BinFolder() / "test_modules/ScriptedTuner.dll", bench_.folder / "tuners/ScriptedTuner.dll");
    driver_.Edit([](TunerScript& script) {
      script.air[474000] = DvbMultiplex{0x1001, {{1, "News", 1}}}.Build().Encode();
      script.air[490000] = DvbMultiplex{0x1002, {{2, "Sport", 2}}}.Build().Encode();
    });
    EXPECT_EQ(tv_.Open(kLiveDvbt), S_OK);
    // The status is a copy that lasts only while its event is told.
    tv_.events->SetHandler([this](const LoggedEvent& event) {
      if (event.code == ZVMP_EV_DTV_ScanStepDone) percents_.push_back(FromParam<ScanStatus>(event.p2)->percent);
      if (event.code == ZVMP_EV_DTV_ScanComplete) end_ = *FromParam<ScanStatus>(event.p2);
    });
    driver_.ForgetCalls();
  }
  ~RangeScan() override { tv_.events->SetHandler(nullptr); }

  /// The kHz of each frequency that the tuner was asked to tune.
  std::vector<uint32_t> Tried() const {
    std::vector<uint32_t> khz;
    for (const std::string& call : driver_.Calls("TuneFrequency ")) khz.push_back(std::stoul(call.substr(14)));
    return khz;
  }
  /// What the scan's end reports.
  ScanStatus Completed() {
    EXPECT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ScanComplete));
    return end_;
  }
  void ExpectPercentsRiseTo100() {
    ASSERT_FALSE(percents_.empty());
    EXPECT_TRUE(std::ranges::is_sorted(percents_));
    EXPECT_EQ(percents_.back(), 100u);
  }
  /// The end of a scan that tried all it was asked and found both multiplexes.
  ScanStatus CompletedWhole() {
    const ScanStatus end = Completed();
    EXPECT_EQ(end.percent, 100u);
    ExpectPercentsRiseTo100();
    EXPECT_THAT(tv_.Names(), ElementsAre(u"News", u"Sport"));
    return end;
  }

  ScriptedDriver driver_{{Device("usb0", kCapDvbt | kCapLive)}};
  Bench bench_;
  Receiver tv_{bench_};
  std::vector<uint32_t> percents_;
  ScanStatus end_;
};

TEST_F(RangeScan, TriesEveryFrequencyOfALongRange) {
  ASSERT_EQ(tv_.scan->ScanRange(100000, 858000, 1000, 0, nullptr), S_OK);
  const ScanStatus end = CompletedWhole();

  const std::vector<uint32_t> tried = Tried();
  ASSERT_EQ(tried.size(), 759u);
  for (size_t i = 0; i < tried.size(); ++i) ASSERT_EQ(tried[i], 100000 + 1000 * i);
  EXPECT_EQ(end.steps_done, 759u);
  EXPECT_EQ(end.multiplexes_found, 2u);
}

TEST_F(RangeScan, TriesEveryFrequencyOfEachRangeOfATable) {
  // Two ranges: 301 frequencies, and 3 of another step.
  WriteFile(bench_.folder / "ScanConfigDVBT.ini",
            "[Wide]\nCountryCode=47\nDTVType=1\nCountryName=Norway\nRegionID=1\nRegionName=Wide\nNumOfRange=2\n"
            "a=100000\nb=400000\nc=1000\nd=0\na=474000\nb=490000\nc=8000\nd=0\n");
  ASSERT_EQ(tv_.scan->ScanFromConfigTable(47, 1, 0, nullptr), S_OK);
  const ScanStatus end = CompletedWhole();

  const std::vector<uint32_t> tried = Tried();
  ASSERT_EQ(tried.size(), 304u);
  EXPECT_EQ(tried[300], 400000u);
  EXPECT_THAT(std::vector(tried.end() - 3, tried.end()), ElementsAre(474000, 482000, 490000));
  EXPECT_EQ(end.step_count, 304u);
}

TEST_F(RangeScan, ARangeThatTheTunerCannotTakeWholeIsRefusedAndTheGuideKept) {
  // A region whose second range ends beyond the most kHz that a tuner's request holds.
  WriteFile(bench_.folder / "ScanConfigDVBT.ini",
            "[Beyond]\nCountryCode=47\nDTVType=1\nCountryName=Norway\nRegionID=2\nRegionName=Beyond\nNumOfRange=2\n"
            "a=474000\nb=490000\nc=8000\nd=0\na=4294000\nb=4295000\nc=1000\nd=0\n");
  tv_.Scan(474000, 474000, 8000);
  driver_.ForgetCalls();
  tv_.events->Clear();
  const struct {
    uint32_t start, end, step;
  } refused[] = {
      {474000, 858000, 0},
      {0, 0, 0},
      {474000000, 858000000, 8000000},  // Hz, by mistake
      {4294000, 4295000, 1000},
  };
  for (const auto& [start, end, step] : refused) {
    EXPECT_EQ(tv_.scan->ScanRange(start, end, step, 0, nullptr), E_INVALIDARG) << start << "-" << end;
  }
  EXPECT_EQ(tv_.scan->ScanFromConfigTable(47, 2, 0, nullptr), E_INVALIDARG);
  EXPECT_THAT(Tried(), ElementsAre());
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_ScanProgress), 0u);
  EXPECT_THAT(tv_.Names(), ElementsAre(u"News"));

  // The highest frequency that it takes is scanned.
  ASSERT_EQ(tv_.scan->ScanRange(4294967, 4294967, 1000, 0, nullptr), S_OK);
  EXPECT_EQ(Completed().steps_done, 1u);
  EXPECT_THAT(Tried(), ElementsAre(4294967));
}

}  // namespace
}  // namespace zvmp::test
