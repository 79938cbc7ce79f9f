// CMMB from our five modules, through the control and the player, to the engine.
#include "broadcast/cmmb.h"

#include <cstddef>
#include <cstring>

#include <gmock/gmock.h>

#include "guide/cmmb_service.h"
#include "guide/enumerator.h"
#include "receiver/receiver.h"
#include "source/source_context.h"
#include "tvcontrol/cmmb/emergency.h"
#include "zvmp/media_subtypes.h"

namespace zvmp::test {
namespace {

using namespace broadcast;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
namespace fs = std::filesystem;

constexpr uint32_t kLive = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_CMMB;
constexpr uint32_t kStored = SOURCE_DELIVERY_STORED | SOURCE_TYPE_CMMB;
constexpr char kDemux[] = "ZvCmmbDemux_ce.dll";
constexpr char kEsg[] = "ZvCmmbEsgDecoder_armv4i.dll";
constexpr char kCa[] = "ZvCmmbCa_armv4i.dll";
const Time kEight = MakeTime(2010, 3, 11, 20);

std::vector<std::u16string> NamesOf(const Receiver& tv) {
  std::vector<std::u16string> names;
  for (const auto& service : tv.Services()) names.push_back(*TextOf(*service, &ITVService::GetName));
  return names;
}

std::vector<GUID> CodecsOf(ITVService* service) {
  std::vector<GUID> codecs;
  for (const auto& component : Query<CTVService>(service)->Components())
    codecs.push_back(component->Values().type->subtype);
  return codecs;
}

// Looks for the bytes anywhere from the offset on. A caller that wants new data passes the size
// received before, so that an older copy does not count. As long as less than that has arrived,
// nothing is found.
bool EngineGets(const Receiver& tv, const Bytes& wanted, size_t from = 0) {
  return Eventually([&] {
    const Bytes received = tv.engine->Received();
    return AsText(received).find(AsText(wanted), from) != std::string_view::npos;
  });
}

/// The next sample that the engine gets; none at the end.
std::optional<Bytes> ReadSample(IDigitalTVControl& control) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  EXPECT_TRUE(Eventually([&] { return (size = control.ReadData(ToParam(&data), nullptr, nullptr)) != 0; }));
  return size > 0 ? std::optional(Bytes(data, data + size)) : std::nullopt;
}

/// As the demultiplexer lays it out: a count, which need not be true, and the entries.
Bytes EmergencyTable(uint32_t count, const std::vector<CmmbEmergencyEntry>& entries) {
  // Just the part before the first entry; the entries are appended behind it.
  Bytes table(offsetof(CmmbEmergencyTable, first));
  std::memcpy(table.data(), &count, sizeof count);
  for (const CmmbEmergencyEntry& entry : entries)
    Append(table, {reinterpret_cast<const uint8_t*>(&entry), sizeof entry});
  return table;
}

class Cmmb : public ::testing::Test {
 protected:
  // The air and the modules are ready before a test begins. Tests that change a multiplex call
  // GoOnAir again to send the new one.
  Cmmb() {
    // The store of alerts is in the current folder.
    fs::current_path(bench_.work.Path());
    for (const char* module : {kDemux, kEsg, kCa, "ZvCmmbMediaSample_armv4i.dll", "tuners/ZeRozuDavev_ezid4.uzu"})
      bench_.Install(module);
    GoOnAir();
  }
  // Runs before bench_ and its work folder are destroyed, so the current folder is not one that is
  // about to go.
  ~Cmmb() override { fs::current_path(previous_folder_); }

