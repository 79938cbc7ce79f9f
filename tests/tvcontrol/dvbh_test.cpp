/*
 * Runs a receiver on a scripted tuner that delivers IP datagrams, and checks the services, events
 * and stream data that come out. The live rig scans frequencies, while the stored one opens a
 * multiplex by name and acquires its guide as part of connecting. Tests with a guide add their
 * platforms first, then start a scan or open the player, then broadcast until an event arrives.
 * Playback tests send single datagrams to a port and read the numbered queue where they should
 * land. The last test needs no tuner and checks how SDP streams become components.
 */
#include "broadcast/esg_carousel.h"
#include "esg/samples.h"
#include "guide/ip_components.h"
#include "tvcontrol/ip_rig.h"
#include "zvmp/media_subtypes.h"

namespace zvmp::test {
namespace {

using broadcast::EsgProvider;
using broadcast::Hex;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kLive = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBH;
constexpr uint32_t kStored = SOURCE_DELIVERY_STORED | SOURCE_TYPE_DVBH;
// In kHz, like the bounds and step of ScanRange. A scan from 16000 below it in steps of 8000
// visits 458000, 466000 and 474000.
constexpr uint32_t kFrequency = 474000;
constexpr char kHost[] = "232.0.1.1";

std::vector<broadcast::Datagram> GuideRound(const std::vector<EsgProvider>& providers) {
  return InterleavedRound(EsgChannels(providers));
}

// The host becomes the last byte of the provider's address, so guides of two platforms can be told
// apart. Port 4000 is the one whose datagrams a later test removes to leave a guide unfinished.
std::vector<broadcast::Datagram> GuideOf(const std::string& service, uint8_t host = 1) {
  return GuideRound({{.name = "P", .address = {{232, 0, 0, host}, 4000}, .services = {SampleService(1, service)}}});
}

struct LiveRig : IpRig {
  LiveRig() : IpRig("dvb-h", kCapDvbh | kCapLive) {
    driver->Edit([](TunerScript& script) { script.air[kFrequency] = {0}; });
    // Without a text there is no connect scan, yet the device is bound.
    EXPECT_EQ(tv.Open(kLive), E_ACCESSDENIED);
  }

  /// The scripted tuner stays on a multiplex only when that is the last that it tried.
  HRESULT StartScan() { return tv.scan->ScanRange(kFrequency - 16000, kFrequency, 8000, 0, nullptr); }

  // Leaves platform 5 tuned with "One" selected, which is why later stream names begin with 5. A
  // failed ASSERT returns from this function alone, and the calling test goes on.
  void SelectAService() {
    AddPlatform(5, "Five", GuideOf("One"));
    ASSERT_EQ(StartScan(), S_OK);
    ASSERT_TRUE(BroadcastUntil(ZVMP_EV_DTV_ScanComplete));
    tv.Select(tv.Service(u"One").Get());
  }
  void Send(uint32_t port, std::string_view payload) { driver->SendDatagram(kHost, port, AsBytes(payload)); }
};

// The tuner finds its multiplex under the name "mux" instead of a frequency, so the name given to
// Open has to match the key in the script.
struct StoredRig : IpRig {
  StoredRig() : IpRig("file", kCapDvbh | kCapStored) {
    driver->Edit([](TunerScript& script) {
      script.features.flags = TunerFeatures::kSearchesByName;
      script.named[u"mux"] = {0};
    });
  }

