// ISDB-T and 1-Seg from a scripted tuner, through the real source layer, control and player, to a scripted engine.
#include <gmock/gmock.h>

#include "broadcast/data_carousel.h"
#include "guide/isdbt_service.h"
#include "platform/format.h"
#include "receiver/receiver.h"
#include "scripted_tuner/scripted_driver.h"
#include "support/test_clock.h"
#include "tvcontrol/source_control.h"
#include "zvmp/alert.h"
#include "zvmp/isdbt_control.h"
#include "zvmp/modules/bml.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;
using namespace broadcast;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;

// Centre frequencies in kHz. Channel n lies at 473143 + 6000 * (n - 13), so channel 27 is 473143 +
// 84000 = 557143.
constexpr uint32_t kChannel13 = 473143;
constexpr uint32_t kChannel14 = 479143;
constexpr uint32_t kChannel15 = 485143;
constexpr uint32_t kChannel27 = 557143;
constexpr uint32_t kWidth = 6000;
constexpr uint16_t kFullVideoPid = 0x101;
constexpr uint16_t kOneSegVideoPid = 0x181;
// The size in bytes that a saved channel list grows by for one session. SavedSessions() divides by
// it, so a change of the record's layout shows up there first.
constexpr uint32_t kSessionRecordSize = 5148;

/// A station in both forms, "TV" and "1seg" with its key after them.
struct Station {
  uint8_t key = 1;
  bool brazilian = false;
  bool has_duplicate = false;  ///< "Same", with the components of "TV".
  bool has_full_segment = true;
  bool tells_its_key = true;  ///< In a NIT, or by a well-known network id.
  std::string suffix;
  std::vector<Pmt::Stream> more_streams;
  Bytes program_descriptors;
  uint8_t version = 0;

  // Key 1 gives 0x7FE0, which serves as both the network id and the transport stream id. 0x1234
  // stands outside that numbering, so no key can be derived from it.
  uint16_t Network() const { return static_cast<uint16_t>(tells_its_key ? 0x7FDF + key : 0x1234); }
  // The numbering leaves room below for more services: key 1 gives 0x400 and its duplicate 0x401,
  // while a Brazilian key 5 gives 0xA0.
  uint16_t FullId() const { return static_cast<uint16_t>(brazilian ? 0x20 * key : 0x3F8 + 8 * key); }
  // The bits set here are clear in the full-segment id, so the two ids differ: 0x400 becomes
  // 0x580, and a Brazilian 0xA0 becomes 0xB8. In the first numbering this holds for keys 1 to 16,
  // since key 17 gives 0x480, which has bit 0x80 already.
  uint16_t OneSegId() const { return FullId() | (brazilian ? 0x18 : 0x180); }

  // Takes the id as a parameter because "Same" sends these very components under FullId() + 1. A
  // test also uses it to rebuild the exact section that the data engine must get.
  Pmt FullPmt(uint16_t id) const {
    Pmt pmt = {id, kFullVideoPid, program_descriptors, {{kAvcStream, kFullVideoPid}, {kAacStream, 0x102}}};
    pmt.streams.insert(pmt.streams.end(), more_streams.begin(), more_streams.end());
    return pmt;
  }

  // Collects the PAT and the SDT while the PMTs are added, and so can turn those two into sections
  // only at the end. The one-segment form goes out in every case, while the full form, the
  // duplicate and the NIT depend on the flags.
  Bytes Encode() const {
    TestMultiplex out = {.streams = {kOneSegVideoPid, 0x182}};
    Pat pat = {Network()};
    Sdt sdt = {Network(), Network()};
    // The station's country decides the character coding of its names, so the Brazilian ones skip
    // the ARIB encoding.
    const auto text = [this](const std::string& ascii) {
      return brazilian ? Text(ascii) : AribText(ToUtf16(ascii));
    };
    // Enters one service in the PAT, the SDT and its own PMT together, so that the three agree on
    // its id. The version goes into the PMT alone: a test that changes a station on air raises it,
    // or the new PMT would pass for the one already read.
    const auto add = [&](uint16_t pmt_pid, const Pmt& pmt, const std::string& name) {
      // By this type a one-segment receiver knows which PMTs to wait for.
      const uint8_t type = pmt_pid == kOneSegPmtPid ? kDataService : kTelevisionService;
      // Filled in even for a station without the full form, whose PAT is then not sent.
      pat.programs.push_back({pmt.program_number, pmt_pid});
      sdt.services.push_back(
          {pmt.program_number, ServiceDescriptor(type, {}, text(name + std::to_string(key) + suffix))});
      out.tables.push_back({pmt_pid, {Section(pmt, {.version = version})}});
    };
    if (tells_its_key) {
      const Nit nit = {Network(), {}, {{Network(), Network(), TsInformationDescriptor(key, text("Net"))}}};
      out.tables.push_back({kNitPid, {Section(nit)}});
    }
    if (has_full_segment) add(0x100, FullPmt(FullId()), "TV");
    if (has_duplicate) add(0x110, FullPmt(FullId() + 1), "Same");
    // Uses a fixed PMT PID, which is what lets a receiver find this form in a stream that has no
    // PAT.
    add(kOneSegPmtPid, {OneSegId(), kOneSegVideoPid, {}, {{kAvcStream, kOneSegVideoPid}, {kAacStream, 0x182}}},
        "1seg");
    // Without the full form both the PAT and the full form's video and audio are left out, and the
    // service can be found by its PMT's PID alone.
    if (has_full_segment) {
      out.tables.push_back({kPatPid, {Section(pat)}});
      out.streams.insert(out.streams.end(), {kFullVideoPid, 0x102});
    }
    out.tables.push_back({kSdtPid, {Section(sdt)}});
    out.tables.push_back({kTimePid, {Section(Tot{MakeTime(2026, 1, 31, 20, 10)})}});
    return out.Encode();
  }
};

std::u16string ChannelOf(ITVService& service) { return Query<CTSTVService>(&service)->ChannelText(); }

std::vector<std::u16string> NamesOf(const std::vector<ComPtr<ITVService>>& services) {
  std::vector<std::u16string> names;
  for (const auto& service : services) names.push_back(NameOf(*service));
  return names;
}

class Isdbt : public testing::Test {
 protected:
  Isdbt() {
    // The scripted tuner takes the place of the file tuner, so the source layer finds it by its
    // ordinary search of the tuner folder. Both steps must come before Open().
    fs::remove(bench_.folder / "tuners/ZvFileTuner.dll");
    fs::create_symlink(BinFolder() / "test_modules/ScriptedTuner.dll", bench_.folder / "tuners/ScriptedTuner.dll");
  }