  void GoOnAir() {
    bench_.Broadcast(474000, first_.Encode(), ".cmmb");
    bench_.Broadcast(490000, second_.Encode(), ".cmmb");
  }
  void OpenAndScan(Receiver& tv) {
    ASSERT_EQ(tv.Open(kLive), S_OK);
    // Three frequencies, of which the middle one, 482000, carries nothing.
    tv.Scan(474000, 490000, 8000);
  }
  /// Plays the first multiplex from a file.
  void OpenRecording(Receiver& tv) {
    WriteFile(bench_.work / "old.cmmb", first_.Encode());
    ASSERT_EQ(tv.Open(kStored, (bench_.work.Wide() + u"old.cmmb").c_str()), S_OK);
    ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_TuneDone));
  }

  // The second frame is far larger than its neighbours, so frames of very different sizes pass
  // through the same path.
  const std::vector<Bytes> frames_ = {CmmbFrame(5, 0), CmmbFrame(5, 1, 100'000), CmmbFrame(5, 2)};
  // The tests count on these values: a program that ends on the half hour, one longer than a day,
  // a radio service, and a data service that must not be listed.
  CmmbMultiplex first_ = {
      1,
      0x102,
      "Zelvan",
      kEight,
      {{1, "News", CmmbService::kTv, 5, frames_, {{7, kEight, 5400s, "Evening"}, {8, kEight, 90000s, "Marathon"}}},
       {2, "Talk", CmmbService::kRadio, 6, {CmmbFrame(6, 0)}},
       {3, "Stocks", CmmbService::kData}}};
  // One service that needs an entitlement, on the other frequency, and entitled to begin with.
  CmmbMultiplex second_ = {
      1, 3, "Zelvan", kEight, {{4, "Pay", CmmbService::kTv, 7, {CmmbFrame(7, 0)}, {}, CmmbService::kEntitled}}};
  // Initialised before the body of the constructor changes the current folder, so it holds the
  // earlier one.
  const fs::path previous_folder_ = fs::current_path();
  Bench bench_{20};
};

TEST_F(Cmmb, AScanListsTelevisionAndRadioWithTheirPrograms) {
  Receiver tv(bench_);
  using Report = std::array<uint32_t, 3>;
  std::vector<Report> reports;
  tv.events->SetHandler([&](const LoggedEvent& event) {
    // Lets just the scan events through, since p2 of other events need not be a ScanStatus.
    if (event.code < ZVMP_EV_DTV_ScanProgress || event.code > ZVMP_EV_DTV_ScanComplete) return;
    const auto& status = *FromParam<ScanStatus>(event.p2);
    reports.push_back({event.code, status.frequency, status.signal_found});
  });
  OpenAndScan(tv);
  // One start, a step for each of the three frequencies and one end. The signal flag is 0 on
  // 482000, and the end repeats the last step.
  EXPECT_THAT(reports,
              ElementsAre(Report{0x30005, 474000, 0}, Report{0x30006, 474000, 1}, Report{0x30006, 482000, 0},
                          Report{0x30006, 490000, 1}, Report{0x30008, 490000, 1}));
  // ScanRange takes megahertz, where Receiver::Scan above got kilohertz. A step of 6 is refused,
  // while 8 is accepted in the tests below.
  EXPECT_EQ(tv.scan->ScanRange(474, 490, 6, 0, nullptr), E_INVALIDARG);
  ASSERT_THAT(NamesOf(tv), ElementsAre(u"News", u"Talk", u"Pay"));
  const auto services = tv.Services();
  // The last two numbers are packed from two halves: 1 * 65536 + 0x102 = 65794, and 474 * 65536 +
  // 1 = 31064065, with the frequency in megahertz and the service's id.
  EXPECT_EQ(LocatorTextOf(*services[0]), u"CMMB://474000KHz/8000KHz/?-1/65794/31064065");
  EXPECT_THAT(CodecsOf(services[0].Get()), ElementsAre(MEDIASUBTYPE_H264, MEDIASUBTYPE_AAC));
  EXPECT_THAT(CodecsOf(services[1].Get()), ElementsAre(MEDIASUBTYPE_CMMBAudio3));

  ASSERT_THAT(TitlesOf(*services[0]), ElementsAre(u"Evening", u"Marathon"));
  const auto programs = services[0].As<CTVService>()->ProgramSnapshot();
  // 5400 seconds from 20:00 end at 21:30. The 4 is the weekday, a Thursday.
  EXPECT_THAT(ValueOf(*FirstSchedule(*programs[0]), &ITVSchedule::GetEnd), FieldsAre(2010, 3, 4, 11, 21, 30, 0, 0));
  // 90000 seconds are 25 hours, which stay in the hour field and are not carried into a day.
  EXPECT_EQ(ValueOf(*FirstSchedule(*programs[1]), &ITVSchedule::GetDuration), SYSTEMTIME{.hour = 25});
}

TEST_F(Cmmb, TheEngineGetsTheFramesByteForByteLiveAndThroughTimeShift) {
  Receiver tv(bench_);
  OpenAndScan(tv);
  // The locator that the scan wrote must lead back to the same service, without adding another one
  // to the list.
  ASSERT_EQ(tv.scan->SelectLocatorText(LocatorTextOf(*tv.Services().at(0)).c_str()), S_OK);
  ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_TuneDone));
  EXPECT_EQ(tv.Services().size(), 3u);
  tv.Play();
  const Bytes loop = Join({frames_[0], frames_[1], frames_[2]});
  ASSERT_TRUE(EngineGets(tv, loop));

  const auto time_shift = tv.player.As<ITimeShift>();
  ASSERT_EQ(time_shift->StartTimeShift(kTimeShiftStartPaused), S_OK);
  // Pausing alone proves little. The recorded position has to fall well behind before going back
  // to live means a jump.
  ASSERT_TRUE(Eventually([&] {
    int32_t behind = 0;
    return Succeeded(time_shift->GetTimeShiftPosition(nullptr, &behind)) && behind >= 6000;
  }));
  // Taken before the jump, so that just the frames that come after it count.
  const size_t before = tv.engine->ReceivedSize();
  ASSERT_EQ(tv.player->ResumeLive(), S_OK);
  EXPECT_TRUE(EngineGets(tv, loop, before));
}