  /// Sets no work folder, and does not wait.
  void Open() {
    // Returns S_OK before the guide is acquired. Whether connecting worked is known only from the
    // event that ConnectResult waits for.
    ASSERT_EQ(tv.player->Open(bench.Context(kStored).Get(), nullptr, u"mux", 0, nullptr), S_OK);
    tv.player->GetControl(tv.control.Put());
    tv.scan = tv.control.As<IChannelScan>();
  }
  // Keeps the datagrams flowing until the event is logged, then takes the result from its first
  // parameter. It has to come after Open, which starts the connecting.
  HRESULT ConnectResult() {
    EXPECT_TRUE(BroadcastUntil(ZVMP_EV_DTV_ConnectResult));
    return ResultFromParam(tv.events->Await(ZVMP_EV_DTV_ConnectResult).value().p1);
  }
};

TEST(Dvbh, ConnectingAcquiresTheGuideOfEveryPlatform) {
  StoredRig rig;
  rig.AddPlatform(5, "Five",
                  GuideRound({{1, "A", {{232, 0, 0, 1}, 4000}, {SampleService(1, "One"), SampleService(2, "", 0)}},
                              {2, "B", {{232, 0, 0, 2}, 4000}, {SampleService(3, "Three", 3)}}}));
  rig.AddPlatform(7, "Seven", GuideOf("Four", 3));
  rig.Open();
  ASSERT_EQ(rig.ConnectResult(), S_OK);

  // The range of codes reaches up to ScanComplete, so the check also fails if the connect scan
  // reports steps or an end as an ordinary scan does.
  EXPECT_THAT(rig.tv.events->Codes(ZVMP_EV_DTV_ConnectBegin, ZVMP_EV_DTV_ScanComplete),
              ElementsAre(ZVMP_EV_DTV_ConnectBegin, ZVMP_EV_DTV_ConnectResult));
  // The player, which was opening, was asked to stop nothing.
  EXPECT_EQ(rig.tv.events->Count(ZVMP_EV_PLAYER_OperationRefused), 0u);
  // The service with an empty name is listed as "CHANNEL 0". The others follow in the order of the
  // platforms and, within platform 5, of its providers.
  ASSERT_THAT(rig.tv.Names(), ElementsAre(u"One", u"CHANNEL 0", u"Three", u"Four"));
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_directory(rig.bench.folder / "esg"));

