/*
 * Tests ATSC-MH reception through the control, first with a tuner that delivers IP streams and
 * then with a guide engine module. In chip mode, ChipRig puts guide datagrams on the air and the
 * scan collects them by platform. In engine mode, the module reports the services, fed either by
 * the guide file that EngineRig writes or by a small engine object that a test attaches. Station
 * and GuideText make the guide for both. Most tests scan or open, wait for events, and then look
 * at the list of services or the calls that reached the tuner.
 */
#include "broadcast/mobile_guide.h"
#include "guide/ip_components.h"
#include "platform/module.h"
#include "tvcontrol/ip_rig.h"

namespace zvmp::test {
namespace {

using namespace broadcast;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kType = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_ATSC_MH;
constexpr char kGuideModule[] = "ZvServiceGuide.dll";
constexpr unsigned kChannel = 15;
constexpr unsigned kFrequency = 479000;

// The minor number is also the last byte of the address, so station 2 sends to 239.0.0.2. Stations
// with the same number share their addresses, which the platform id must then tell apart.
MobileService Station(uint16_t minor, const std::string& name, int programs = 1) {
  const std::array<uint8_t, 4> host = {239, 0, 0, static_cast<uint8_t>(minor)};
  MobileService service = {1, minor, name, {{host, 5000}, 90000, "Z0LgDQ==,aM4="}, {{host, 5002}, 48000, "1190"}};
  for (int i = 0; i < programs; ++i) {
    // Programs follow each other without a gap. The first runs from 23:00 on 31 January to 0:30 on
    // 1 February, across the end of a day and a month.
    const Time start = MakeTime(2026, 1, 31, 23) + i * std::chrono::minutes(90);
    service.programs.push_back({"Show " + std::to_string(i), "About it", start, start + std::chrono::minutes(90)});
  }
  return service;
}

std::string GuideText(const std::vector<MobileService>& services) {
  return MobileGuideText(kChannel, kFrequency, services);
}

struct ChipRig : IpRig {
  explicit ChipRig(bool with_work_folder = true) : IpRig("ATSC-MH-siano", kCapAtscMh | kCapLive) {
    bench.Install(kGuideModule);
    // Puts the one frequency on the air that belongs to kChannel.
    driver->Edit([](TunerScript& script) { script.air[kFrequency] = {0}; });
    tv.sets_work_folder = with_work_folder;
    // This answer is the expected one and not a broken set-up: the tests go on to scan with the
    // same receiver.
    EXPECT_EQ(tv.Open(kType), E_ACCESSDENIED);
  }