  void Broadcast(uint32_t khz, const Station& station) {
    // The stream is encoded while the lambda is built, before Edit() is entered. A second
    // broadcast on the same frequency replaces the first, which is how tests change a station
    // during playback.
    driver_.Edit([&, stream = station.Encode()](TunerScript& script) { script.air[khz] = stream; });
  }
  void TakeOffAir(uint32_t khz) {
    driver_.Edit([&](TunerScript& script) { script.air.erase(khz); });
  }

  /// In a new player.
  void Open(uint32_t type = SOURCE_TYPE_ISDBT) {
    // This reference belongs to the previous receiver's control and has to go before emplace()
    // destroys that receiver, or it would keep the old control alive beside the new one.
    isdbt_.Reset();
    // The driver, the bench folder and the saved lists outlive the receiver, so a test can call
    // Open() again to see what a new player makes of the same air and files.
    ASSERT_EQ(tv_.emplace(bench_).Open(SOURCE_DELIVERY_LIVE | type), S_OK);
    isdbt_ = tv_->control.As<IIsdbtControlEx>();
  }
  /// Scans channels 13 and 14, and plays "TV1".
  void Watch(const Station& station = {}) {
    // A station that the test has already put on channel 14 is found by this scan too. If it is
    // the same station, "TV1" ends up with two known frequencies.
    Broadcast(kChannel13, station);
    Open();
    tv_->Scan(kChannel13, kChannel14, kWidth);
    Play(u"TV1");
  }
  void Play(std::u16string_view name) {
    // Stops first, so that the state change to playing which follows belongs to the newly selected
    // service and not to the one before.
    tv_->player->Stop();
    tv_->Select(tv_->Service(name).Get());
    tv_->Play();
  }
  void AppendScan(uint32_t khz) {
    // Returns once the scan has completed, so the guide can be read right after. S_OK from the
    // call itself means merely that the scan was accepted.
    ASSERT_EQ(isdbt_->AppendScanRange(khz, khz, kWidth, 0, nullptr), S_OK);
    ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_ScanComplete));
  }

  /// Each service's number, name, frequencies, partners after a '+' and duplicates after a '='.
  std::vector<std::string> Guide() {
    // An example is "011 TV1 485143 557143 +1seg1 =Same1": number 011, two frequencies in the
    // order of the locators, one partner and one duplicate.
    std::vector<std::string> lines;
    for (const auto& service : tv_->Services()) {
      const auto ours = service.As<CTVService>();
      std::u16string line = ChannelOf(*service) + u' ' + NameOf(*service);
      for (const TuneLocator& place : ours->Locators()) line += Format(u" %u", place.FrequencyKhz());
      for (const auto& name : NamesOf(ours->SegmentPartners())) line += u" +" + name;
      for (const auto& name : NamesOf(ours->SameContentServices())) line += u" =" + name;
      lines.push_back(ToUtf8(line));
    }
    return lines;
  }
  size_t SavedSessions() {
    constexpr size_t kHeaderSize = 16;
    // Leaves the list in lists_ as a side effect, and several tests load it from there later.
    // Where this is called therefore decides which state of the guide those tests get back.
    EXPECT_EQ(tv_->scan->SaveChannelList(lists_.Wide().c_str()), S_OK);
    const size_t size = ReadFile(lists_ / lists_.Files().at(0)).size();
    // The file is a header of 16 bytes and whole records. One session makes 16 + 5148 = 5164
    // bytes, and the division below drops the header, as 5164 / 5148 is 1.
    EXPECT_EQ((size - kHeaderSize) % kSessionRecordSize, 0u);
    return size / kSessionRecordSize;
  }
  std::u16string CurrentName() {
    ComPtr<ITVService> service;
    // The result is ignored on purpose: with nothing selected the pointer stays empty and the name
    // comes back as an empty string.
    tv_->scan->GetCurrentService(nullptr, service.Put());
    return service ? NameOf(*service) : u"";
  }
  [[nodiscard]] bool EngineGets(uint16_t pid) {
    // Polls, because the stream reaches the engine some time after Play() has returned.
    return Eventually([&] { return PidsOf(tv_->engine->Received()).contains(pid); });
  }
  template <typename T>
  HRESULT Set(const GUID& id, T value) {
    // Passes the size of T along, so the argument must have the property's exact type: 1u where 32
    // bits are expected, and a SegmentMode for the segment mode.
    return tv_->control->SetProperty(id, &value, sizeof value);
  }
  /// As the notifier would, but with the control's answer.
  HRESULT Tell(uint32_t code, uintptr_t p1 = 0) {
    // Calls the sink directly on the test's thread, so the answer tells whether the event was
    // acted on (S_OK), ignored (S_FALSE) or refused (an error).
    return static_cast<ISourceControl&>(*tv_->control).TunerEventSink().OnEvent(0, code, p1, 0);
  }
  std::vector<LoggedEvent> Events(std::initializer_list<uint32_t> codes) {
    std::vector<LoggedEvent> events = tv_->events->Events();
    // Keeps the order of the log, so a test can check a sequence without naming the unrelated
    // events between its steps.
    std::erase_if(events, [&](const LoggedEvent& event) { return std::ranges::count(codes, event.code) == 0; });
    return events;
  }

  // Members are destroyed from the last to the first: the control and the receiver go while the
  // bench, the driver and the clock they run on still exist. Keep this order when adding members.
  TestClock clock_{1};
  // Two devices that differ in the full-segment capability alone. Open() chooses between the
  // source types with its argument.
  ScriptedDriver driver_{
      {Device("full", kCapIsdbt | kCapFullSegment | kCapLive), Device("one", kCapIsdbt | kCapLive)}};
  Bench bench_;
  TempFolder lists_;
  std::optional<Receiver> tv_;
  ComPtr<IIsdbtControlEx> isdbt_;
};

// Scanning.

TEST_F(Isdbt, AScanFilesEachServiceOnceWithItsFrequenciesPartnerAndDuplicates) {
  // The same station on two frequencies must give one entry with two locators rather than two
  // entries.
  for (const uint32_t khz : {kChannel15, kChannel27}) Broadcast(khz, {.has_duplicate = true});
  Open();
  std::vector<uint32_t> channels;
  tv_->events->SetHandler([&](const LoggedEvent& event) {
    const auto* status = FromParam<ScanStatus>(event.p2);
    if (event.code == ZVMP_EV_DTV_ScanStepDone && status->signal_found) channels.push_back(status->channel);
  });
  tv_->Scan(kChannel13, kChannel27, kWidth);
  // The handler writes to a local vector, so it is removed before that vector is read and goes out
  // of scope.
  tv_->events->SetHandler(nullptr);
  EXPECT_THAT(channels, ElementsAre(15, 27));
  EXPECT_THAT(Guide(), ElementsAre("011 TV1 485143 557143 +1seg1 =Same1", "611 1seg1 485143 557143 +TV1"));
  // The duplicate is missing from the guide as a line of its own, but it is a full service that
  // knows both frequencies.
  EXPECT_EQ(tv_->Service(u"TV1").As<CTVService>()->SameContentServices().at(0).As<CTVService>()->LocatorCount(),
            2u);
  // A finished scan leaves no PID filter open.
  EXPECT_THAT(driver_.Pids(), IsEmpty());
}