  // One service from each platform shows that the platform id reaches the locator's text, its
  // trailing value and the locator context. The locator of the DVB-H interface holds the name that
  // was opened.
  for (const auto& [name, platform] : {std::pair(u"Three", 5u), {u"Four", 7u}}) {
    const auto service = rig.tv.Service(name);
    EXPECT_TRUE(LocatorTextOf(*service).ends_with(Format(u"/PLATFORMID=%u", platform)));
    EXPECT_EQ(ValueOf(*service, &ITVService::GetLocator).trailing_value, platform);
    EXPECT_EQ(ValueOf(*service.As<IDVBHTVService>(), &IDVBHTVService::GetLocator).Text(), u"mux");
    EXPECT_EQ(ValueOf(*service.As<IIPTVServiceSetup>(), &IIPTVServiceSetup::GetLocatorContext), platform);
    EXPECT_EQ(ValueOf(*service, &ITVService::GetNumber), kNoId);
  }
  const auto three = rig.tv.Service(u"Three");
  EXPECT_THAT(TitlesOf(*three), ElementsAre(u"Three 0", u"Three 1", u"Three 2"));
  const auto program = ComPtr<ITVProgram>::Adopt(three->GetProgram(1));
  EXPECT_EQ(TextOf(*program, &ITVProgram::GetDescription), u"Tom & Jerry");
  // The members are year, month, day of week, day and hour, so this is 6 September 1982 at 21:00.
  // The day of the week stays 0, although that day was a Monday.
  EXPECT_EQ(ValueOf(*FirstSchedule(*program), &ITVSchedule::GetStart), (SYSTEMTIME{1982, 9, 0, 6, 21}));
  EXPECT_EQ(ValueOf(*FirstSchedule(*program), &ITVSchedule::GetState), kScheduleLater);
}

// S_FALSE is a success code, so the results are compared exactly. It stands for a text that yields
// no playable service, be it PCMU audio or no SDP at all, while a missing text is E_FAIL.
TEST(Dvbh, MakesOneServiceOfAPlatformWithAnSdpText) {
  const struct {
    const char* sdp;
    HRESULT result;
  } cases[] = {{kSampleSdp, S_OK},
               {"v=0\nc=IN IP4 232.0.1.1\nm=audio 5002 RTP/AVP 0\na=rtpmap:0 PCMU/8000\n", S_FALSE},
               {"no description", S_FALSE},
               {nullptr, E_FAIL}};
  for (const auto& [sdp, result] : cases) {
    StoredRig rig;
    rig.AddPlatform(kSdpPlatformId, "Stream");
    rig.driver->Edit([text = sdp](TunerScript& script) {
      if (text != nullptr) script.properties[TunerPropertyId::kSdpText] = ToBytes(AsBytes(text));
    });
    rig.Open();
    ASSERT_EQ(rig.ConnectResult(), result);
    if (result != S_OK) continue;
    ASSERT_THAT(rig.tv.Names(), ElementsAre(u"Streaming CHANNEL 0"));
    const auto components = ComponentsOf(rig.tv.Services()[0]);
    ASSERT_EQ(components.size(), 2u);
    // Audio comes first and video second, and the playback test below relies on the same order
    // when it asks for samples.
    EXPECT_EQ(components[0].type, (ComponentTypeValues{ComponentCategory::kAudio, MEDIASUBTYPE_AAC}));
    EXPECT_EQ(components[1].type, (ComponentTypeValues{ComponentCategory::kVideo, MEDIASUBTYPE_H264}));
  }
}

TEST(Dvbh, ASilentPlatformCostsOnlyItself) {
  LiveRig rig;
  rig.AddPlatform(5, "Silent");
  rig.AddPlatform(7, "Seven", GuideOf("Four"));
  // Made before the scan starts, so that it also logs the first steps.
  const ScanStatusLog steps(*rig.tv.events, ZVMP_EV_DTV_ScanStepDone);
  ASSERT_EQ(rig.StartScan(), S_OK);
  ASSERT_TRUE(rig.AwaitStream("5 224.0.23.14:9214"));
  // Platform 5 sends nothing, so the acquisition stays on these two streams until it gives up and
  // turns to platform 7.
  EXPECT_THAT(rig.driver->IpStreams(), ElementsAre("5 224.0.23.14:3937", "5 224.0.23.14:9214"));

  ASSERT_TRUE(rig.BroadcastUntilTheScanEnds("5 224.0.23.14:9214"));
  EXPECT_TRUE(rig.tv.events->Await(ZVMP_EV_DTV_ScanComplete, 0));
  EXPECT_THAT(rig.tv.Names(), ElementsAre(u"Four"));
  // Three frequencies, and one platform.
  EXPECT_THAT(steps.Of(&ScanStatus::services_found), ElementsAre(0, 0, 0, 1));
  // The step for the platform adds a fourth report but does not raise the count of steps, which
  // stays at the three frequencies.
  EXPECT_THAT(steps.Of(&ScanStatus::step_count), testing::Each(3));
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
}

TEST(Dvbh, AnAcquisitionEndsAtOnceForANewScanOrAStop) {
  LiveRig rig;
  auto unfinished = GuideOf("One");
  // Without the datagrams to port 4000 the client learns of the provider and opens its stream, but
  // never gets the guide from it. That keeps the acquisition running for as long as the test
  // needs.
  std::erase_if(unfinished, [](const auto& datagram) { return datagram.destination.port == 4000; });
  rig.AddPlatform(5, "Five", unfinished);
  for (size_t scans = 0; scans < 2; ++scans) {
    ASSERT_EQ(rig.StartScan(), S_OK);
    // Read straight after StartScan, without waiting. The first round finds 0 completed scans. The
    // second finds 1, because the new scan ended the waiting acquisition before it returned.
    EXPECT_EQ(rig.tv.events->Count(ZVMP_EV_DTV_ScanComplete), scans);
    ASSERT_TRUE(rig.BroadcastUntil([&] { return rig.IsOpen("5 232.0.0.1:4000"); }));
  }
  EXPECT_EQ(rig.tv.scan->StopScan(), S_OK);
  EXPECT_EQ(rig.tv.events->Count(ZVMP_EV_DTV_ScanComplete), 2u);
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
  EXPECT_THAT(rig.tv.Names(), IsEmpty());
}

TEST(Dvbh, ClosingReleasesAConnectScanThatWaits) {
  for (const bool from_a_sink : {false, true}) {
    StoredRig rig;
    // Without datagrams the scan waits on its stream until the test closes the player. With a
    // guide the close comes from the sink instead, when the first service is added.
    rig.AddPlatform(5, "Five", from_a_sink ? GuideOf("One") : std::vector<broadcast::Datagram>());
    rig.tv.events->SetHandler([&](const LoggedEvent& event) {
      if (event.code == ZVMP_EV_PGD_ServiceAdd) rig.tv.player->Close();
    });
    rig.Open();
    ASSERT_TRUE(rig.AwaitStream("5 224.0.23.14:9214"));
    if (!from_a_sink) rig.tv.player->Close();
    EXPECT_EQ(rig.ConnectResult(), E_FAIL);
    EXPECT_TRUE(rig.tv.events->Await(ZVMP_EV_DTV_DisconnectEnd));
    EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
    AwaitRelease(rig.tv);
  }
}

TEST(Dvbh, ASinkMayStopAScanAndBeginTheNext) {
  LiveRig rig;
  rig.AddPlatform(5, "Five", GuideOf("One"));
  rig.tv.events->SetHandler([&](const LoggedEvent& event) {
    // The log counts an event only after its handler has returned, so a count of 0 marks the first
    // step. There a new scan is still refused, but stopping works, and the next scan can begin
    // from ScanFailed.
    if (event.code == ZVMP_EV_DTV_ScanStepDone && rig.tv.events->Count(event.code) == 0) {
      EXPECT_EQ(rig.StartScan(), E_ACCESSDENIED);
      EXPECT_EQ(rig.tv.scan->StopScan(), S_OK);
    }
    if (event.code == ZVMP_EV_DTV_ScanFailed) {
      EXPECT_EQ(rig.StartScan(), S_OK);
    }
  });
  ASSERT_EQ(rig.StartScan(), S_OK);
  ASSERT_TRUE(rig.BroadcastUntil(ZVMP_EV_DTV_ScanComplete));
  EXPECT_TRUE(rig.tv.events->Await(ZVMP_EV_DTV_ScanFailed));
  EXPECT_THAT(rig.tv.Names(), ElementsAre(u"One"));
}

TEST(Dvbh, PlaysEachStreamOnceAndLeavesNoFilter) {
  LiveRig rig;
  // Keeps the engine from emptying the queues, so that Read finds what was sent.
  rig.tv.engine->pulls = false;
  rig.SelectAService();
  EXPECT_THAT(rig.tv.events->Codes(ZVMP_EV_DTV_TuneBegin, ZVMP_EV_DTV_TuneDone),
              ElementsAre(ZVMP_EV_DTV_TuneBegin, ZVMP_EV_DTV_TuneDone));
  ASSERT_EQ(rig.tv.player->Play(), S_OK);
  EXPECT_THAT(rig.driver->IpStreams(),
              ElementsAre("5 232.0.1.1:5000", "5 232.0.1.1:5001", "5 232.0.1.1:5002", "5 232.0.1.1:5003"));

  for (const auto& [port, payload] : {std::pair(5000u, "picture"), {5002u, "sound"}, {5001u, "report"}})
    rig.Send(port, payload);
  // Ports 5000 and 5001 share queue 1, and 5002 feeds queue 0. Elements in braces are evaluated
  // from left to right, so the reads happen in the written order. An empty text means an empty
  // queue.
  EXPECT_THAT((std::array{rig.Read(1), rig.Read(1), rig.Read(0), rig.Read(0), rig.Read(3)}),
              ElementsAre("picture", "report", "sound", "", ""));

  const auto components = ComponentsOf(rig.tv.Service(u"One"));
  EXPECT_EQ(SampleOf(*rig.tv.control, components.at(0)), std::tuple(97, 48000, Hex("1190"), Bytes()));
  EXPECT_EQ(SampleOf(*rig.tv.control, components.at(1)), std::tuple(96, 90000, Hex("6742E00D"), Hex("68CE")));
  uint8_t room[2] = {};
  // The first configuration has 4 bytes and finds room for 2. The call fails but writes back the
  // needed sizes, 4 and 2, from which a caller can allocate and ask again.
  StreamDescriptor small = {.config_size = {2, 2}, .config = {room, room}};
  EXPECT_EQ(rig.tv.control->GetMediaSample(components[1].data.data(), sizeof(IpStreamFormat), &small),
            E_OUTOFMEMORY);
  EXPECT_THAT(small.config_size, ElementsAre(4, 2));

  // Left unread on purpose: deselecting the service must empty the queue as well as close the
  // streams.
  rig.Send(5002, "stale");
  ASSERT_EQ(rig.tv.scan->SelectService(nullptr), S_OK);
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
  EXPECT_EQ(rig.Read(0), "");
}

TEST(Dvbh, QueuesHoldSixtyFourDatagramsAndEndOnce) {
  LiveRig rig;
  rig.SelectAService();
  // The queue takes 0 to 63 and drops 64, the newest. Reading "0" frees one place for the long
  // datagram, which is later read cut to 4096 bytes.
  for (int i = 0; i < 65; ++i) rig.Send(5000, std::to_string(i));
  EXPECT_EQ(rig.Read(1), "0");
  rig.Send(5000, std::string(5000, 'x'));
  // Raised while queue 1 is full again, yet its end still arrives behind the 64 datagrams. Queues
  // 0 and 1 deliver the end once, queue 2 not at all.
  rig.driver->Raise(TunerEvent::kEndOfStream);
  for (int i = 1; i < 64; ++i) EXPECT_EQ(rig.Read(1), std::to_string(i));
  EXPECT_EQ(rig.Read(1), std::string(4096, 'x'));
  EXPECT_THAT((std::array{rig.Read(1), rig.Read(1), rig.Read(0), rig.Read(0), rig.Read(2)}),
              ElementsAre("end", "", "end", "", ""));

  // An end that nobody read does not end the next playback.
  rig.driver->Raise(TunerEvent::kEndOfStream);
  rig.tv.engine->pulls = false;
  ASSERT_EQ(rig.tv.player->Play(), S_OK);
  EXPECT_THAT((std::array{rig.Read(0), rig.Read(1)}), ElementsAre("", ""));
}

TEST(Dvbh, ADataSourceCallbackTakesTheDatagramsInPlaceOfTheQueues) {
  LiveRig rig;
  rig.SelectAService();
  std::vector<std::string> taken;
  // Captures nothing, so that it converts to a plain function pointer. The list reaches it through
  // the context.
  const auto take = [](void* context, uint32_t mode, const uint8_t* data, int32_t size, uint32_t*) {
    static_cast<decltype(taken)*>(context)->push_back(
        Format("%u %s", mode, AsText({data, static_cast<size_t>(size)})));
    return 1;
  };
  const DataSourceCallback callback = {take, &taken};
  ASSERT_EQ(rig.tv.control->SetProperty(DTVPROP_DataSourceCallback, &callback, sizeof callback), S_OK);
  rig.Send(5002, "sound");
  rig.Send(5000, "picture");
  EXPECT_THAT(taken, ElementsAre("2 sound", "3 picture"));
  EXPECT_EQ(rig.Read(0), "");
}

TEST(Dvbh, AStreamWithoutAPortIsSortedByTheDriversKinds) {
  StoredRig rig;
  rig.AddPlatform(kSdpPlatformId, "Stream");
  rig.driver->Edit([](TunerScript& script) {
    script.properties[TunerPropertyId::kSdpText] =
        ToBytes(AsBytes("v=0\nc=IN IP4 232.0.1.1\nm=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n"));
  });
  rig.Open();
  ASSERT_EQ(rig.ConnectResult(), S_OK);
  rig.tv.Select(rig.tv.Services().at(0).Get());
  EXPECT_THAT(rig.driver->IpStreams(), ElementsAre("0 232.0.1.1:0"));
  // With port 0 the port cannot tell the streams apart, so the kind passed with the datagram
  // decides: 1 goes to queue 0, 2 to queue 1 and 0 to queue 2. Kind 3 does not turn up behind it.
  for (const uint32_t form : {0u, 1u, 2u, 3u})
    rig.driver->SendDatagram(kHost, 0, AsBytes(std::to_string(form)), form);
  EXPECT_THAT((std::array{rig.Read(0), rig.Read(1), rig.Read(2), rig.Read(2)}), ElementsAre("1", "2", "0", ""));
}

TEST(Dvbh, TunesAgainAfterAFailure) {
  LiveRig rig;
  rig.SelectAService();
  rig.driver->Edit([](TunerScript& script) { script.results["TuneFrequency"] = TunerResult::kFailed; });
  // Forgets the calls of the first selection, so that more than one call now proves a retry. The
  // selection itself returns S_OK, as the tuning goes on behind it.
  rig.driver->ForgetCalls();
  ASSERT_EQ(rig.tv.scan->SelectServiceByIndex(0), S_OK);
  ASSERT_TRUE(Eventually([&] { return rig.driver->Calls("TuneFrequency").size() > 1; }));
  EXPECT_THAT(rig.driver->IpStreams(), IsEmpty());
  rig.driver->Edit([](TunerScript& script) { script.results.clear(); });
  EXPECT_TRUE(rig.tv.events->Await(ZVMP_EV_DTV_TuneDone));
  EXPECT_TRUE(rig.IsOpen("5 232.0.1.1:5000"));
}

TEST(Dvbh, AScanOfStep0OrBeyondTheTunerIsRefusedAndTheGuideKept) {
  LiveRig rig;
  rig.SelectAService();
  rig.driver->ForgetCalls();
  rig.tv.events->Clear();
  EXPECT_EQ(rig.tv.scan->ScanRange(kFrequency, kFrequency, 0, 0, nullptr), E_INVALIDARG);
  // In Hz, by mistake: the tuner's requests cannot hold them.
  EXPECT_EQ(rig.tv.scan->ScanRange(kFrequency * 1000, kFrequency * 1000, 8000000, 0, nullptr), E_INVALIDARG);
  // Both ranges are refused before the tuner is touched or the old list dropped, so there is no
  // tuning call and no progress event.
  EXPECT_THAT(rig.driver->Calls("TuneFrequency"), IsEmpty());
  EXPECT_EQ(rig.tv.events->Count(ZVMP_EV_DTV_ScanProgress), 0u);
  EXPECT_THAT(rig.tv.Names(), ElementsAre(u"One"));
}

TEST(IpComponents, TheStandardsDifferInThreeCodecsAndInTheAsfHeader) {
  using esg::StreamCodec;
  const struct {
    StreamCodec codec;
    SdpDialect dialect;
    GUID subtype;
    // Empty means that the component is made without a readable format and the call returns false.
    // A 0 means a format without configuration. The 20000 bytes of extra header are cut to 16384
    // where they are used.
    std::optional<uint32_t> configuration_size;
  } cases[] = {{StreamCodec::kAacLatm, SdpDialect::kDvbh, MEDIASUBTYPE_AAC_LATM, 16384},
               {StreamCodec::kAacLatm, SdpDialect::kAtscMh, MEDIASUBTYPE_AAC_ADTS, 0},
               {StreamCodec::kAsfAudio, SdpDialect::kDvbh, MEDIASUBTYPE_ASF, 16384},
               {StreamCodec::kAsfAudio, SdpDialect::kAtscMh, GUID_NULL, {}},
               {StreamCodec::kAsfVideo, SdpDialect::kDvbh, MEDIASUBTYPE_ASF, 0},
               {StreamCodec::kAsfVideo, SdpDialect::kAtscMh, GUID_NULL, {}},
               {StreamCodec::kG711, SdpDialect::kDvbh, GUID_NULL, {}}};
  const auto service = MakeObject<CTVService>();
  for (const auto& [codec, dialect, subtype, size] : cases) {
    const esg::SdpStreamDescriptor streams[] = {{.codec = codec, .blobs = {Bytes()}, .extra_header = Bytes(20000)}};
    EXPECT_EQ(SetSdpStreamComponents(*service, streams, dialect), size.has_value());
    const auto components = ComponentsOf(service);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].type->subtype, subtype);
    const auto format = ReadStreamFormat(components[0].data);
    EXPECT_EQ(format ? std::optional(format->configurations[0].size) : std::nullopt, size);
  }
}

}  // namespace
}  // namespace zvmp::test
