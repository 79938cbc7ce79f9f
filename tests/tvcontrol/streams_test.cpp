// The controls of ATSC, T-DMB, stream files and local media.

#include <gmock/gmock.h>

#include "guide/tv_service.h"
#include "receiver/receiver.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using namespace broadcast;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class Streams : public ::testing::Test {
 protected:
  bool EngineGets(const Receiver& receiver, uint16_t pid) {
    return Eventually([&] { return PidsOf(receiver.engine->Received()).contains(pid); });
  }

  Bench bench_;
  Receiver tv_{bench_};
  const std::u16string work_ = bench_.work.Wide();
};

class Atsc : public Streams {
 protected:
  static constexpr uint32_t kType = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_ATSC;
  static constexpr uint16_t kEit0Pid = 0x1D00;

  /// Channels 7.1 and 7.2 on RF channel 15. Without a title, the EIT that the MGT names is not sent.
  void Broadcast(std::u16string_view title = {}, uint8_t version = 0) {
    TestMultiplex multiplex;
    Pat pat = {.transport_stream_id = 9};
    Vct vct = {.transport_stream_id = 9};
    std::vector<Bytes> events;
    for (const uint16_t id : {uint16_t{1}, uint16_t{2}}) {
      const DvbService service = {id};
      pat.programs.push_back({id, service.PmtPid()});
      vct.channels.push_back({id == 1 ? u"ONE" : u"TWO", 7, id, id, id});
      multiplex.tables.push_back({service.PmtPid(), {Section(service.Pmt())}});
      multiplex.streams.insert(multiplex.streams.end(), {service.VideoPid(), service.AudioPid()});
      const AtscEit::Event event = {1, GpsSeconds(kNow), std::chrono::hours(1), AtscText(title)};
      events.push_back(Section(AtscEit{id, {event}}, {.version = version}));
    }
    const Mgt mgt = {{{Mgt::kTvct, kPsipPid}, {Mgt::kFirstEit, kEit0Pid}}};
    multiplex.tables.push_back({broadcast::kPatPid, {Section(pat)}});
    multiplex.tables.push_back({kPsipPid, {Section(mgt), Section(vct), Section(Stt{GpsSeconds(kNow)})}});
    if (!title.empty()) multiplex.tables.push_back({kEit0Pid, events});
    bench_.Broadcast(479000, multiplex);
  }

  const Time kNow = MakeTime(2026, 1, 31, 20);
};

TEST_F(Atsc, CountsOnlyTheChannelsThatThereAre) {
  ASSERT_EQ(tv_.Open(kType), S_OK);
  EXPECT_TRUE(tv_.control.As<IATSCControlEx>());
  EXPECT_EQ(tv_.scan->ScanFromConfigTable(1, 0, 0, nullptr), E_NOTIMPL);
  ScanStatus last;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_ScanComplete) last = *FromParam<ScanStatus>(event.p2);
  });
  for (const auto [first, end, counted, steps] : {std::array{0u, 4u, 1u, 3u}, {66u, 99u, 0u, 4u}}) {
    tv_.Scan(first, end, counted);
    EXPECT_THAT((std::array{last.step_count, last.steps_done, last.percent}), ElementsAre(steps, steps, 100));
  }
}

TEST_F(Atsc, OpensThePidsThatTheMgtNamedInTheScanWheneverAServicePlays) {
  Broadcast();
  ASSERT_EQ(tv_.Open(kType), S_OK);
  tv_.Scan(14, 16, 1);
  ASSERT_THAT(tv_.Names(), ElementsAre(u"ONE", u"TWO"));
  EXPECT_TRUE(LocatorTextOf(*tv_.Service(u"ONE")).starts_with(u"ATSC://CH15/?"));

  Broadcast(u"News");
  for (const auto* name : {u"ONE", u"TWO"}) {
    tv_.Select(tv_.Service(name).Get());
    tv_.Play();
    EXPECT_TRUE(EngineGets(tv_, kEit0Pid));
    EXPECT_TRUE(Eventually([&] { return TitlesOf(*tv_.Service(name)) == std::vector<std::u16string>{u"News"}; }));
    tv_.player->Stop();
  }
  ASSERT_EQ(tv_.scan->SaveChannelList(work_.c_str()), S_OK);
  tv_.player->Close();

  Receiver again(bench_);
  ASSERT_EQ(again.Open(kType), S_OK);
  ASSERT_EQ(again.scan->LoadChannelList(work_.c_str()), S_OK);
  again.Select(again.Service(u"ONE").Get());
  again.Play();
  EXPECT_TRUE(EngineGets(again, kEit0Pid));
}