// A scan table of one country with one region, whose one range is channel 13.
std::string ScanTable(int country, int region) {
  // The country code doubles as the section's name, so tables for different countries can be
  // joined into one file. Start and end are equal, which makes the range a single step.
  return Format(
      "[%d]\nCountryCode=%d\nDTVType=2\nCountryName=C\nRegionID=%d\nRegionName=R\nNumOfRange=1\n"
      "a=%d\nb=%d\nc=6000\nd=0\n",
      country, country, region, kChannel13, kChannel13);
}

TEST_F(Isdbt, ATableScanNumbersByItsCountryAndMarksTheServicesOfItsRegion) {
  WriteFile(bench_.folder / "ScanConfigISDBT.ini", ScanTable(55, 1) + ScanTable(81, 2));
  Open();
  const auto scan = [&](int32_t country, uint32_t region) {
    ASSERT_EQ(tv_->scan->ScanFromConfigTable(country, region, 0, nullptr), S_OK);
    ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_ScanComplete));
  };
  Broadcast(kChannel13, {.key = 5, .brazilian = true});
  scan(55, 1);
  EXPECT_THAT(Guide(), ElementsAre("05.01 TV5 473143", "05.31 1seg5 473143"));
  // Also writes the list that the end of this test loads, so it has to run while the Brazilian
  // guide is still in place.
  EXPECT_EQ(SavedSessions(), 1u);

  Broadcast(kChannel13, {});
  tv_->Scan(kChannel13, kChannel13, kWidth);
  // A plain scan knows no region and so marks nothing. This is the baseline for the 1 that the
  // table scan gives the same service below.
  EXPECT_EQ(WordProperty(*tv_->Service(u"TV1"), ISDBTServiceOrder), 0u);
  scan(81, 2);
  EXPECT_EQ(WordProperty(*tv_->Service(u"TV1"), ISDBTServiceOrder), 1u);

  // The saved list has the language, which the last scan has changed since.
  ASSERT_EQ(tv_->scan->LoadChannelList(lists_.Wide().c_str()), S_OK);
  EXPECT_THAT(Guide(), ElementsAre("05.01 TV5 473143", "05.31 1seg5 473143"));
}

// A scan sets the SI language, which numbers the services, and the region, whose services come first. A tune by
// locator sets neither, and finds the services as the last scan that started would.
TEST_F(Isdbt, ARefusedScanLeavesTheLanguageAndTheRegionAsTheyWere) {
  WriteFile(bench_.folder / "ScanConfigISDBT.ini", ScanTable(55, 1) + ScanTable(81, 2));
  // The two places differ in numbering and in region, so a refused scan that still changed either
  // setting would show in at least one of them.
  const struct {
    int32_t country;
    uint32_t region;
    Station station;
  } places[] = {{55, 1, {.key = 5, .brazilian = true}}, {81, 2, {}}};
  // The second range ends at 4,294,968 kHz, which is 4,294,968,000 Hz and just above the 32-bit
  // limit of 4,294,967,295. The calls reach tv_ through the fixture when they run, so they act on
  // the receiver of the current place.
  const struct {
    const char* refused;
    std::function<HRESULT()> scan;
    HRESULT answer;
  } refusals[] = {
      {"a step of 0", [&] { return tv_->scan->ScanRange(kChannel13, kChannel13, 0, 0, nullptr); }, E_INVALIDARG},
      {"beyond the tuner", [&] { return tv_->scan->ScanRange(kChannel13, 4'294'968, kWidth, 0, nullptr); },
       E_INVALIDARG},
      {"no such table", [&] { return tv_->scan->ScanFromConfigTable(81, 9999, 0, nullptr); }, E_FAIL},
      {"an append of step 0", [&] { return isdbt_->AppendScanRange(kChannel13, kChannel13, 0, 0, nullptr); },
       E_INVALIDARG},
  };
  // Each service with its order.
  const auto tune = [&](const std::u16string& locator) {
    // Tuning by locator fills the guide afresh from the language and region now in force, which
    // makes those two hidden settings visible in the result.
    tv_->scan->SelectLocatorText(locator.c_str());
    std::vector<std::string> found = Guide();
    // The orders follow the guide lines in the same vector, so one comparison covers numbering,
    // sequence and region. A service without the property counts as 0.
    for (const auto& service : tv_->Services())
      found.push_back(std::to_string(WordProperty(*service, ISDBTServiceOrder).value_or(0)));
    return found;
  };
  for (const auto& [country, region, station] : places) {
    SCOPED_TRACE(country);
    Broadcast(kChannel13, station);
    Open();
    ASSERT_EQ(tv_->scan->ScanFromConfigTable(country, region, 0, nullptr), S_OK);
    ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_ScanComplete));
    const std::u16string locator = LocatorTextOf(*tv_->Services().at(0));
    // The reference is taken through the same tune by locator as the later results, not from the
    // scan, so the two can be compared like for like.
    const std::vector<std::string> found = tune(locator);
    for (const auto& [refused, scan, answer] : refusals) {
      EXPECT_EQ(scan(), answer) << refused;
      EXPECT_EQ(tune(locator), found) << refused;
    }
  }
}

TEST_F(Isdbt, AnAppendScanKeepsTheOtherFrequenciesWithTheirLinksAndTables) {
  Broadcast(kChannel13, {.has_duplicate = true});
  Broadcast(kChannel14, {.key = 2});
  Open();
  tv_->Scan(kChannel13, kChannel13, kWidth);
  AppendScan(kChannel14);
  // Services of the frequency scanned last come before those that were kept, hence 021 ahead of
  // 011.
  const std::vector<std::string> both = {"021 TV2 479143 +1seg2", "621 1seg2 479143 +TV2",
                                         "011 TV1 473143 +1seg1 =Same1", "611 1seg1 473143 +TV1"};
  EXPECT_EQ(Guide(), both);

  // A frequency that is scanned again is replaced.
  AppendScan(kChannel14);
  EXPECT_EQ(Guide(), both);

  // One scan is refused before the guide is emptied, and one finds nothing.
  EXPECT_EQ(isdbt_->AppendScanFromConfigTable(81, 9999, 0, nullptr), E_FAIL);
  EXPECT_EQ(Guide(), both);
  // One session for each of the two frequencies. The call also saves the list that the new player
  // loads at the end.
  EXPECT_EQ(SavedSessions(), 2u);
  // Nothing is on air on channel 27. The scan is accepted and completes, and neither the guide nor
  // the number of sessions may change.
  AppendScan(kChannel27);
  EXPECT_EQ(Guide(), both);
  EXPECT_EQ(SavedSessions(), 2u);

  Open();
  ASSERT_EQ(tv_->scan->LoadChannelList(lists_.Wide().c_str()), S_OK);
  // Compared without regard to order: a load has to bring back the same services and links, but
  // not the sequence that the appending produced.
  EXPECT_THAT(Guide(), testing::UnorderedElementsAreArray(both));
}