TEST_F(Cmmb, RecordsTheFramesUnderTheServiceName) {
  const TempFolder out;
  Receiver tv(bench_);
  OpenAndScan(tv);
  tv.Select(tv.Services().at(0).Get());
  tv.Play();
  tv.settings->SetSettingString(ZVMP_PROP_RECORD_FOLDER, out.Wide().c_str());
  const auto recording = tv.player.As<IRecording>();
  ASSERT_EQ(recording->StartRecording(), S_OK);
  const Bytes loop = Join({frames_[0], frames_[1], frames_[2]});
  // The first frame may have been read before the start.
  ASSERT_TRUE(EngineGets(tv, loop, tv.engine->ReceivedSize() + 1));
  ASSERT_EQ(recording->StopRecording(), S_OK);
  ASSERT_THAT(out.Files(), ElementsAre(::testing::MatchesRegex("News_.*[.]mfs")));
  // The frames must be in the file in one piece, one right after the other.
  EXPECT_NE(AsText(ReadFile(out / out.Files()[0])).find(AsText(loop)), std::string_view::npos);
}

TEST_F(Cmmb, ASavedListBringsBackTheServicesAndTheCurrentOne) {
  // The first receiver is gone before the second opens, so what the second knows comes from the
  // files.
  const std::u16string folder = bench_.work.Wide();
  {
    Receiver tv(bench_);
    OpenAndScan(tv);
    tv.Select(tv.Services().at(1).Get());
    ASSERT_EQ(tv.scan->SaveChannelList(folder.c_str()), S_OK);
  }
  // A header of 16 bytes and a payload of 1040. The services themselves are in the other file.
  EXPECT_EQ(fs::file_size(bench_.work / ("TVCCookie" + std::to_string(kLive))), 1056u);
  EXPECT_TRUE(exists(bench_.work / "CmmbServices.dat"));
  Receiver tv(bench_);
  ASSERT_EQ(tv.Open(kLive), S_OK);
  ASSERT_EQ(tv.scan->LoadChannelList(folder.c_str()), S_OK);
  ASSERT_THAT(NamesOf(tv), ElementsAre(u"News", u"Talk", u"Pay"));
  int32_t current = -1;
  EXPECT_EQ(tv.scan->GetCurrentService(&current, nullptr), S_OK);
  // Talk, the service that was selected when the list was saved.
  EXPECT_EQ(current, 1);

  tv.Select(tv.Services()[0].Get());
  EXPECT_TRUE(tv.events->Await(ZVMP_EV_PGD_ProgramUpdate, 2));
}