  void AddGuide(uint32_t platform, std::string_view name, const std::vector<MobileService>& services) {
    // The datagrams carry just the low byte of the platform id, so 70000 becomes 112 there, while
    // AddPlatform gets the whole number.
    AddPlatform(platform, name, MobileGuideDatagrams(GuideText(services), 50, static_cast<uint8_t>(platform)));
  }
  // Channel 15 has the guides, with a channel that has none on either side.
  HRESULT StartScan(uint32_t step = 6) { return tv.scan->ScanRange(14, 16, step, 0, nullptr); }
};

TEST(AtscMhChipMode, ScansSavesLoadsAndPlays) {
  ChipRig rig;
  Receiver& tv = rig.tv;
  rig.AddGuide(5, "../Five", {Station(1, "One", 2), Station(2, "")});
  // An id that a record cannot hold, and a service with the ids of another platform's.
  rig.AddGuide(70000, "Other", {Station(1, "Three")});
  const ScanStatusLog steps(*tv.events, ZVMP_EV_DTV_ScanStepDone);
  ASSERT_EQ(rig.StartScan(), S_OK);
  ASSERT_TRUE(rig.BroadcastUntil(ZVMP_EV_DTV_ScanComplete));
  // Whole percentages of three steps, rounded down.
  EXPECT_THAT(steps.Of(&ScanStatus::percent), ElementsAre(33, 66, 100));
  EXPECT_THAT(steps.Of(&ScanStatus::channel), ElementsAre(14, 15, 16));
  // The number found so far: nothing on 14, three services from two platforms on 15, and no more
  // on 16.
  EXPECT_THAT(steps.Of(&ScanStatus::services_found), ElementsAre(0, 3, 3));
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
  // The scan is complete but still open, and until StopScan a selection is refused.
  EXPECT_EQ(tv.scan->SelectServiceByIndex(0), E_ACCESSDENIED);
  ASSERT_EQ(tv.scan->StopScan(), S_OK);

  const TempFolder lists;
  // Each round saves what the round before has loaded, so a loss or a change on the way through
  // the file would show in the next one.
  for (int round = 0; round < 3; ++round) {
    // Station 2 has no name and gets one from its ids: 1 * 65536 + 2 = 65538.
    ASSERT_THAT(tv.Names(), ElementsAre(u"One", u"Streaming CHANNEL 65538", u"Three"));
    ASSERT_EQ(tv.scan->SaveChannelList(lists.Wide().c_str()), S_OK);
    // The file has a header of 16 bytes and a record for each platform, not for each service:
    // three services, but two records.
    EXPECT_EQ(ReadFile(lists / lists.Files().at(0)).size(), 16u + 2 * 5144);
    ASSERT_EQ(tv.scan->LoadChannelList(lists.Wide().c_str()), S_OK);
  }
  // A platform's name has no say in where its guide is stored. The one called "../Five" gets a
  // file beside the other's.
  EXPECT_THAT(rig.bench.work.Files(), testing::Each(testing::StartsWith(Format("EPG/%u/platform_", kType))));

  const auto one = tv.Service(u"One");
  EXPECT_THAT(TitlesOf(*one), ElementsAre(u"Show 0", u"Show 1"));
  const auto schedule = FirstSchedule(*ComPtr<ITVProgram>::Adopt(one->GetProgram(0)));
  // The end carries over into the next month, and the weekday is worked out as well: 1 February
  // 2026 is a Sunday, 0.
  EXPECT_EQ(ValueOf(*schedule, &ITVSchedule::GetEnd), (SYSTEMTIME{2026, 2, 0, 1, 0, 30}));
  EXPECT_EQ(ValueOf(*schedule, &ITVSchedule::GetDuration), (SYSTEMTIME{.hour = 1, .minute = 30}));
  EXPECT_EQ(ValueOf(*one.As<IATSCMHTVService>(), &IATSCMHTVService::GetChannel), kChannel);
  EXPECT_EQ(LocatorTextOf(*one), u"ATSC-MH://CH15/?/PLATFORMID=5");
  EXPECT_EQ(SampleOf(*tv.control, ComponentsOf(one).at(0)), std::tuple(35, 90000, Bytes(), Bytes()));
  EXPECT_EQ(SampleOf(*tv.control, ComponentsOf(one).at(1)), std::tuple(37, 48000, Hex("1190"), Bytes()));

  // Drops the calls made by the scan, so that the one TuneFrequency below must come from the
  // selection.
  rig.driver->ForgetCalls();
  tv.Select(tv.Service(u"Three").Get());
  EXPECT_THAT(rig.driver->Calls("TuneFrequency"), ElementsAre("TuneFrequency 479000"));
  // "One" uses the same address and port on platform 5. The stream must be opened with the full id
  // 70000, or the wrong service would play.
  EXPECT_TRUE(rig.IsOpen("70000 239.0.0.1:5000"));
}

TEST(AtscMhChipMode, ADeletedListTakesItsPlatformsAlong) {
  ChipRig rig;
  rig.AddGuide(5, "Five", {Station(1, "One")});
  ASSERT_EQ(rig.StartScan(), S_OK);
  ASSERT_TRUE(rig.BroadcastUntil(ZVMP_EV_DTV_ScanComplete));
  ASSERT_EQ(rig.tv.scan->StopScan(), S_OK);
  const TempFolder lists;
  // The folder has no list yet, and deleting succeeds all the same. What it must drop is the
  // record of platform 5 in memory.
  ASSERT_EQ(rig.tv.scan->DeleteChannelList(lists.Wide().c_str()), S_OK);
  ASSERT_EQ(rig.tv.scan->SaveChannelList(lists.Wide().c_str()), S_OK);
  // Just the header is left. A file like that loads with S_FALSE, as there is nothing in it.
  EXPECT_EQ(ReadFile(lists / lists.Files().at(0)).size(), 16u);
  EXPECT_EQ(rig.tv.scan->LoadChannelList(lists.Wide().c_str()), S_FALSE);
  EXPECT_THAT(rig.tv.Names(), IsEmpty());
}

// The guides are kept in the work folder, and a list is only as good as they are.
TEST(AtscMhChipMode, AListWhoseGuidesCannotBeFoundIsNeitherSavedNorLoaded) {
  const TempFolder lists;
  const auto file = lists / Format("TVCCookie%u", kType);
  const std::string_view earlier = "an earlier list";
  // The round without a work folder comes first, since it needs the earlier list in place. The
  // second round then overwrites that file.
  for (const bool with_work_folder : {false, true}) {
    ChipRig rig(with_work_folder);
    rig.AddGuide(5, "Five", {Station(1, "One")});
    ASSERT_EQ(rig.StartScan(), S_OK);
    ASSERT_TRUE(rig.BroadcastUntil(ZVMP_EV_DTV_ScanComplete));
    ASSERT_EQ(rig.tv.scan->StopScan(), S_OK);
    ASSERT_THAT(rig.tv.Names(), ElementsAre(u"One"));
    if (!with_work_folder) {
      WriteFile(file, earlier);
      EXPECT_EQ(rig.tv.scan->SaveChannelList(lists.Wide().c_str()), E_FAIL);
      // A refused save must leave the list of an earlier session byte for byte as it was.
      EXPECT_EQ(ReadFile(file), Bytes(earlier.begin(), earlier.end()));
      continue;
    }
    ASSERT_EQ(rig.tv.scan->SaveChannelList(lists.Wide().c_str()), S_OK);
    // The list file stays and the guides go, so that loading fails because of the guides alone.
    // The names listed before must not survive that.
    std::filesystem::remove_all(rig.bench.work / "EPG");
    EXPECT_EQ(rig.tv.scan->LoadChannelList(lists.Wide().c_str()), E_FAIL);
    EXPECT_THAT(rig.tv.Names(), IsEmpty());
  }
}

TEST(AtscMhChipMode, APlatformThatTimesOutGetsNoServices) {
  ChipRig rig;
  rig.AddGuide(5, "Five", {Station(1, "One")});
  auto cut_short = MobileGuideDatagrams(GuideText({Station(2, "Two")}), 50);
  // Without its last datagram the guide never becomes whole, and the platform is given up when its
  // time is over.
  cut_short.pop_back();
  rig.AddPlatform(7, "Seven", cut_short);
  const ScanStatusLog steps(*rig.tv.events, ZVMP_EV_DTV_ScanStepDone);
  ASSERT_EQ(rig.StartScan(0), S_OK);
  // Names the guide stream of platform 7, the one that holds up the scan.
  ASSERT_TRUE(rig.BroadcastUntilTheScanEnds("7 224.0.23.60:4937"));
  EXPECT_THAT(rig.tv.Names(), ElementsAre(u"One"));
  // With step 0 the scan counts as one step.
  EXPECT_THAT(steps.Of(&ScanStatus::percent), ElementsAre(100, 100, 100));
}

TEST(AtscMhChipMode, CountsTheChannelsOfItsRange) {
  const struct {
    // A step other than 0 does not set the stride: 14 to 16 with step 6 still counts three
    // channels. Step 0 counts as one, and so does a range that runs backwards.
    uint32_t start, end, step, step_count;
  } cases[] = {{14, 16, 6, 3}, {14, 16, 0, 1}, {16, 14, 1, 1}};
  ChipRig rig;
  const ScanStatusLog starts(*rig.tv.events, ZVMP_EV_DTV_ScanProgress);
  for (const auto& [start, end, step, step_count] : cases) {
    ASSERT_EQ(rig.tv.scan->ScanRange(start, end, step, 0, nullptr), S_OK);
    ASSERT_TRUE(rig.tv.events->Await(ZVMP_EV_DTV_ScanComplete));
    ASSERT_EQ(rig.tv.scan->StopScan(), S_OK);
    rig.tv.events->Clear();
    // Clear empties the receiver's events, while starts keeps its entries from the earlier cases.
    // The last entry is therefore the one for this case.
    EXPECT_EQ(starts.Of(&ScanStatus::step_count).back(), step_count) << start << "-" << end;
  }
}

TEST(AtscMhChipMode, AGuideFilterThatIsRefusedEndsTheStepOfItsChannel) {
  ChipRig rig;
  rig.AddGuide(5, "Five", {Station(1, "One")});
  rig.AddGuide(7, "Seven", {Station(2, "Two")});
  rig.driver->Edit([](TunerScript& script) { script.results["OpenIpStream"] = TunerResult::kFailed; });
  ASSERT_EQ(rig.StartScan(), S_OK);
  ASSERT_TRUE(rig.tv.events->Await(ZVMP_EV_DTV_ScanComplete));
  // Two platforms are on the channel, but after the first refusal the other is not tried.
  EXPECT_THAT(rig.driver->Calls("OpenIpStream"), ElementsAre("OpenIpStream 224.0.23.60:4937"));
  EXPECT_THAT(rig.tv.Names(), IsEmpty());
}

TEST(AtscMhChipMode, StopsAndClosesWhileAGuideIsAwaited) {
  ChipRig rig;
  // A platform without datagrams keeps the scan waiting for a guide that does not come.
  rig.AddPlatform(5, "Silent");
  ASSERT_EQ(rig.StartScan(), S_OK);
  // Waiting for the open stream makes sure that the stop comes in the middle of the wait and not
  // before it.
  ASSERT_TRUE(rig.AwaitStream("5 224.0.23.60:4937"));
  EXPECT_EQ(rig.tv.scan->StopScan(), S_OK);
  EXPECT_EQ(rig.tv.events->Count(ZVMP_EV_DTV_ScanFailed), 1u);
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());