TEST_F(Streams, TdmbScansPlaysAndReloadsItsList) {
  constexpr uint32_t kType = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_TDMB;
  bench_.Broadcast(177008, DvbMultiplex{1, {{1, "Unread"}}}.Build());
  ASSERT_EQ(tv_.Open(kType), S_OK);
  EXPECT_EQ(tv_.scan->ScanFromConfigTable(82, 0, 0, nullptr), E_NOTIMPL);
  tv_.Scan(175280, 178736, 1728);
  ASSERT_EQ(tv_.Names().size(), 1u);
  EXPECT_TRUE(tv_.Names()[0].starts_with(u"CHANNEL "));
  ASSERT_EQ(tv_.scan->SaveChannelList(work_.c_str()), S_OK);
  tv_.player->Close();

  Receiver again(bench_);
  ASSERT_EQ(again.Open(kType), S_OK);
  ASSERT_EQ(again.scan->LoadChannelList(work_.c_str()), S_OK);
  again.Select(again.Services().at(0).Get());
  again.Play();
  EXPECT_TRUE(EngineGets(again, 0x101));
}

class StreamFile : public Streams {
 protected:
  static constexpr uint32_t kType = SOURCE_DELIVERY_STORED | SOURCE_TYPE_GENERIC_TS;

  const std::filesystem::path file_ = bench_.work / "show.ts";
  const std::u16string name_ = file_.u16string();
  const TestMultiplex two_services_ = DvbMultiplex{1, {{1, "News"}, {2, "Film"}}}.Build();
};

TEST_F(StreamFile, PlaysEveryPacketOfItsFirstService) {
  const Bytes content = two_services_.Encode(64);
  WriteFile(file_, content);
  ASSERT_EQ(tv_.Open(kType, name_.c_str()), S_OK);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
  EXPECT_THAT(tv_.events->Codes(0x30001, 0x3000A), ElementsAre(0x30001, 0x30009, 0x30002, 0x3000A));
  EXPECT_THAT(tv_.Names(), ElementsAre(u"News", u"Film"));

  tv_.Play();
  const auto expected = PacketNumbersOf(content, 0x101);
  ASSERT_TRUE(Eventually([&] { return PacketNumbersOf(tv_.engine->Received(), 0x101).size() >= expected.size(); }));
  EXPECT_EQ(PacketNumbersOf(tv_.engine->Received(), 0x101), expected);
  EXPECT_FALSE(PidsOf(tv_.engine->Received()).contains(0x201));

  // Then the file's end.
  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_PLAYER_RunStateChanged));
}

TEST_F(StreamFile, ReportsAMissingFileAndOneWithoutServices) {
  EXPECT_EQ(tv_.Open(kType, name_.c_str()), E_ACCESSDENIED);
  WriteFile(file_, TestMultiplex{.streams = {0x101}}.Encode());
  const TestClock fast(100);
  EXPECT_EQ(tv_.Open(kType, name_.c_str()), S_FALSE);
  tv_.player->Close();
}

// The connection's scan cannot begin on a tuner that another player controls: that is no file without services.
TEST_F(StreamFile, ASecondPlayerOfTheFileCannotScanItAndSaysSo) {
  WriteFile(file_, two_services_.Encode());
  ASSERT_EQ(tv_.Open(kType, name_.c_str()), S_OK);
  Receiver second(bench_);
  EXPECT_EQ(second.Open(kType, name_.c_str()), E_FAIL);
}

TEST_F(StreamFile, TheHostOrASinkMayCloseDuringTheScan) {
  const auto context = bench_.Context(kType);
  {
    WriteFile(file_, TestMultiplex{.streams = {0x101}}.Encode());
    const TestClock stopped;
    ASSERT_EQ(tv_.player->Open(context.Get(), nullptr, name_.c_str(), 0, nullptr), S_OK);
    const auto scan = ObjectOf(*tv_.player, &IMediaPlayerControl::GetControl).As<IChannelScan>();
    ASSERT_TRUE(Eventually([&] { return scan->SelectLocatorText(nullptr) == E_ACCESSDENIED; }));
    tv_.player->Close();
    EXPECT_EQ(tv_.events->Await(ZVMP_EV_DTV_ConnectResult)->p1, ResultToParam(E_FAIL));
  }
  WriteFile(file_, two_services_.Encode());
  tv_.events->Clear();
  tv_.events->SetHandler([player = tv_.player](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_PGD_ServiceAdd) player->Close();
  });
  tv_.player->Open(context.Get(), nullptr, name_.c_str(), 0, nullptr);
  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_DTV_DisconnectEnd));
}