TEST_F(Cmmb, ALostEntitlementIsReportedOnce) {
  Receiver tv(bench_);
  OpenAndScan(tv);
  const auto pay = tv.Services().at(2);
  EXPECT_EQ(ValueOf(*pay, &ITVService::GetAccessState), kAccessEntitled);
  // The right to watch is lost after the scan, so the list still says entitled when the service is
  // selected.
  second_.services[0].access = CmmbService::kNotEntitled;
  GoOnAir();
  // Forgets the events of the scan, so that the counts below belong to the selection.
  tv.events->Clear();
  tv.Select(pay.Get());
  ASSERT_TRUE(tv.events->Await(ZVMP_EV_PGD_ServiceSort, 3));
  // Four more time updates give the receiver several chances to report the loss again, which it
  // must not do.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_BroadcastTimeUpdate));
  EXPECT_EQ(tv.events->Count(ZVMP_EV_CAS_StatusChanged), 1u);
  EXPECT_EQ(ValueOf(*pay, &ITVService::GetAccessState), kAccessScrambled);

  const auto status = ObjectOf(*tv.control, &IDigitalTVControl::GetCAInterface);
  ASSERT_TRUE(status);
  uint32_t code = 0;
  status->GetStatus(&code, nullptr, 0);
  EXPECT_EQ(code, 0x80000002);
  EXPECT_EQ(TextOrEmpty(ValueOf(*status, &ICAStatus::GetText1)), u"Simulated card");

  // A service that is not scrambled clears the status.
  tv.Select(tv.Services()[0].Get());
  EXPECT_TRUE(Eventually([&] { return Succeeded(status->GetStatus(&code, nullptr, 0)) && code == CA_STATUS_OK; }));
}

TEST_F(Cmmb, AnAlertBehindABadOneIsDueByTheBroadcastClockAndIsRemembered) {
  // The first alert has the id 0 and must not keep the one behind it from being received.
  first_.alerts = {{0, 0x10001, 1, kEight, 600s, "Bad"}, {9, 0x30042, 2, kEight, 600s, "Flood"}};
  GoOnAir();
  // The store is a row of ids of four bytes, lowest byte first. This one holds 5 and half an
  // entry, which must not end up in front of the id added later.
  WriteFile(bench_.work / "EasEvent.dat", Hex("05000000 FFFF"));
  {
    // The sink may run on another thread. This is declared before the receiver, and so outlives
    // the handler that writes to it.
    Shared<ComPtr<IEasAlert>> received;
    Receiver tv(bench_);
    tv.events->SetHandler([&](const LoggedEvent& event) {
      if (event.code == ZVMP_EV_EAS_AlertReceived) received.Set(FromParam<IEasAlert>(event.p1));
    });
    // Opens a receiver and destroys it at once. That must not disturb the one that opens next.
    ASSERT_EQ(Receiver(bench_).Open(kLive), S_OK);
    OpenAndScan(tv);
    ASSERT_TRUE(tv.events->Await(ZVMP_EV_EAS_AlertReceived));
    const auto alert = received.Get();
    EmergencyType kind;
    alert->GetCategory(&kind.category, &kind.type);
    EXPECT_THAT(kind, FieldsAre(0x40000, 0x40002));
    ComPtr<IEasLanguageDescriptor> message;
    ASSERT_EQ(alert.As<IEasEvent>()->GetLanguageDescriptor(0, message.Put()), S_OK);
    char16_t text[16] = {};
    uint32_t length = std::size(text);
    message->GetText(EasEncoding::kUtf16, text, &length);
    EXPECT_EQ(FieldText(text), u"Flood");
    // Being dealt with is what puts the alert's id into the store, where the 9 is expected below.
    alert->SetState(kEasStateDealtWith);
  }
  EXPECT_TRUE(Eventually([&] { return ReadFile(bench_.work / "EasEvent.dat") == Hex("05000000 09000000"); }));
}