  // The same once more, now ended by closing the player and not by stopping the scan.
  ASSERT_EQ(rig.StartScan(), S_OK);
  ASSERT_TRUE(rig.AwaitStream("5 224.0.23.60:4937"));
  rig.tv.player->Close();
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
}

TEST(AtscMh, DoesNotConnectWithoutTheGuideEngine) {
  Bench bench;
  Receiver tv(bench);
  // Nothing has been installed on this bench. With the module in place the same call answers
  // E_ACCESSDENIED.
  EXPECT_EQ(tv.Open(kType), E_FAIL);
}

/// Starts, and refuses the rest.
class RefusingEngine final : public ComObject<IServiceGuideEngine> {
 public:
  // Starting must succeed, so that the refusal the test sees is that of the scan.
  ModuleResult Start(const EngineStartRecord*) override { return ZVMP_OK; }
  ModuleResult Stop(uint32_t) override { return ZVMP_OK; }
  ModuleResult Prepare(uint32_t) override { return ZVMP_OK; }
  ModuleResult SetParameter(ServiceGuideParameter, const void*, uint32_t) override { return ZVMP_E_FAIL; }
  ModuleResult StartScan() override { return ZVMP_E_FAIL; }
  ModuleResult GetRecordCount(uint32_t, uint32_t*) override { return ZVMP_E_FAIL; }
  ModuleResult GetRecords(uint32_t, uint32_t*, ServiceGuideRecord*) override { return ZVMP_E_FAIL; }
  ModuleResult GetRecordBody(uint32_t, uint32_t, uint32_t*, uint32_t, uint32_t,
                             ServiceGuideScheduleEntry*) override {
    return ZVMP_E_FAIL;
  }
  ModuleResult SelectService(uint32_t, uint32_t, uint32_t) override { return ZVMP_E_FAIL; }
  ModuleResult StopService(uint32_t, uint32_t) override { return ZVMP_OK; }
  ModuleResult OpenPlatform(uint32_t) override { return ZVMP_E_FAIL; }
};

TEST(AtscMhEngineMode, AScanThatTheEngineRefusesFailsAndEnds) {
  const auto engine = MakeObject<RefusingEngine>();
  const std::filesystem::path file = BinFolder() / "test_modules/ScriptedGuide.dll";
  const auto module = platform::Module::Load(file.string());
  // Hands the engine to the module. The link made below leads to the same file, so the receiver
  // reaches this engine when it loads the module under its usual name.
  module.Find<void(IServiceGuideEngine*)>("AttachServiceGuideEngine")(engine.Get());
  Bench bench;
  std::filesystem::create_symlink(file, bench.folder / kGuideModule);
  Receiver tv(bench);
  // The connect scan's failure, and not a scan that found nothing.
  EXPECT_EQ(tv.Open(kType, u""), E_FAIL);
  // The same failure twice shows that the refused scan was ended and does not stand in the way of
  // the next.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(tv.scan->ScanRange(0, 0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(tv.events->Count(ZVMP_EV_DTV_ScanProgress), 0u);
  tv.player->Close();
  AwaitRelease(tv);
}

/// Has one service, "One", which it describes by an SDP file of this name.
class DescribingEngine final : public ComObject<IServiceGuideEngine> {
 public:
  explicit DescribingEngine(std::string_view sdp_path) { CopyText(sdp_path, description_.sdp_path); }