TEST_F(Isdbt, AnAppendScanThatTheTunerRefusesBringsEverythingBack) {
  // The tuner declares that it scans by itself, so the append goes through the driver's "Tune".
  // That call is made to fail only after the first scan, which needs it to succeed.
  driver_.Edit(
      [](TunerScript& script) { script.features.flags = TunerFeatures::OwnScanFlag(TunerStandard::kIsdbt); });
  Broadcast(kChannel13, {});
  Open();
  tv_->Scan(kChannel13, kChannel13, kWidth);
  driver_.Edit([](TunerScript& script) { script.results["Tune"] = TunerResult::kFailed; });
  EXPECT_EQ(isdbt_->AppendScanRange(kChannel14, kChannel14, kWidth, 0, nullptr), E_FAIL);
  EXPECT_THAT(Guide(), ElementsAre("011 TV1 473143 +1seg1", "611 1seg1 473143 +TV1"));
  // The guide lines alone would not show a lost session, so the saved list is counted as well.
  EXPECT_EQ(SavedSessions(), 1u);
}

// Presets.

class Presets : public Isdbt {
 protected:
  // The ending is a parameter so that a test can write a file that breaks off in the middle, after
  // a complete and valid service entry.
  void WritePresets(std::string_view ending = "</Presets>") {
    // The network id fills the upper 16 bits and the service id the lower: 0x7FE0 and 0x580 give
    // 0x7FE00580.
    const uint32_t key = uint32_t{kStation.Network()} << 16 | kStation.OneSegId();
    WriteFile(bench_.folder / "CHPreset_1SEG.xml",
              Format(R"(<Presets><Country code="81"><Region code="13"><Service TSName="1seg1" RemoteID="1">
                        <URL string="ISDB-T://557143KHz/6000KHz/?%u/%u/%u"/></Service></Region></Country>%s)",
                     kStation.Network(), kStation.Network(), key, ending));
  }
  HRESULT Load() { return tv_->control.As<IScanConfiguration>()->LoadChannelPresets(81, 13); }

  // Has the one-segment form alone, so its stream carries no PAT. The preset's ids are taken from
  // it and must match what is broadcast.
  const Station kStation = {.has_full_segment = false};
};

TEST_F(Presets, FillTheGuideAndPlayFromAStreamWithoutAPat) {
  Broadcast(kChannel27, kStation);
  Open(SOURCE_TYPE_ISDBT_1SEG);
  // There is no preset file yet. The same call succeeds as soon as one is written, with the source
  // still open.
  EXPECT_EQ(Load(), E_FAIL);
  WritePresets();
  ASSERT_EQ(Load(), S_OK);
  // Presets fill the guide from the file alone, and the tuner is first used when a service is
  // played.
  EXPECT_THAT(driver_.Calls("TuneFrequency"), IsEmpty());

  for (int i = 0; i < 2; ++i) {
    Play(u"1seg1");
    ASSERT_TRUE(EngineGets(kOneSegVideoPid));
  }
  EXPECT_EQ(SavedSessions(), 1u);

  // The broken file is loaded during playback: the failure must leave both the guide and the
  // running service alone, although the entry in the file could still be read.
  WritePresets("<cut");
  EXPECT_EQ(Load(), E_FAIL);
  EXPECT_THAT(Guide(), ElementsAre("611 1seg1 557143"));
  EXPECT_EQ(ValueOf(*tv_->player, &IMediaPlayerControl::GetState), kPlayerPlaying);
}

TEST_F(Presets, LeaveAFullSegmentSourceAsItWas) {
  WritePresets();
  Watch();
  // The file is valid, so the refusal comes from the kind of source. The scanned guide and the
  // current service must survive it.
  EXPECT_EQ(Load(), E_FAIL);
  EXPECT_THAT(tv_->Names(), ElementsAre(u"TV1", u"1seg1"));
  EXPECT_EQ(CurrentName(), u"TV1");
}

TEST_F(Presets, StoppingCutsTheWaitForARemoteControlKeyShort) {
  // Sends no NIT and an unusual network id, so the receiver goes on waiting for a key that does
  // not come.
  Broadcast(kChannel27, {.has_full_segment = false, .tells_its_key = false});
  Open(SOURCE_TYPE_ISDBT_1SEG);
  WritePresets();
  ASSERT_EQ(Load(), S_OK);
  ASSERT_EQ(tv_->scan->SelectServiceByIndex(0), S_OK);
  // The PMTs' filters close before that wait begins.
  ASSERT_TRUE(Eventually([&] { return !driver_.Calls("RemovePid").empty(); }));
  // With the clock stopped the wait cannot run out by itself. If the tune ends now, it is because
  // the selection was cancelled.
  clock_.SetSpeed(TestClock::kStopped);
  EXPECT_EQ(tv_->scan->SelectService(nullptr), S_OK);
  // The tune is reported as done with 1, where the tunes that lead to playback in these tests
  // report 0.
  EXPECT_TRUE(tv_->events->Await(ZVMP_EV_DTV_TuneDone, 1));
  clock_.SetSpeed(1);
}

// Playing.

TEST_F(Isdbt, WithoutThePluginOnlyThePlayingFormIsOpenAndEverySelectionTunes) {
  Watch();
  // The first eight PIDs are open for both forms. The rest belong to the playing one: 0x100 to
  // 0x102 here, and the PMT at 0x1FC8 with 0x181 and 0x182 after the switch.
  EXPECT_THAT(driver_.Pids(), ElementsAre(0x00, 0x10, 0x11, 0x12, 0x14, 0x24, 0x27, 0x29, 0x100, 0x101, 0x102));
  // Clears the tunes of the scan and of the first playback, so that a "TuneFrequency" found below
  // must come from the second selection.
  driver_.ForgetCalls();
  Play(u"1seg1");
  EXPECT_THAT(driver_.Calls("TuneFrequency"), Not(IsEmpty()));
  EXPECT_THAT(driver_.Pids(), ElementsAre(0x00, 0x10, 0x11, 0x12, 0x14, 0x24, 0x27, 0x29, 0x181, 0x182, 0x1FC8));
  EXPECT_EQ(tv_->events->Count(ZVMP_EV_CMD_PartnerSelect), 0u);
}