TEST(CmmbEmergencyType, CountsWithinItsGroupAndFallsBackToTheLowestBit) {
  // The upper half of the code picks the category: 1 gives 0x10000, 3 gives 0x40000 and 4 gives
  // 0x80000. The type counts from the start of its group, so 0x40064 is number 4 and gives
  // 0x80004.
  EXPECT_THAT(MapCmmbEmergencyType(0x10007), FieldsAre(0x10000, 0x10007));
  EXPECT_THAT(MapCmmbEmergencyType(0x40064), FieldsAre(0x80000, 0x80004));
  // A number that its group does not have gives the type 1, with the category kept. A group that
  // does not exist, as in the last line, gives 0 for both.
  EXPECT_THAT(MapCmmbEmergencyType(0x20025), FieldsAre(0x20000, 1));
  EXPECT_THAT(MapCmmbEmergencyType(0x50081), FieldsAre(0x100000, 1));
  EXPECT_THAT(MapCmmbEmergencyType(0x60002), FieldsAre(0, 0));
}

TEST_F(Cmmb, ARecordingPlaysFromItsFirstFrameAndAgainAfterItsEnd) {
  std::vector<Bytes>& frames = first_.services[0].frames;
  frames.clear();
  // One frame lasts a second, so 3725 of them make 3600 + 120 + 5 seconds, or 1:02:05.
  for (uint16_t i = 0; i < 3725; ++i) frames.push_back(CmmbFrame(5, i));
  Receiver tv(bench_);
  OpenRecording(tv);
  const auto control = tv.control.As<ICMMBControlEx>();
  EXPECT_EQ(ValueOf(*control, &ICMMBControlEx::GetPlayDuration), (SYSTEMTIME{.hour = 1, .minute = 2, .second = 5}));
  const auto read = [&] { return ReadSample(*tv.control); };
  EXPECT_EQ(read(), frames[0]);
  // The second round starts at the end that the first has reached, and seeking must make the
  // recording readable again.
  for (int round = 0; round < 2; ++round) {
    // 1:02:03 is second 3723, which leaves two frames before the end.
    ASSERT_EQ(control->SeekPlayPosition({.hour = 1, .minute = 2, .second = 3}), S_OK);
    EXPECT_EQ(read(), frames[3723]);
    EXPECT_EQ(read(), frames[3724]);
    EXPECT_EQ(read(), std::nullopt);
  }
}

TEST_F(Cmmb, ALocatorThatNamesARecordingPlaysIt) {
  Receiver tv(bench_);
  OpenRecording(tv);
  WriteFile(bench_.work / "other.cmmb", second_.Encode());
  // The quoted path takes the place of frequency and bandwidth, and -1 leaves the ids open.
  const std::u16string named = u"CMMB://\"" + bench_.work.Wide() + u"other.cmmb\"/?-1/-1/-1";
  tv.events->Clear();
  ASSERT_EQ(tv.scan->SelectLocatorText(named.c_str()), S_OK);
  ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_TuneDone));
  // The frame of the service "Pay", which is just in the second file.
  EXPECT_EQ(ReadSample(*tv.control), CmmbFrame(7, 0));
  EXPECT_EQ(tv.scan->SelectLocatorText(u"DVB://474000KHz/8000KHz/?-1/-1/-1"), E_INVALIDARG);
}

TEST_F(Cmmb, ARecordingPlaysWhenTheHostPlaysItBeforeItIsConnected) {
  WriteFile(bench_.work / "old.cmmb", first_.Encode());
  Receiver tv(bench_);
  const std::u16string path = bench_.work.Wide() + u"old.cmmb";
  // Goes to the player directly and does not wait for the connection, so that Play can come first.
  ASSERT_TRUE(Succeeded(tv.player->Open(bench_.Context(kStored).Get(), nullptr, path.c_str(), 0, nullptr)));
  // The scan that connects the recording comes after this, and must not stop it.
  ASSERT_EQ(tv.player->Play(), S_OK);
  EXPECT_TRUE(EngineGets(tv, frames_[0]));
}