  ModuleResult Start(const EngineStartRecord* record) override {
    // Report calls this, so Start has to come before a scan or a selection.
    on_event_ = record->on_event;
    return ZVMP_OK;
  }
  ModuleResult Stop(uint32_t) override { return ZVMP_OK; }
  ModuleResult Prepare(uint32_t) override { return ZVMP_OK; }
  ModuleResult SetParameter(ServiceGuideParameter, const void*, uint32_t) override { return ZVMP_E_FAIL; }
  // The completion is reported before StartScan returns, on the caller's own thread. The receiver
  // must cope with an event from inside its own call.
  ModuleResult StartScan() override { return Report(ServiceGuideEvent::kScanComplete, nullptr); }
  ModuleResult GetRecordCount(uint32_t, uint32_t* count) override {
    *count = 1;
    return ZVMP_OK;
  }
  ModuleResult GetRecords(uint32_t, uint32_t* count, ServiceGuideRecord* records) override {
    records[0] = {.first_id = 1, .second_id = 2};
    CopyText("One", records[0].name);
    *count = 1;
    return ZVMP_OK;
  }
  ModuleResult GetRecordBody(uint32_t, uint32_t, uint32_t*, uint32_t, uint32_t,
                             ServiceGuideScheduleEntry*) override {
    return ZVMP_E_FAIL;
  }
  ModuleResult SelectService(uint32_t, uint32_t, uint32_t) override {
    // The event gets a pointer to a member, which stays valid for as long as the engine lives.
    return Report(ServiceGuideEvent::kServiceDescribed, &description_);
  }
  ModuleResult StopService(uint32_t, uint32_t) override { return ZVMP_OK; }
  ModuleResult OpenPlatform(uint32_t) override { return ZVMP_E_FAIL; }