TEST_F(Isdbt, ASecondConnectIsRefusedAndNamesNoRecordingExtension) {
  Open();
  // A single Open() already logs this event twice, so the check is that the refused call adds no
  // third one.
  const std::vector<uint32_t> connected = {ZVMP_EV_DTV_Connected, ZVMP_EV_DTV_Connected};
  ASSERT_EQ(tv_->events->Codes(ZVMP_EV_DTV_Connected, ZVMP_EV_DTV_Connected), connected);
  EXPECT_EQ(tv_->control->Connect(nullptr), S_FALSE);
  EXPECT_EQ(tv_->events->Codes(ZVMP_EV_DTV_Connected, ZVMP_EV_DTV_Connected), connected);
}

TEST_F(Isdbt, RecordsTheServiceToATrpFile) {
  const TempFolder out;
  Watch();
  tv_->settings->SetSettingString(ZVMP_PROP_RECORD_FOLDER, out.Wide().c_str());
  ASSERT_EQ(tv_->player.As<IRecording>()->StartRecording(), S_OK);
  const size_t before = tv_->engine->ReceivedSize();
  // Waits for four more blocks than had arrived when recording began, so the file has something
  // from the running stream to hold.
  ASSERT_TRUE(Eventually([&] { return tv_->engine->ReceivedSize() > before + 4 * ScriptedEngine::kBlockSize; }));
  // Closing ends the recording, and only then is the file looked up and read.
  tv_->player->Close();
  ASSERT_THAT(out.Files(), ElementsAre(testing::MatchesRegex("TV1_.*\\.trp")));
  // The tables that describe the service must be in the file beside its video and audio, or the
  // recording could not be found its way through on playback.
  EXPECT_THAT(PidsOf(ReadFile(out / out.Files()[0])), IsSupersetOf({0x00, 0x10, 0x11, 0x100, 0x101, 0x102}));
}

TEST_F(Isdbt, ListsTheEnginesCaptionsAndSelectsOne) {
  const auto stream = [](uint16_t pid, uint8_t tag) {
    return Pmt::Stream{kPrivatePesStream, pid,
                       Join({StreamIdentifierDescriptor(tag), DataComponentDescriptor(8, {0x3D})})};
  };
  Watch({.more_streams = {stream(0x130, 0x30), stream(0x138, 0x38)}});
  // The engine's own list decides what is offered: its two entries, 4 and 1, come out as "jpn" and
  // "eng", although the PMT's descriptors say nothing of languages.
  tv_->engine->Preset(EngineConfig::kCaptionList, EngineCaptionList{2, {{4}, {1}}});
  const auto service = tv_->Service(u"TV1");
  ComPtr<IEnumComponents> list;
  ASSERT_EQ(isdbt_->GetSubtitleComponents(service.Get(), list.Put()), S_OK);
  const auto captions = RemainingItems(list.Get());
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(TextOf(*captions[0], &IComponent::GetName), u"SUB NO1(jpn)");
  EXPECT_EQ(TextOf(*captions[1], &IComponent::GetName), u"SUB NO2(eng)");

  captions[1]->SetSelection(kComponentSelected);
  EXPECT_EQ(isdbt_->SelectSubtitleComponent(service.Get(), captions[1].Get()), S_OK);
  // The engine is told the position in its list, counted from 0, so the second caption is 1.
  EXPECT_EQ(tv_->engine->Config<int32_t>(EngineConfig::kCaptionIndex), 1);

  ASSERT_EQ(isdbt_->GetSuperimposeComponents(service.Get(), list.Put()), S_OK);
  // The second private stream of the PMT does not turn up as a superimpose, and a caption that was
  // accepted as a subtitle is refused in that role.
  EXPECT_THAT(RemainingItems(list.Get()), IsEmpty());
  EXPECT_EQ(isdbt_->SelectSuperimposeComponent(service.Get(), captions[1].Get()), E_FAIL);
}

TEST_F(Isdbt, AnEmergencyInThePmtReachesTheHostEvenWhileThePicturesAreDropped) {
  Watch();
  std::vector<uint32_t> areas(2);
  tv_->events->SetHandler([&](const LoggedEvent& event) {
    // Goes in as the room in the vector, here 2 for the two areas broadcast below, and is passed
    // by address for the answer.
    auto count = static_cast<uint32_t>(areas.size());
    if (event.code != ZVMP_EV_EAS_AlertReceived) return;
    FromParam<IEasAlert>(event.p1)->GetAreaCodes(areas.data(), &count);
  });
  // From this hint on the pictures are dropped. The changed PMT that follows must be read all the
  // same.
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_SegmentHint, 3), S_OK);
  Broadcast(kChannel13, {.program_descriptors = EmergencyInformationDescriptor(0x400, true, false, {0x34D, 0x5A5}),
                         .version = 1});
  ASSERT_TRUE(tv_->events->Await(ZVMP_EV_EAS_AlertReceived));
  tv_->player->Close();
  EXPECT_THAT(areas, ElementsAre(0x34D, 0x5A5));
  // The alert went to the host, and the bytes of the PMT that carried it must not be among what
  // the engine got.
  EXPECT_THAT(std::string(AsText(tv_->engine->Received())),
              Not(testing::HasSubstr(
                  std::string(AsText(EmergencyInformationDescriptor(0x400, true, false, {0x34D, 0x5A5}))))));
}

TEST_F(Isdbt, CaInformationThatComesLateIsNotLost) {
  Watch();
  ComPtr<ICAStatus> cas;
  // Until the tuner has reported on CA there is no interface at all. After a report of "none"
  // there is one, but without the extended texts.
  EXPECT_EQ(tv_->control->GetCAInterface(cas.Put()), E_NOINTERFACE);
  driver_.Raise(TunerEvent::kCaInfoChanged, 0);
  ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_CaInfoUnavailable));
  ASSERT_EQ(tv_->control->GetCAInterface(cas.Put()), S_OK);
  EXPECT_FALSE(cas.As<ICAStatusEx>());

  // Every text fills its field.
  const std::u16string record = std::u16string(10, u'2') + std::u16string(30, u't') + std::u16string(10, u'1');
  driver_.Edit([&](TunerScript& script) {
    // The record is 10 + 30 + 10 = 50 characters of 16 bits, hence 100 bytes. It has no
    // terminators, so a reader that looked for one would run into the next field.
    script.properties[TunerPropertyId::kCaInfo] = ToBytes({reinterpret_cast<const uint8_t*>(record.data()), 100});
  });
  // The fields are read in the order in which they lie in the record: characters 0 to 9, 10 to 39
  // and 40 to 49.
  const auto expect_texts = [&] {
    ASSERT_EQ(tv_->control->GetCAInterface(cas.Put()), S_OK);
    const auto extended = cas.As<ICAStatusEx>();
    ASSERT_TRUE(extended);
    EXPECT_EQ(ValueOf(*extended, &ICAStatusEx::GetShortText2), record.substr(0, 10));
    EXPECT_EQ(ValueOf(*extended, &ICAStatus::GetText1), record.substr(10, 30));
    EXPECT_EQ(ValueOf(*extended, &ICAStatusEx::GetShortText1), record.substr(40));
  };
  driver_.Raise(TunerEvent::kCaInfoChanged, 1);
  ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_CaInfoAvailable));
  expect_texts();
  // A new player raises no event here and must read the property by itself, as the change happened
  // before it existed.
  Open();
  expect_texts();
}