TEST_F(Cmmb, ASampleTooLargeForTheEngineIsDropped) {
  std::vector<Bytes>& frames = first_.services[0].frames;
  // The limit is 204800 bytes, or 200 * 1024. One byte more and the frame is dropped, while the
  // next one, right at the limit, still arrives.
  frames = {CmmbFrame(5, 0), CmmbFrame(5, 1, 204'801), CmmbFrame(5, 2, 204'800)};
  Receiver tv(bench_);
  OpenRecording(tv);
  EXPECT_EQ(ReadSample(*tv.control), frames[0]);
  EXPECT_EQ(ReadSample(*tv.control), frames[2]);
  EXPECT_EQ(ReadSample(*tv.control), std::nullopt);
}

TEST_F(Cmmb, SamplesAreTakenAgainAfterASelectionThatFailed) {
  Receiver tv(bench_);
  OpenRecording(tv);
  // A scan that a sink begins makes the selection fail after the tuner has been told of it.
  tv.events->SetHandler([&](const LoggedEvent& event) {
    // Runs inside SelectService, between the announcement and the tuning. The open scan then makes
    // the selection fail.
    if (event.code == ZVMP_EV_DTV_TuneBegin) tv.scan->ScanRange(0, 0, 8, 0, nullptr);
  });
  EXPECT_EQ(tv.scan->SelectService(tv.Services().at(0).Get()), E_ACCESSDENIED);
  // Removed before the next steps, so that no later selection starts a scan.
  tv.events->SetHandler(nullptr);
  ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_ScanComplete));
  // Goes back to the start, as the first frame may already have been passed.
  ASSERT_EQ(tv.control.As<ICMMBControlEx>()->SeekPlayPosition({}), S_OK);
  EXPECT_EQ(ReadSample(*tv.control), frames_[0]);
}

TEST_F(Cmmb, AContextWithoutATunerReportsTheFailure) {
  // Without the tuner module, and with one that has no tuner of that id.
  const std::pair<const char16_t*, source::CmmbModules> cases[] = {{u"1", {}}, {u"9", source::CmmbModules::Load()}};
  for (const auto& [name, modules] : cases) {
    Receiver tv(bench_);
    const auto context = MakeObject<source::CSourceContext>(
        source::SourceDescription{.name = name, .standard = u"CMMB", .type = kLive}, modules);
    EXPECT_EQ(tv.Open(context.Get()), E_INVALIDARG) << ToUtf8(name);
  }
}

TEST_F(Cmmb, ADamagedListGivesWhatIsWholeInIt) {
  const std::u16string folder = bench_.work.Wide();
  const fs::path list = bench_.work / ("TVCCookie" + std::to_string(kLive));
  const fs::path services = bench_.work / "CmmbServices.dat";
  {
    Receiver tv(bench_);
    OpenAndScan(tv);
    tv.Select(tv.Services().at(1).Get());
    ASSERT_EQ(tv.scan->SaveChannelList(folder.c_str()), S_OK);
  }
  const Bytes saved_list = ReadFile(list);
  const Bytes saved_services = ReadFile(services);
  ASSERT_EQ(saved_list.size(), 1056u);
  // The header and 1000 of the 1040 bytes of payload. The size field in bytes 8 and 9 is changed
  // to match, so the file agrees with itself and just the payload is too short.
  Bytes shorter_payload(saved_list.begin(), saved_list.begin() + 16 + 1000);
  shorter_payload[8] = 1000 & 0xFF;
  shorter_payload[9] = 1000 >> 8;
  // Three kinds of damage. A services file that lacks its last bytes loses the service at its end,
  // and the rest still loads. A list cut short does not match its own size, and one with a short
  // payload is refused as invalid.
  const struct {
    Bytes list, services;
    HRESULT answer;
    std::vector<std::u16string> names;
  } cases[] = {
      {saved_list, Bytes(saved_services.begin(), saved_services.end() - 3), S_OK, {u"News", u"Talk"}},
      {Bytes(saved_list.begin(), saved_list.end() - 1), saved_services, E_FAIL, {}},
      {shorter_payload, saved_services, E_INVALIDARG, {}},
  };
  for (const auto& [list_bytes, services_bytes, answer, names] : cases) {
    WriteFile(list, list_bytes);
    WriteFile(services, services_bytes);
    Receiver tv(bench_);
    ASSERT_EQ(tv.Open(kLive), S_OK);
    EXPECT_EQ(tv.scan->LoadChannelList(folder.c_str()), answer);
    EXPECT_EQ(NamesOf(tv), names);
  }
}