 private:
  ModuleResult Report(ServiceGuideEvent event, const void* data) {
    on_event_.function(on_event_.context, event, 0, data);
    return ZVMP_OK;
  }

  Callback<int32_t(void*, ServiceGuideEvent, uint32_t, const void*)> on_event_;
  ServiceDescriptionEvent description_;
};

TEST(AtscMhEngineMode, TunesToTheNameOfAnSdpFileThatItCannotRead) {
  constexpr char kUnreadable[] = "/nonexistent/zv.sdp";
  const auto engine = MakeObject<DescribingEngine>(kUnreadable);
  const std::filesystem::path file = BinFolder() / "test_modules/ScriptedGuide.dll";
  const auto module = platform::Module::Load(file.string());
  module.Find<void(IServiceGuideEngine*)>("AttachServiceGuideEngine")(engine.Get());
  IpRig rig("atsc-mh", kCapAtscMh | kCapLive);
  std::filesystem::create_symlink(file, rig.bench.folder / kGuideModule);
  // The tuner knows the name.
  rig.driver->Edit([&](TunerScript& script) { script.named[ToUtf16(kUnreadable)] = {0}; });
  ASSERT_EQ(rig.tv.Open(kType, u""), S_OK);
  rig.tv.Select(rig.tv.Service(u"One").Get());
  // The path itself is handed to the tuner in place of a frequency.
  EXPECT_THAT(rig.driver->Calls("TuneFrequency"), ElementsAre(Format("TuneFrequency %s", kUnreadable)));
  rig.tv.player->Close();
  AwaitRelease(rig.tv);
}

TEST(AtscMh, ARecordsStreamsStayWithinTheirFields) {
  // Both numbers are larger than their fields: nine streams come down to eight components, and a
  // configuration of 100000 bytes to 516.
  ServiceGuideRecord record = {.stream_count = 9};
  record.streams[0] = {.codec = ServiceGuideCodec::kAac, .configuration_size = 100000};
  const auto service = MakeObject<CTVService>();
  EXPECT_TRUE(SetRecordStreamComponents(*service, record));
  const auto components = ComponentsOf(service);
  ASSERT_EQ(components.size(), 8u);
  EXPECT_EQ(ReadStreamFormat(components[0].data)->configurations[0].size, 516u);
  // A stream without a codec still gets a component, but one with no format data.
  EXPECT_THAT(components[1].data, IsEmpty());
}

/// On the file tuner.
struct EngineRig {
  EngineRig() {
    bench.Install(kGuideModule);
    WriteGuide(Station(2, "Two"));
    // One packet, sent to the address and port of the audio stream of Station 2, so playing "Two"
    // must deliver its text.
    bench.Broadcast(kFrequency, PcapFile({{{{239, 0, 0, 2}, 5002}, TextBytes("sound")}}), ".pcap");
  }