TEST_F(StreamFile, ListsTheEnginesCaptionsOfAServiceWithoutSubtitles) {
  DvbService news = {1, "News"};
  Pmt pmt = news.Pmt();
  pmt.streams.push_back(
      {kPrivatePesStream, 0x130, Join({StreamIdentifierDescriptor(0x30), DataComponentDescriptor(8, {0x3D})})});
  TestMultiplex multiplex = DvbMultiplex{1, {news}}.Build();
  std::ranges::find(multiplex.tables, news.PmtPid(), &TestMultiplex::Table::pid)->sections = {Section(pmt)};
  WriteFile(file_, multiplex.Encode());
  tv_.engine->Preset(EngineConfig::kCaptionList, EngineCaptionList{2, {{4}, {1, 0, "Closed"}}});
  ASSERT_EQ(tv_.Open(kType, name_.c_str()), S_OK);
  tv_.Play();

  const auto service = tv_.Service(u"News");
  ComPtr<IEnumComponents> list;
  ASSERT_EQ(tv_.control->GetSubtitleComponents(service.Get(), list.Put()), S_OK);
  const auto captions = RemainingItems(list.Get());
  ASSERT_EQ(captions.size(), 2u);
  // The tables give no languages, and the engine's names are not used.
  EXPECT_EQ(TextOf(*captions[0], &IComponent::GetName), u"SUB NO1(jpn)");
  EXPECT_EQ(TextOf(*captions[1], &IComponent::GetName), u"SUB NO2(eng)");

  captions[1]->SetSelection(kComponentSelected);
  EXPECT_EQ(tv_.control->SelectSubtitleComponent(service.Get(), captions[1].Get()), S_OK);
  EXPECT_EQ(tv_.engine->Config<int32_t>(EngineConfig::kCaptionIndex), 1);
  captions[1]->SetSelection(kComponentNotSelected);
  EXPECT_EQ(tv_.control->SelectSubtitleComponent(service.Get(), captions[1].Get()), S_OK);
  EXPECT_EQ(tv_.engine->Config<int32_t>(EngineConfig::kCaptionIndex), -1);

  // An entry that the list does not have is no caption of the service.
  tv_.engine->Preset(EngineConfig::kCaptionList, EngineCaptionList{1, {{4}}});
  EXPECT_EQ(tv_.control->SelectSubtitleComponent(service.Get(), captions[1].Get()), S_FALSE);
}

TEST_F(Streams, ALocalFileIsOneServiceWhoseComponentsOutlastAStop) {
  WriteFile(bench_.work / "clip.mp4", "media");
  tv_.engine->SetMedia(1000, {{.kind = EngineStreamKind::kVideo, .parameters = {0, 0, 640, 480}},
                              {.kind = EngineStreamKind::kAudio, .parameters = {48000, 0, 2}}});
  ComPtr<ISourceContext> context;
  ASSERT_EQ(CoCreateZVSourceContext(context.Put(), u"", u"", u"", SOURCE_DELIVERY_STORED | SOURCE_TYPE_NETWORK, 0),
            S_OK);
  ASSERT_EQ(tv_.Open(context.Get(), (work_ + u"clip.mp4").c_str()), S_OK);
  ASSERT_THAT(tv_.Names(), ElementsAre(u"clip.mp4"));
  const auto service = tv_.Services()[0].As<CTVService>();
  ASSERT_TRUE(Eventually([&] { return service->Components().size() == 2; }));
  const auto before = service->Components();
  EXPECT_EQ(before[0]->Values().name, u"Audio NO0 (CH2.0)");
  EXPECT_EQ(before[1]->Values().name, u"Video NO0 (640x480)");
  before[0]->SetSelection(kComponentSelected);

  ASSERT_EQ(tv_.player->Play(), S_OK);
  tv_.player->Stop();
  tv_.engine->SetMedia(1000, {{.kind = EngineStreamKind::kAudio, .parameters = {48000, 0, 6}}});
  ASSERT_EQ(tv_.player->Play(), S_OK);
  ASSERT_TRUE(Eventually([&] { return before[0]->Values().name == u"Audio NO0 (CH6.0)"; }));
  EXPECT_EQ(service->Components(), before);
  EXPECT_TRUE(before[0]->Values().Selected());
}