TEST_F(Cmmb, AnEmergencyTableIsReadNoFurtherThanItsSize) {
  // The count promises three entries, but there are two.
  const Bytes table = EmergencyTable(3, {{.id = 7, .text = u"One"}, {.id = 8}});
  // The entries that are whole are posted even though the answer is an error. One byte less than
  // the table costs the second entry, and the full size still lacks the third. A size of 3 does
  // not even hold the count.
  const struct {
    size_t size;
    HRESULT answer;
    std::vector<uint32_t> posted;
  } cases[] = {
      {3, E_INVALIDARG, {}},
      {table.size() - 1, E_INVALIDARG, {7}},
      {table.size(), E_INVALIDARG, {7, 8}},
      {offsetof(CmmbEmergencyTable, first), E_INVALIDARG, {}},
  };
  for (const auto& [size, answer, posted] : cases) {
    const auto alerts = MakeObject<CEASCtrl>();
    EXPECT_EQ(OnEmergencyBroadcast(*alerts, kLive, table.data(), static_cast<uint32_t>(size)), answer) << size;
    for (const uint32_t id : {7u, 8u}) {
      ComPtr<IEasAlert> alert;
      EXPECT_EQ(alerts->FindEvent(id, alert.Put()), std::ranges::count(posted, id) != 0 ? S_OK : S_FALSE) << size;
    }
  }
  // Room for the count and nothing else.
  EXPECT_EQ(OnEmergencyBroadcast(*MakeObject<CEASCtrl>(), kLive, table.data(), sizeof(uint32_t)), E_INVALIDARG);
}

TEST_F(Cmmb, AnAlertInTheStoreIsQueuedAsDealtWithAndNotStoredAgain) {
  WriteFile(bench_.work / "EasEvent.dat", Hex("09000000"));
  const Bytes table = EmergencyTable(1, {{.id = 9, .type = 0x30042, .text_length = 5, .text = u"Flood"}});
  {
    const auto alerts = MakeObject<CEASCtrl>();
    // The table is broadcast again and again, and the repeat must be accepted as well.
    for (int repeat = 0; repeat < 2; ++repeat)
      EXPECT_EQ(OnEmergencyBroadcast(*alerts, kLive, table.data(), static_cast<uint32_t>(table.size())), S_OK);
    ComPtr<IEasAlert> alert;
    ASSERT_EQ(alerts->FindEvent(9, alert.Put()), S_OK);
    EXPECT_EQ(ValueOf(*alert.As<IEasEvent>(), &IEasEvent::GetState), kEasStateDealtWith);
  }
  // Still one entry, though the alert was posted twice and is in the state that gets others
  // stored.
  EXPECT_EQ(ReadFile(bench_.work / "EasEvent.dat"), Hex("09000000"));
}