  void WriteGuide(const MobileService& second) {
    // Broken lines at the end of the guide. The tests expect "One" and "Two" in spite of them, and
    // no third service.
    const std::string damaged = "service 1 x Broken\nprogram 2026-01-31 20:00 5 Stray|\n";
    WriteFile(bench.folder / "new", GuideText({Station(1, "One"), second}) + damaged);
    std::filesystem::create_directory(bench.folder / "EXPWAY");
    // The guide is written elsewhere and then renamed into place, so the engine, which watches for
    // changes, cannot read one that is half written.
    std::filesystem::rename(bench.folder / "new", bench.folder / "EXPWAY/guide.txt");
  }

  Bench bench;
  Receiver tv{bench};
};

TEST(AtscMhEngineMode, ListsEachServiceOnceAndPlaysWhatTheEngineDescribes) {
  EngineRig rig;
  Receiver& tv = rig.tv;
  ASSERT_EQ(tv.Open(kType), E_ACCESSDENIED);
  const ScanStatusLog steps(*tv.events, ZVMP_EV_DTV_ScanStepDone);
  tv.Scan(0, 0, 0);
  // The range given is all zeros. The channel reported is the one in the guide.
  EXPECT_THAT(steps.Of(&ScanStatus::channel), ElementsAre(kChannel));
  // In this mode the scan alone lists nothing. The services appear with LoadChannelList, which
  // takes no folder here.
  EXPECT_THAT(tv.Names(), IsEmpty());
  // Loading a second time must not list the services twice.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(tv.scan->StopScan(), S_OK);
    EXPECT_EQ(tv.scan->LoadChannelList(nullptr), S_OK);
    ASSERT_THAT(tv.Names(), ElementsAre(u"One", u"Two"));
  }