TEST_F(Streams, ALocalFilesSubtitlesAndTheEnginesCaptionsAreItsComponentsAfterEveryOpen) {
  WriteFile(bench_.work / "clip.mkv", "media");
  EngineStream subtitles = {.kind = EngineStreamKind::kSubtitle};
  std::ranges::copy(std::string_view("Director"), subtitles.name);
  tv_.engine->SetMedia(1000, {{.kind = EngineStreamKind::kVideo, .parameters = {0, 0, 640, 480}}, subtitles});
  tv_.engine->Preset(EngineConfig::kCaptionList, EngineCaptionList{2, {{4}, {1, 0, "Closed"}}});
  tv_.engine->Preset(EngineConfig::kCaptionIndex, 1);
  ComPtr<ISourceContext> context;
  ASSERT_EQ(CoCreateZVSourceContext(context.Put(), u"", u"", u"", SOURCE_DELIVERY_STORED | SOURCE_TYPE_NETWORK, 0),
            S_OK);
  ASSERT_EQ(tv_.Open(context.Get(), (work_ + u"clip.mkv").c_str()), S_OK);
  const auto service = tv_.Services().at(0);
  // The names of the components, a selected one with a star, and after a bar those of the host's subtitle list.
  const auto listed = [&] {
    std::vector<std::u16string> names;
    for (const auto& component : service.As<CTVService>()->Components()) {
      const ComponentValues values = component->Values();
      names.push_back(values.name.value_or(u"") + (values.Selected() ? u"*" : u""));
    }
    std::ranges::sort(names);
    names.push_back(u"|");
    ComPtr<IEnumComponents> list;
    if (Failed(tv_.control->GetSubtitleComponents(service.Get(), list.Put()))) return names;
    for (const auto& caption : RemainingItems(list.Get()))
      names.push_back(TextOf(*caption, &IComponent::GetName).value_or(u""));
    return names;
  };
  // The player may report the streams twice at once, so each check waits for the list to settle.
  const std::vector<std::u16string> first = {
      u"Closed*",      u"SUB NO1(jpn)", u"Subtitle NO0 (Director)", u"Video NO0 (640x480)", u"|",
      u"SUB NO1(jpn)", u"Closed"};
  EXPECT_TRUE(Eventually([&] { return listed() == first; })) << testing::PrintToString(listed());

  // Each open of the engine replaces the captions and updates the streams in place.
  ASSERT_EQ(tv_.player->Play(), S_OK);
  tv_.player->Stop();
  tv_.engine->Preset(EngineConfig::kCaptionList, EngineCaptionList{1, {{2}}});
  tv_.engine->Preset(EngineConfig::kCaptionIndex, 0);
  ASSERT_EQ(tv_.player->Play(), S_OK);
  const std::vector<std::u16string> second = {u"SUB NO1(fra)*", u"Subtitle NO0 (Director)", u"Video NO0 (640x480)",
                                              u"|", u"SUB NO1(fra)"};
  EXPECT_TRUE(Eventually([&] { return listed() == second; })) << testing::PrintToString(listed());
}

TEST_F(Streams, ANetworkContextWithoutADriverFailsToConnect) {
  ComPtr<ISourceContext> context;
  ASSERT_EQ(CoCreateZVSourceContext(context.Put(), u"", u"", u"", SOURCE_DELIVERY_NETWORK | SOURCE_TYPE_NETWORK, 0),
            S_OK);
  EXPECT_EQ(tv_.Open(context.Get(), u"http://127.0.0.1/a.mp4"), E_FAIL);
  EXPECT_THAT(tv_.Names(), IsEmpty());

  // The device's name callback is taken whole or not at all.
  const std::array<uint8_t, sizeof(DeviceNameCallback) / 2> half = {};
  EXPECT_EQ(tv_.control->SetProperty(DTVPROP_DeviceCallback, half.data(), half.size()), E_INVALIDARG);
}

}  // namespace
}  // namespace zvmp::test