TEST_F(Cmmb, PlaysWithoutGuideAndAccessModulesButCannotScanWithoutTheDemultiplexer) {
  // Guide and access module are missing from the start. Scanning and playing radio must work
  // without them.
  for (const char* module : {kEsg, kCa}) fs::remove(bench_.folder / module);
  Receiver tv(bench_);
  OpenAndScan(tv);
  tv.Select(tv.Services().at(1).Get());
  tv.Play();
  EXPECT_TRUE(EngineGets(tv, CmmbFrame(6, 0)));

  // The demultiplexer goes after the first connection has been closed. With the two references
  // below dropped as well, the test holds on to nothing of the old control.
  fs::remove(bench_.folder / kDemux);
  tv.player->Close();
  tv.scan.Reset();
  tv.control.Reset();
  ASSERT_EQ(tv.Open(kLive), S_OK);
  // The second would be refused if the first had left its scan open.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tv.scan->ScanRange(474, 490, 8, 0, nullptr), E_POINTER);
}

TEST_F(Cmmb, ClosesRightAfterOpenAndFromASinkOnAnyOfItsThreads) {
  first_.alerts = {{9, 0x10001, 1, kEight, 600s, ""}};
  GoOnAir();
  Receiver tv(bench_);
  const std::u16string recording = bench_.air.Wide() + u"474000.cmmb";
  // The same path is given both times, though live reception has no recording to play. Close
  // follows at once, while the connection may still be under way.
  for (const uint32_t delivery : {SOURCE_DELIVERY_LIVE, SOURCE_DELIVERY_STORED}) {
    const auto context = bench_.Context(delivery | SOURCE_TYPE_CMMB);
    ASSERT_TRUE(Succeeded(tv.player->Open(context.Get(), nullptr, recording.c_str(), 0, nullptr)));
    EXPECT_EQ(tv.player->Close(), S_OK);
  }
  for (const uint32_t code :
       {ZVMP_EV_DTV_ScanStepDone, ZVMP_EV_DTV_BroadcastTimeUpdate, ZVMP_EV_EAS_AlertReceived}) {
    // Without this, Await could be satisfied by an event of the round before.
    tv.events->Clear();
    ASSERT_EQ(tv.Open(kLive), S_OK);
    // The three events come from different threads, and from each of them the player must be able
    // to close without waiting for itself.
    tv.events->SetHandler([&, code](const LoggedEvent& event) {
      if (event.code == code) tv.player->Close();
    });
    ASSERT_EQ(tv.scan->ScanRange(474, 490, 8, 0, nullptr), S_OK);
    ASSERT_TRUE(tv.events->Await(code));
    EXPECT_EQ(ValueOf(*tv.player, &IMediaPlayerControl::GetState), kPlayerClosed);
    // This waits for the thread that closed.
    tv.control->Disconnect();
    tv.events->SetHandler(nullptr);
  }
}

TEST_F(Cmmb, ClosesFromTheScanWhileASinkOnTheContextsWorkerStopsIt) {
  Receiver tv(bench_);
  OpenAndScan(tv);
  // Set by the thread of the scan just before it closes, and awaited by the worker, so that the
  // two calls overlap in each run.
  platform::Event closing;
  std::atomic<bool> closed = false;
  tv.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_TuneDone) {
      // The worker stops the tuner's scan while its thread, closing, waits for the worker.
      if (tv.scan->ScanRange(474, 490, 8, 0, nullptr) == S_OK && closing.Wait(kPatience)) tv.scan->StopScan();
    } else if (event.code == ZVMP_EV_DTV_ScanProgress && !closing.IsSet()) {
      // Once is enough: further progress events find it set and do not close again.
      closing.Set();
      tv.player->Close();
      // Reached when Close has returned. If the two threads waited for each other, this would stay
      // false and the wait below would run out.
      closed = true;
    }
  });
  ASSERT_EQ(tv.scan->SelectService(tv.Services().at(0).Get()), S_OK);
  EXPECT_TRUE(Eventually([&] { return closed.load(); }));
  EXPECT_EQ(ValueOf(*tv.player, &IMediaPlayerControl::GetState), kPlayerClosed);
  tv.control->Disconnect();
  // The handler refers to closing and closed, which are destroyed before the receiver, so it has
  // to go first.
  tv.events->SetHandler(nullptr);
}

}  // namespace
}  // namespace zvmp::test