// Segment switching.

class Segments : public Isdbt {
 protected:
  Segments() {
    // Set in the constructor because the plugin has to be in place before Open() builds the
    // player.
    bench_.modules.InstallCustomizePlugin().switches_segments = true;
    // A live tuner that refused to be rewound would be tuned again at every Play.
    driver_.Edit([](TunerScript& script) { script.SetProperty(TunerPropertyId::kPosition, uint64_t{0}); });
  }
  [[nodiscard]] bool PlaysAgain() {
    return tv_->events->Await(ZVMP_EV_PLAYER_StateChanged, kPlayerPlaying).has_value();
  }
};

TEST_F(Segments, AHintMovesPlaybackToThePartnerWithoutATuneAndThenHoldsOff) {
  Watch();
  // With switching on, the PMT and the components of both forms are open at once, which is why a
  // switch needs no tune.
  EXPECT_THAT(driver_.Pids(), IsSupersetOf({0x100, 0x101, 0x102, 0x1FC8, 0x181, 0x182}));
  // Hint 1 asks for the full segment, which is already playing, so there is nothing to do.
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_SegmentHint, 1), S_FALSE);
  // Stopped before the switch, so that the hold-off starts at a known moment and can be measured
  // to the millisecond.
  clock_.SetSpeed(TestClock::kStopped);
  driver_.ForgetCalls();
  tv_->events->Clear();

  driver_.Raise(TunerEvent::kSegmentHint, 2);
  ASSERT_TRUE(PlaysAgain());
  const auto events =
      Events({ZVMP_EV_PLAYER_StateChanged, ZVMP_EV_CMD_PartnerSelect, ZVMP_EV_DTV_TuneBegin, ZVMP_EV_DTV_TuneDone});
  const auto is = [](uint32_t code, uintptr_t p1) { return testing::FieldsAre(code, p1, testing::_); };
  // The switch stops, announces the partner, goes through a begin and an end of tuning for the
  // host's sake, and plays again. Codes written as numbers also pin the values that hosts see.
  EXPECT_THAT(events, ElementsAre(is(0x20001, 1), is(0xF2015, 0), is(0x30009, 0), is(0x3000A, 0), is(0x20001, 3)));
  EXPECT_EQ(CurrentName(), u"1seg1");

  // The hold-off lasts 3000 ms: at 2999 the hint is still ignored, and one millisecond later it
  // would be obeyed.
  clock_.Advance(2999ms);
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_SegmentHint, 1), S_FALSE);
  clock_.Advance(1ms);
  // Data needs a running clock to reach the engine, so time is let go before the wait below.
  clock_.SetSpeed(1);
  EXPECT_TRUE(EngineGets(kOneSegVideoPid));
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_SegmentHint, 1), S_OK);
  ASSERT_TRUE(PlaysAgain());
  EXPECT_EQ(CurrentName(), u"TV1");
  // The calls were cleared before the first switch, so this covers both directions: no tune and no
  // filter closed.
  EXPECT_THAT(driver_.Calls("TuneFrequency"), IsEmpty());
  EXPECT_THAT(driver_.Calls("RemovePid"), IsEmpty());
  tv_->scan->SelectService(nullptr);
  EXPECT_THAT(driver_.Pids(), IsEmpty());
}

TEST_F(Segments, TheHostsModeSwitchesAtOnceAndOutranksHints) {
  Watch();
  ASSERT_TRUE(PlaysAgain());
  // One byte is the wrong size for this property, and it is refused before the value matters.
  EXPECT_EQ(Set(DTVPROP_SegmentMode, uint8_t{1}), E_INVALIDARG);
  EXPECT_EQ(Set(DTVPROP_SegmentMode, SegmentMode::kFullSegment), S_FALSE);
  EXPECT_EQ(Set(DTVPROP_SegmentMode, SegmentMode::kOneSegment), S_OK);
  ASSERT_TRUE(PlaysAgain());
  EXPECT_EQ(CurrentName(), u"1seg1");
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_SegmentHint, 1), S_FALSE);

  tv_->player->Stop();
  // With the player stopped there is nothing to switch, but the property reads back as the new
  // mode all the same. The error must not be taken to mean that the mode is still kOneSegment.
  EXPECT_EQ(Set(DTVPROP_SegmentMode, SegmentMode::kFullSegment), E_ACCESSDENIED);
  SegmentMode mode{};
  uint32_t size = sizeof mode;
  EXPECT_EQ(tv_->control->GetProperty(DTVPROP_SegmentMode, &mode, &size), S_OK);
  EXPECT_EQ(mode, SegmentMode::kFullSegment);
}

TEST_F(Segments, AChangeOfEitherFormsComponentsKeepsBothOpen) {
  Watch();
  // The higher version makes the PMT count as changed. Picking up 0x103 must not close the
  // one-segment filters.
  Broadcast(kChannel13, {.more_streams = {{kAacStream, 0x103}}, .version = 1});
  ASSERT_TRUE(Eventually([&] { return driver_.Pids().contains(0x103); }));
  EXPECT_THAT(driver_.Pids(), IsSupersetOf({0x181, 0x182}));

  // S_FALSE, as the partner is already open. From here the full form is the one in the background,
  // and its next change must be followed too, with 0x103 closed as it leaves the PMT.
  EXPECT_EQ(tv_->scan->SelectService(tv_->Service(u"1seg1").Get()), S_FALSE);
  Broadcast(kChannel13, {.more_streams = {{kAacStream, 0x104}}, .version = 2});
  ASSERT_TRUE(Eventually([&] { return driver_.Pids().contains(0x104); }));
  EXPECT_THAT(driver_.Pids(), Not(Contains(0x103)));
}

TEST_F(Segments, ThePartnerOfAServiceThatWasOnlyLoadedIsTuned) {
  Watch();
  EXPECT_EQ(SavedSessions(), 1u);
  Open();
  ASSERT_EQ(tv_->scan->LoadChannelList(lists_.Wide().c_str()), S_OK);
  // Loading makes "TV1" current without having received its multiplex, so the partner's filters
  // are not open and the shortcut without a tune must not be taken.
  ASSERT_EQ(CurrentName(), u"TV1");
  Play(u"1seg1");
  EXPECT_TRUE(EngineGets(kOneSegVideoPid));
}

// The relocation search.