  const auto two = tv.Service(u"Two");
  // The components are known once the engine has described the service, which it does on
  // selection.
  EXPECT_THAT(ComponentsOf(two), IsEmpty());
  for (int round = 0; round < 2; ++round) {
    tv.Select(two.Get());
    // Selecting again replaces the components. If they were added, there would be four.
    ASSERT_EQ(ComponentsOf(two).size(), 2u);
  }
  // The audio comes first here and the video second. The two byte strings are the parts of the
  // video configuration in Station, before and after the comma.
  EXPECT_EQ(SampleOf(*tv.control, ComponentsOf(two)[1]), std::tuple(35, 90000, Hex("6742E00D"), Hex("68CE")));
  tv.Play();
  EXPECT_THAT(std::string(AsText(tv.engine->Received(0))), testing::StartsWith("sound"));
}

TEST(AtscMhEngineMode, AServiceThatIsDescribedAgainStartsAgainAndStaysSelected) {
  EngineRig rig;
  Receiver& tv = rig.tv;
  ASSERT_EQ(tv.Open(kType, u""), S_OK);
  const auto two = tv.Service(u"Two");
  tv.Select(two.Get());
  // Both ports differ from the 5002 of the first guide and from each other, so each new guide is a
  // change that must lead to a new start.
  for (const uint16_t port : {uint16_t{6000}, uint16_t{7000}}) {
    MobileService moved = Station(2, "Two");
    moved.audio.address.port = port;
    rig.WriteGuide(moved);
    ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_TuneDone));
    EXPECT_EQ(ReadStreamFormat(ComponentsOf(two).at(0).data)->port, port);
  }
  int32_t index = -1;
  EXPECT_EQ(tv.scan->GetCurrentService(&index, nullptr), S_OK);
  // "Two" is still the current service, at the same place in the list.
  EXPECT_EQ(index, 1);
}

TEST(AtscMhEngineMode, FollowsTheEnginesSchedulesAndMayBeClosedFromItsEvent) {
  EngineRig rig;
  Receiver& tv = rig.tv;
  ASSERT_EQ(tv.Open(kType, u""), S_OK);
  const auto two = tv.Service(u"Two");
  EXPECT_THAT(TitlesOf(*two), ElementsAre(u"Show 0"));

  // The player then holds the last reference to the control, and that the module.
  tv.scan.Reset();
  tv.control.Reset();
  tv.events->SetHandler([&](const LoggedEvent& event) {
    // Closes from inside the event, on the thread that delivers it, and just for updates of this
    // service.
    if (event.code == ZVMP_EV_PGD_ProgramUpdate && event.p2 == ToParam(two.Get())) tv.player->Close();
  });
  rig.WriteGuide(Station(2, "Two", 70));
  // A schedule has room for 64.
  EXPECT_TRUE(tv.events->Await(ZVMP_EV_PGD_ProgramUpdate, 64));
  EXPECT_EQ(two->GetProgramCount(), 64);
  // The handler may call Close for more than one update, but the connection must end once.
  EXPECT_EQ(tv.events->Count(ZVMP_EV_DTV_DisconnectEnd), 1u);
  AwaitRelease(tv);
}

}  // namespace
}  // namespace zvmp::test