class Relocation : public Isdbt {
 protected:
  void LoseSignal() {
    Watch();
    // The search runs only with the host's leave, which this property gives.
    ASSERT_EQ(Set(DTVPROP_StoredFlag, 1u), S_OK);
    TakeOffAir(kChannel13);
    // Forgets the events of the scan and the first playback, or the waits that follow could be met
    // by those.
    tv_->events->Clear();
  }
  void Alarm() { monitor_.ReportQuality(3); }
  void ExpectPlaybackAt(uint32_t khz, std::u16string_view name = u"TV1") {
    ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_RelocationFound));
    // These waits follow the order of the recovery: the frequency is found, the tune ends with 0,
    // and playback resumes.
    ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_TuneDone, 0));
    ASSERT_TRUE(tv_->events->Await(ZVMP_EV_PLAYER_StateChanged, kPlayerPlaying));
    EXPECT_TRUE(EngineGets(kFullVideoPid));
    // The last tune must be the one to the new frequency, so a search that went on after its find
    // would fail here.
    EXPECT_EQ(driver_.Calls("TuneFrequency").back(), Format("TuneFrequency %u", khz));
    EXPECT_EQ(CurrentName(), name);
  }
  std::vector<LoggedEvent> SearchEvents() { return Events({0x3001E, 0x3001F, 0x30020, 0x30021, 0x30022, 0x30023}); }

  // Installed while the fixture is built, before any player exists. The bench is a member of the
  // base class and so is ready by then.
  ScriptedStatusMonitor& monitor_ = bench_.modules.InstallStatusMonitor();
};

TEST_F(Relocation, SweepsPastAnotherBroadcasterToWhereTheMultiplexHasMoved) {
  LoseSignal();
  Broadcast(kChannel14, {.key = 2});
  Broadcast(kChannel15, {});
  Alarm();
  ExpectPlaybackAt(kChannel15);
  // Two rounds try the known frequency, channel 13, and the third sweeps the band. Channel 14 has
  // a signal but another network, so the sweep goes on to channel 15.
  const LoggedEvent expected[] = {{0x3001E},
                                  {0x3001F},
                                  {0x30022, kChannel13, 13},
                                  {0x3001F},
                                  {0x30022, kChannel13, 13},
                                  {0x3001F},
                                  {0x30023, kChannel13, 13},
                                  {0x30023, kChannel14, 14},
                                  {0x30023, kChannel15, 15},
                                  {0x30020}};
  EXPECT_THAT(SearchEvents(), ElementsAreArray(expected));
  // The new frequency moves to the front for both forms, and the old one stays behind it as a
  // place to try later.
  EXPECT_THAT(Guide(), ElementsAre("011 TV1 485143 473143 +1seg1", "611 1seg1 485143 473143 +TV1"));

  // The multiplex left behind is no service's first, and so gives a load nothing.
  EXPECT_EQ(SavedSessions(), 1u);
  ASSERT_EQ(tv_->scan->LoadChannelList(lists_.Wide().c_str()), S_OK);
  EXPECT_THAT(Guide(), ElementsAre("011 TV1 485143 +1seg1", "611 1seg1 485143 +TV1"));
}

TEST_F(Relocation, TriesTheKnownFrequenciesFirst) {
  // On air before LoseSignal(), whose scan covers channel 14 as well, so it becomes a second known
  // frequency. The first round then finds it and no sweep is needed.
  Broadcast(kChannel14, {});
  LoseSignal();
  Alarm();
  ExpectPlaybackAt(kChannel14);
  const LoggedEvent expected[] = {
      {0x3001E}, {0x3001F}, {0x30022, kChannel13, 13}, {0x30022, kChannel14, 14}, {0x30020}};
  EXPECT_THAT(SearchEvents(), ElementsAreArray(expected));
}

TEST_F(Relocation, PlaysTheSuccessorOfAServiceThatWasRenamed) {
  LoseSignal();
  // The service id is still 0x400, but the name and the components differ. The search must accept
  // it as the same service and take over its new name.
  Broadcast(kChannel15, {.suffix = "b", .more_streams = {{kAacStream, 0x103}}});
  Alarm();
  ExpectPlaybackAt(kChannel15, u"TV1b");
}

TEST_F(Relocation, NeedsTheHostsLeaveAndAService) {
  Watch();
  // The two conditions have answers of their own: without leave the alarm is not supported, and
  // with leave but no service it comes at the wrong time.
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_MonitorAlarm), E_NOTIMPL);
  Set(DTVPROP_StoredFlag, 1u);
  tv_->scan->SelectService(nullptr);
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_MonitorAlarm), E_UNEXPECTED);
}

TEST_F(Relocation, SweepsAgainAndAgainAndRefusesOtherWorkUntilItIsStopped) {
  LoseSignal();
  Alarm();
  // 767143 kHz is channel 62, as (767143 - 473143) / 6000 = 49 steps above channel 13. Waiting for
  // it twice shows that a fruitless sweep is followed by another.
  for (int sweep = 0; sweep < 2; ++sweep) ASSERT_TRUE(tv_->events->Await(ZVMP_EV_DTV_RelocationFullSweep, 767143));
  EXPECT_EQ(Tell(ZVMP_EV_TUNER_MonitorAlarm), S_FALSE);
  EXPECT_EQ(tv_->scan->ScanRange(kChannel13, kChannel13, kWidth, 0, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(isdbt_->AppendScanRange(kChannel13, kChannel13, kWidth, 0, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(tv_->control.As<IScanConfiguration>()->LoadChannelPresets(81, 13), E_ACCESSDENIED);

  EXPECT_EQ(tv_->scan->StopScan(), S_OK);
  // Back on air only after the search is stopped, or a sweep might find the service and end the
  // search by itself.
  Broadcast(kChannel13, {});
  Play(u"TV1");
  EXPECT_TRUE(tv_->events->Await(ZVMP_EV_DTV_RelocationNotFound));
}

TEST_F(Relocation, CloseCutsTheWaitOnASilentFrequencyShort) {
  LoseSignal();
  // An empty multiplex: there is a signal to lock on to, but no table arrives, so the search has
  // to wait.
  driver_.Edit([](TunerScript& script) { script.air[kChannel13] = TestMultiplex().Encode(); });
  clock_.SetSpeed(TestClock::kStopped);
  Alarm();
  // These three filters show that the search has reached its wait for tables. Closing earlier
  // would test something else.
  ASSERT_TRUE(Eventually([&] { return driver_.Pids() == std::set<uint32_t>{0x11, 0x12, 0x27}; }));
  // Called while the clock still stands, so the wait cannot have timed out and must have been cut
  // short.
  tv_->player->Close();
  clock_.SetSpeed(1);
  EXPECT_THAT(tv_->events->Codes(ZVMP_EV_DTV_RelocationFound, ZVMP_EV_DTV_RelocationNotFound),
              ElementsAre(ZVMP_EV_DTV_RelocationNotFound));
}

TEST_F(Relocation, ASinkMaySelectAServiceOrCloseFromAnyOfItsEvents) {
  for (const uint32_t code :
       {ZVMP_EV_DTV_RelocationStarted, ZVMP_EV_DTV_RelocationKnownFrequencies, ZVMP_EV_DTV_RelocationFullSweep}) {
    for (const bool close : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << code << (close ? " close" : " select"));
      LoseSignal();
      tv_->events->SetHandler([&](const LoggedEvent& event) {
        if (event.code != code) return;
        // Put on air from within the event, since the signal has to be missing until the search is
        // under way and present for the selection to succeed.
        Broadcast(kChannel13, {});
        // Runs inside the search's own callback. A close or a selection that waited for the search
        // to end would wait for itself.
        EXPECT_EQ(close ? tv_->player->Close() : tv_->scan->SelectService(tv_->Service(u"1seg1").Get()), S_OK);
      });
      Alarm();
      ASSERT_TRUE(tv_->events->Await(code));
      // A selection ends in a completed tune and a close in a disconnect, and in neither case may
      // the search still report a find.
      ASSERT_TRUE(tv_->events->Await(close ? ZVMP_EV_DTV_DisconnectEnd : ZVMP_EV_DTV_TuneDone, 0));
      EXPECT_EQ(CurrentName(), close ? u"" : u"1seg1");
      tv_->player->Close();
      EXPECT_EQ(tv_->events->Count(ZVMP_EV_DTV_RelocationFound), 0u);
      // A thread that closed the player holds it until its event returns, and must not outlast the scripted engine.
      tv_->settings.Reset();
      // AddRef() and then Release() is the way to read the count. It must fall to 1, the test's
      // own reference, which is also why the settings pointer is dropped first.
      ASSERT_TRUE(Eventually([&] { return tv_->player->AddRef(), tv_->player->Release() == 1; }));
    }
  }
}

// Data broadcasting.

class ScriptedBmlEngine final : public ComObject<IBmlEngine> {
 public:
  HRESULT Start(const BmlEngineInit* given) override {
    init = *given;
    // Copies the text itself, as the structure holds just a pointer to a folder name that belongs
    // to the caller.
    folder = given->module_folder;
    return Log("Start");
  }
  HRESULT Stop() override {
    // Calls back from within Stop(), so the context given to Start() must still be valid and the
    // control must not hold a lock that its callback needs.
    init.on_event(init.context, kBmlEventIdle, 0);
    return Log("Stop");
  }
  HRESULT SetMode(uint32_t mode) override { return Log("SetMode " + std::to_string(mode)); }
  HRESULT PushData(const uint8_t* data, uint32_t size, BmlData kind) override {
    Append(kind == BmlData::kPmtSection ? pmt : stream, {data, size});
    // PMTs are logged and stream blocks are not: the number of blocks varies from run to run and
    // would make the list of calls unpredictable.
    return kind == BmlData::kPmtSection ? Log("PMT") : S_OK;
  }
  HRESULT Reserved1() override { return Log("Reserved"); }
  HRESULT Reserved2() override { return Log("Reserved"); }
  HRESULT Reserved3() override { return Log("Reserved"); }
  HRESULT Reserved4() override { return Log("Reserved"); }

  // To be read once the player is closed.
  BmlEngineInit init;
  std::u16string folder;
  std::vector<std::string> calls;
  zvmp::Bytes pmt;
  zvmp::Bytes stream;

 private:
  HRESULT Log(std::string call) {
    calls.push_back(std::move(call));
    return S_OK;
  }
};

TEST_F(Isdbt, ADataBroadcastStartsTheBmlEngineWhichGetsAllThatIsRead) {
  Station station;
  // Ten carousels, from 0x140 to 0x149, two more than the engine's structure has room for.
  for (uint16_t pid = 0x140; pid < 0x14A; ++pid) station.more_streams.push_back({kDataCarouselStream, pid});
  // Without the module the service plays all the same, and the next playback tries again.
  Watch(station);
  EXPECT_EQ(SavedSessions(), 1u);
  tv_->player->Stop();

  const fs::path file = BinFolder() / "test_modules/ScriptedBml.dll";
  const auto module = platform::Module::Load(file.string());
  const auto bml = MakeObject<ScriptedBmlEngine>();
  // Hands the engine to the library before the player loads it. The link below leads to the same
  // file, so the player gets this very object, which the test can inspect afterwards.
  module.Find<void(IBmlEngine*)>("AttachBmlEngine")(bml.Get());
  fs::create_symlink(file, bench_.folder / kBmlEngineModuleName);
  tv_->Select(tv_->Service(u"1seg1").Get());
  // The one-segment form has no carousel, so selecting it must not start the engine.
  EXPECT_EQ(tv_->events->Count(ZVMP_EV_DTV_BmlEngineStart), 0u);

  // With a position to rewind to, Play() does not tune a second time after the selection, and the
  // engine is started once.
  driver_.Edit([](TunerScript& script) { script.SetProperty(TunerPropertyId::kPosition, uint64_t{0}); });
  Play(u"TV1");
  ASSERT_TRUE(EngineGets(kFullVideoPid));
  const auto control = tv_->control;  // Keeps the callbacks' context alive.
  tv_->player->Close();
  EXPECT_EQ(tv_->events->Count(ZVMP_EV_DTV_BmlEngineStart), 1u);
  EXPECT_THAT(bml->calls, ElementsAre("Start", "PMT", "SetMode 1", "Stop"));
  // One complete section, built again from the station with the service id 0x400 of key 1, and not
  // a PMT that arrived twice.
  EXPECT_EQ(bml->pmt, Section(station.FullPmt(0x400)));
  EXPECT_EQ(bml->stream, tv_->engine->Received());
  EXPECT_EQ(bml->folder, bench_.folder.Wide());

  const BmlEngineInit& init = bml->init;
  // The service key joins the ids as 0x7FE0 << 16 | 0x400 = 0x7FE00400. The count stops at 8,
  // though the PMT has ten carousels.
  EXPECT_THAT(std::tie(init.original_network_id, init.transport_stream_id, init.service_key, init.component_count),
              testing::FieldsAre(0x7FE0, 0x7FE0, 0x7FE00400, 8));
  // The first seven carousels keep their places, and the eighth place holds the last one, 0x149.
  // So 0x147 and 0x148 are missing.
  EXPECT_THAT(init.component_pids, ElementsAre(0x140, 0x141, 0x142, 0x143, 0x144, 0x145, 0x146, 0x149));
  // The accepted and refused numbers are partly neighbours (2 and 3, 12 and 13, 19 and 20), so a
  // limit that is off by one is noticed.
  for (const uint32_t request : {2, 12, 20, 25}) EXPECT_EQ(init.on_capability(init.context, request), S_OK);
  for (const uint32_t request : {0, 3, 13, 19}) EXPECT_EQ(init.on_capability(init.context, request), E_FAIL);
}

}  // namespace
}  // namespace zvmp::test
