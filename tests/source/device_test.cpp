/*
 * Drives the source devices from both ends: a scripted driver plays the tuners below, and Client
 * objects act as the application above. A test edits the script or feeds data, packets, events or
 * datagrams into the driver, then compares what the clients received and which calls the driver
 * recorded. Much of this runs on other threads, so tests wait with Await functions, Eventually or
 * events before they compare. The cases cover sharing a tuner, scans, closing from inside
 * callbacks, property and event translation, IP filters and network addresses.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "framework/event_sink_list.h"
#include "framework/item_collection.h"
#include "platform/udp_socket.h"
#include "scripted_tuner/scripted_driver.h"
#include "source_fixture.h"

namespace zvmp::test {
namespace {

using enum DeviceScanEvent;
using testing::ElementsAre;

constexpr uint32_t kLive = 0x40020001, kAtsc = 0x40010001, kFile = 0x11000001, kDvbh = 0x40020040;
constexpr uint32_t kAtscMh = 0x40010002, kNetwork = 0x21000002;

// The script starts with three frequencies on air, without packets. Scans find 474000 and 482000
// by frequency and 473000 as ATSC channel 14.
class SourceDevice : public testing::Test {
 protected:
  SourceDevice() {
    driver_.Edit([](auto& script) { script.air = {{474000, {}}, {482000, {}}, {473000, {}}}; });
  }

  void SetFeatures(uint32_t flags) {
    driver_.Edit([&](auto& script) { script.features.flags = flags; });
  }

  // Keeps a scan in its first attempt until `go_on_` is set.
  void HoldTunes() {
    driver_.Edit([&](auto& script) {
      // The hook runs inside the tuner call, so waiting here blocks whichever thread is tuning.
      // One Set of `go_on_` lets the later tunes through as well.
      script.on_call = [&](const std::string& call) {
        if (!call.starts_with("TuneFrequency")) return;
        held_.Set();
        go_on_.Wait();
      };
    });
  }

  // Members are destroyed in reverse order: the sources go first, then the driver they use, and
  // last the events its script may be waiting on.
  platform::Event held_, go_on_;
  ScriptedDriver driver_{{Device("usb0", kCapDvbt | kCapAtsc), Device("file", 0x90000001),
                          Device("ip", kCapDvbh | kCapAtscMh), Device("http", kCapNetwork | kCapHttp),
                          Device("mms", kCapNetwork | kCapMms)}};
  Sources sources_;
};

TEST_F(SourceDevice, TwoShareATunerAndEachGetsExactlyItsPids) {
  Client first(sources_.NewDevice(kLive)), second(sources_.NewDevice(kLive));
  EXPECT_EQ(first.device->SetAccessMode(DeviceAccess::kBest), S_OK);
  EXPECT_EQ(StateOf(*first.device), DeviceState::kControl);
  EXPECT_EQ(StateOf(*second.device), DeviceState::kShared);
  first.Play(474000, {0, 0x100});
  // These are 65 PIDs, of which only 0x200 occurs in the multiplex. The second client must get
  // that one and none of the first client's.
  for (uint32_t pid = 0x1C0; pid <= 0x200; ++pid) second.ts->AddPid(pid);
  second.device->SetDataCallback();

  const Bytes multiplex = Packets({0, 0x100, 0x200, 0x300}, 10);
  const auto feed = [&] {
    // 470 bytes are two and a half packets, so every other block ends inside a packet and the
    // device has to join the halves.
    for (size_t at = 0; at < multiplex.size(); at += 470)
      driver_.Feed(ToBytes(ByteSpan(multiplex).subspan(at, 470)));
  };
  feed();
  EXPECT_EQ(first.AwaitStream(20 * kPacket), Only(multiplex, {0, 0x100}));
  EXPECT_EQ(second.AwaitStream(10 * kPacket), Only(multiplex, {0x200}));

  const TuneLocator same = TuneLocator::FromFrequency(474000, 8000),
                    other = TuneLocator::FromFrequency(482000, 8000);
  // Only the device in control may tune. The sharer is refused here, yet it hears of each tune the
  // controller makes, even one to the same frequency, and its own status follows. The controller
  // gets no such event about itself.
  EXPECT_EQ(second.device->Tune(&other), E_FAIL);
  first.device->Tune(&same);
  first.device->Tune(&other);
  EXPECT_THAT(second.Events(), ElementsAre(256, 474000, 256, 482000));
  EXPECT_THAT(first.Events(), ElementsAre());
  uint32_t tuned = 0;
  TuneLocator place;
  EXPECT_EQ(second.device->GetTuneStatus(&tuned, &place), S_OK);
  EXPECT_EQ(std::memcmp(&place, &other, sizeof place), 0);

  // The tuner stays open while a sharer is left. The second feed brings the sharer's total to 20
  // packets, and the end of the stream now reaches only its log.
  first.device->Close();
  feed();
  EXPECT_EQ(second.AwaitStream(20 * kPacket).size(), 20 * kPacket);
  driver_.Raise(TunerEvent::kEndOfStream);
  EXPECT_THAT(second.log->Codes(), ElementsAre(0xF4001));
  EXPECT_THAT(first.log->Codes(), ElementsAre());
}

TEST_F(SourceDevice, TheTsCallbackGetsWhatTheStreamCallbackTookOfAPushedBlock) {
  SetFeatures(TunerFeatures::PushFlag(TunerStandard::kDvbt));
  Client client(sources_.NewDevice(kLive));
  int32_t take = 0;
  client.take = [&](uint32_t) { return take; };
  client.Play(474000, {0xFFFFFFFF});
  // The PID 0xFFFFFFFF reaches the tuner as 0xFFFF.
  EXPECT_THAT(driver_.Pids(), ElementsAre(0xFFFF));
  const Bytes block = Packets({0x100}, 20);
  // Of three pushes of 3760 bytes only the second counts. The stream callback takes nothing of the
  // first and 1880 bytes, or ten packets, of the second, and by the third the callback is cleared.
  driver_.Push(block);
  take = 1880;
  driver_.Push(block);
  client.device->ClearDataCallback();
  driver_.Push(block);
  EXPECT_EQ(client.TsData(), Packets({0x100}, 10));
}

TEST_F(SourceDevice, DropsAReadThatClaimsMoreThanTheBuffer) {
  Client client(sources_.NewDevice(kLive));
  driver_.Edit([](auto& script) { script.claimed_read_length = 1 << 30; });
  driver_.Feed(Packets({1}));
  client.Play(474000, {1, 2});
  // The false length must stay until the block has been read. If it were reset sooner, packet 1
  // could be read as a normal block and delivered.
  ASSERT_TRUE(Eventually([&] { return driver_.UnreadBlocks() == 0; }));
  driver_.Edit([](auto& script) { script.claimed_read_length.reset(); });
  driver_.Feed(Packets({2}));
  EXPECT_EQ(client.AwaitStream(kPacket), Packets({2}));
}

TEST_F(SourceDevice, NeitherASeekNorACloseWaitsForAFullConsumer) {
  SetFeatures(TunerFeatures::kSearchesByName);
  const Bytes file = Packets({0x100}, 30);
  driver_.Edit([&](auto& script) {
    script.named[u"a.ts"] = file;
    script.read_size = 1000;
  });
  Client client(sources_.NewDevice(kNetwork));
  std::atomic<bool> full = true;
  std::atomic<int> refusals = 0;
  // Returning 0 tells the device that nothing was taken, and it offers the data again. More than
  // two refusals show that it is in that loop when the seek arrives.
  client.take = [&](uint32_t size) { return full ? (++refusals, 0) : static_cast<int32_t>(size); };
  const TuneLocator name = TuneLocator::FromName(u"a.ts");
  ASSERT_EQ(client.device->Tune(&name), S_OK);
  client.device->SetDataCallback();
  ASSERT_TRUE(Eventually([&] { return refusals > 2; }));
  // 3001 lies inside a packet, since 15 packets end at 2820, and the seek is not rounded. The
  // block that was still being refused must be dropped too: the stream holds exactly the 2639
  // bytes from 3001 to the end.
  EXPECT_EQ(client.device->SetValue(DEVPROP_ByteOffset, uint64_t{3001}), S_OK);
  full = false;
  ASSERT_TRUE(client.log->Await(ZVMP_EV_TUNER_EndOfStream));
  EXPECT_EQ(client.Stream(), ToBytes(ByteSpan(file).subspan(3001)));

  full = true;
  refusals = 0;
  // Seeking back after the end starts the reading again, so Close meets a consumer that is
  // refusing data.
  client.http->SetByteOffset(0);
  ASSERT_TRUE(Eventually([&] { return refusals > 0; }));
  EXPECT_EQ(client.device->Close(), S_OK);
  EXPECT_EQ(driver_.OpenTuners(), 0u);
}

TEST_F(SourceDevice, SharersHearOfAScanThatTriesEveryStep) {
  Client client(sources_.NewDevice(kLive)), sharer(sources_.NewDevice(kLive));
  // Like tuning, scanning is refused to a sharer.
  EXPECT_EQ(sharer.ts->ScanRange(474000, 858000, 1000), E_FAIL);
  EXPECT_EQ(client.ts->ScanRange(474000, 858000, 1000), S_OK);
  const auto reports = client.AwaitScan();
  // From 474000 to 858000 in steps of 1000 are 385 attempts, both ends included, with a start and
  // an end report around them. The last attempt is therefore reports[385].
  ASSERT_EQ(reports.size(), 1u + 385 + 1);
  EXPECT_EQ(reports[385], (ScanReport{kStep, -1, 858000}));
  EXPECT_EQ(reports.back(), (ScanReport{kEnded, 0}));
  client.device->Close();
  // The sharer hears seven events for 385 steps, so steps that find nothing are not passed on to
  // it.
  EXPECT_THAT(sharer.Events(), ElementsAre(257, 512, 514, 515, 514, 515, 513));
  EXPECT_THAT(driver_.Calls("SetProperty 13"), testing::SizeIs(3));  // Both scans', and the one taken back.
}

TEST_F(SourceDevice, ScansAListOfRangesWholeOrNotAtAll) {
  Client client(sources_.NewDevice(kLive));
  constexpr uint32_t kMostRanges = 64;
  std::vector<uint32_t> starts, steps(kMostRanges + 1, 8000);
  // One range more than allowed. The same array later serves as starts and ends, which makes each
  // range a single frequency.
  for (uint32_t i = 0; i <= kMostRanges; ++i) starts.push_back(474000 + i * 8000);
  EXPECT_EQ(client.ts->ScanList(kMostRanges + 1, starts.data(), starts.data(), steps.data()), E_INVALIDARG);
  // Nor can a request name a frequency above 4294967 kHz, whose Hz need more than 32 bits.
  const uint32_t beyond[] = {474000, 4294968};
  EXPECT_EQ(client.ts->ScanList(2, beyond, beyond, steps.data()), E_INVALIDARG);
  // Frequencies given in Hz instead of kHz exceed the same limit and are refused.
  EXPECT_EQ(client.ts->ScanRange(474000000, 858000000, 8000000), E_INVALIDARG);
  EXPECT_THAT(driver_.Calls("TuneFrequency"), testing::IsEmpty());
  EXPECT_EQ(client.ts->ScanList(kMostRanges, starts.data(), starts.data(), steps.data()), S_OK);
  const auto reports = client.AwaitScan();
  ASSERT_EQ(reports.size(), 1u + kMostRanges + 1);
  // The last of the 64 steps is at 474000 + 63 * 8000 = 978000.
  EXPECT_EQ(reports[kMostRanges], (ScanReport{kStep, -1, starts[kMostRanges - 1]}));
  EXPECT_EQ(driver_.Calls("TuneFrequency").size(), kMostRanges);
}

TEST_F(SourceDevice, AScanNeverOvertakesTheOneBefore) {
  Client client(sources_.NewDevice(kAtsc));
  const auto atsc = client.device.As<IATSCSourceDevice>();
  // Starts a third scan from inside the report callback of the second, while that one still has
  // channels to try.
  client.on_scan = [&](const ScanReport& report) {
    if (report.word == 14) {
      EXPECT_EQ(atsc->ScanChannels(20, 20), S_OK);
    }
  };
  HoldTunes();
  atsc->ScanChannels(2, 69);
  // Waits until the scan is inside its first tune. StopScan must return although that tune is
  // still blocked.
  held_.Wait();
  EXPECT_EQ(atsc->StopScan(), S_OK);
  go_on_.Set();
  atsc->ScanChannels(14, 69);
  // An end value of -1 marks a scan that was cut short, 0 one that ran through. Each scan reports
  // its end before the next reports its start, even when the next was requested earlier.
  const ScanReport started = {kStarted, 0}, stopped = {kEnded, -1};
  EXPECT_THAT(client.AwaitScan(), ElementsAre(started, ScanReport{kStep, -1, 2}, stopped));
  EXPECT_THAT(client.AwaitScan(), ElementsAre(started, ScanReport{kStep, 0, 14}, stopped));
  EXPECT_THAT(client.AwaitScan(), ElementsAre(started, ScanReport{kStep, -1, 20}, ScanReport{kEnded, 0}));
}

TEST_F(SourceDevice, AnUnplugEndsItsScanAndFailsWhatFollows) {
  Client client(sources_.NewDevice(kLive));
  // Holds each report until the device has lost its state, so the scan cannot run to its end
  // before the unplug.
  client.on_scan = [&](const ScanReport&) {
    EXPECT_TRUE(Eventually([&] { return StateOf(*client.device) == DeviceState{}; }));
  };
  client.ts->ScanRange(474000, 858000, 8000);
  driver_.Unplug("usb0");
  EXPECT_EQ(client.AwaitScan().back(), (ScanReport{kEnded, -1}));
  EXPECT_THAT(client.log->Codes(), ElementsAre(0x10002));
  EXPECT_EQ(sources_.log->Count(0x10002), 2u);

  // Plugging the same tuner in again serves new devices only. The old one fails until it is opened
  // anew.
  driver_.Plug(Device("usb0", kCapDvbt | kCapAtsc));
  EXPECT_EQ(StateOf(*sources_.NewDevice(kLive)), DeviceState::kControl);
  EXPECT_EQ(client.ts->AddPid(0), E_FAIL);
  EXPECT_EQ(client.device->Close(), E_FAIL);
  EXPECT_EQ(client.device->Open(), S_OK);
}

TEST_F(SourceDevice, ItsCallbacksMayAllCloseItAtOnce) {
  driver_.Edit([](auto& script) { script.air[474000] = Packets({0}); });
  for (int round = 0; round < 10; ++round) {
    // Declared before the client, so they outlive it and the callbacks that count in them.
    std::atomic<int> inside = 0, returned = 0;
    Client client(sources_.NewDevice(kLive));
    // Each callback waits until all three are inside, then closes. The three Close calls thus
    // overlap, each on a thread that another Close might wait for, and a device that waited for
    // its own callbacks would hang.
    const auto close_together = [&] {
      ++inside;
      EXPECT_TRUE(Eventually([&] { return inside >= 3; }));
      client.device->Close();
      ++returned;
      return 1;
    };
    client.take = [&](uint32_t) { return close_together(); };
    client.on_scan = [&](const ScanReport& report) {
      // Only the start report takes part. The end report would enter a second time and spoil the
      // count of three.
      if (report.event == kStarted) close_together();
    };
    client.log->SetHandler([&](const LoggedEvent&) { close_together(); });
    client.Play(474000, {0});
    client.ts->ScanRange(474000, 858000, 8000);
    // Raise returns only after the handler has run, so it needs a thread of its own. This one
    // still has to make its own Close.
    std::thread raiser([&] { driver_.Raise(TunerEvent::kEndOfStream); });
    EXPECT_TRUE(Eventually([&] { return inside >= 3; }));
    client.device->Close();
    // Close from outside the callbacks returns only when they have all finished, so the count must
    // already be 3 before the join.
    EXPECT_EQ(returned, 3);
    raiser.join();
  }
}

TEST_F(SourceDevice, ItsLastReleaseMayComeFromItsOwnDataCallback) {
  // No data may flow until the setup is done. Otherwise the callback could reset `device` while
  // this thread is still calling through it.
  driver_.Edit([](auto& script) { script.air[474000] = Packets({0}), script.paused = true; });
  auto device = sources_.NewDevice(kLive).As<ITSBroadcastSourceDevice>();
  // `held` points to the ComPtr of the test itself, so Reset drops the last reference while the
  // device is still inside this callback.
  const auto release = [](void* held, const uint8_t*, uint32_t) {
    static_cast<decltype(device)*>(held)->Reset();
    return 1;
  };
  device->SetValue(DEVPROP_StreamCallback, DeviceDataCallback{release, &device});
  const TuneLocator place = TuneLocator::FromFrequency(474000, 8000);
  device->Tune(&place);
  device->AddPid(0);
  device->SetDataCallback();
  driver_.Edit([](auto& script) { script.paused = false; });
  // The device is torn down on another thread, so the closing of the tuner is awaited. `device`
  // may not be used from here on.
  EXPECT_TRUE(Eventually([&] { return driver_.OpenTuners() == 0; }));
}

TEST_F(SourceDevice, ATunerMayRunTheScanItself) {
  SetFeatures(TunerFeatures::OwnScanFlag(TunerStandard::kDvbt));
  Client client(sources_.NewDevice(kLive));
  client.ts->ScanRange(482000, 858000, 8000);
  // Only the frequency that was found is reported. The scan above, run by the device, reports its
  // misses too, with -1.
  EXPECT_THAT(client.AwaitScan(),
              ElementsAre(ScanReport{kStarted, 0}, ScanReport{kStep, 0, 482000}, ScanReport{kEnded, 0}));
  EXPECT_THAT(driver_.Calls("BeginScan"), ElementsAre());

  driver_.Edit([&](auto& script) {
    // The tune returns only after StopTune, so Close would hang if it waited for the scan without
    // stopping the tune first.
    script.on_call = [&](const std::string& call) {
      if (call == "StopTune") go_on_.Set();
      if (call.starts_with("TuneFrequency")) go_on_.Wait();
    };
  });
  client.ts->ScanRange(482000, 858000, 8000);
  client.device->Close();
  EXPECT_EQ(client.AwaitScan().back(), (ScanReport{kEnded, -1}));
}

TEST_F(SourceDevice, ChecksTheSizesOfProperties) {
  // Each row gives the buffer size and the results expected from reading and writing. The pairs of
  // rows mark limits: 99 bytes are too few to read DEVPROP_CaInfo and 100 are enough. A buffer
  // larger than needed is accepted, as for DEVPROP_ContextFlag, and an unknown id succeeds both
  // ways.
  const struct {
    uint32_t type;
    GUID id;
    uint32_t size;
    HRESULT get, set;
  } cases[] = {
      {kLive, DEVPROP_Locator, 100, E_OUTOFMEMORY, E_UNEXPECTED},
      {kLive, DEVPROP_Locator, 5000, S_OK, E_UNEXPECTED},
      {kLive, DEVPROP_ContextFlag, 8, S_OK, E_UNEXPECTED},
      {kLive, DEVPROP_ScanMode, 0, E_OUTOFMEMORY, E_INVALIDARG},
      {kLive, DEVPROP_EventCallback, 4, E_OUTOFMEMORY, E_UNEXPECTED},
      {kLive, DEVPROP_ScanCallback, 4, E_OUTOFMEMORY, E_OUTOFMEMORY},
      {kAtsc, DEVPROP_TSDataCallback, 4, E_OUTOFMEMORY, E_OUTOFMEMORY},
      {kLive, DEVPROP_TunerPair, 4, S_OK, E_INVALIDARG},
      {kLive, DEVPROP_CaInfo, 99, E_OUTOFMEMORY, S_OK},
      {kLive, DEVPROP_CaInfo, 100, S_FALSE, S_OK},
      {kLive, DEVPROP_SignalLevel, 12, E_NOINTERFACE, S_OK},
      {kDvbh, DEVPROP_SeekPosition, 16, E_FAIL, E_FAIL},
      {kDvbh, DEVPROP_TSDataCallback, 4, S_OK, S_OK},
      {kNetwork, DEVPROP_ByteOffset, 16, E_UNEXPECTED, E_UNEXPECTED},
      {kLive, IID_IUnknown, 4, S_OK, S_OK},
  };
  Bytes buffer(5000);
  // Copies each row, because GetProperty writes to `size`. The write comes first, on a device made
  // for that row alone.
  for (auto [type, id, size, get, set] : cases) {
    const auto device = sources_.NewDevice(type);
    EXPECT_EQ(device->SetProperty(id, buffer.data(), size), set) << std::hex << id.data1;
    EXPECT_EQ(device->GetProperty(id, buffer.data(), &size), get) << std::hex << id.data1;
  }
}

TEST_F(SourceDevice, AnAnswerOfSFalseLeavesTheCallersBufferAndSize) {
  driver_.Edit([](auto& script) { script.SetProperty(TunerPropertyId::kSeekMode, uint32_t{1}); });
  for (const auto& [type, id] : {std::pair{kLive, DEVPROP_CaInfo}, {kFile, DEVPROP_SeekInfo}}) {
    const auto device = sources_.NewDevice(type);
    // The filler is not zero, so that even a clearing of the buffer would show.
    const Bytes before(200, 0xAB);
    Bytes buffer = before;
    uint32_t size = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(device->GetProperty(id, buffer.data(), &size), S_FALSE) << std::hex << id.data1;
    EXPECT_EQ(size, before.size());
    EXPECT_EQ(buffer, before);
  }
}

TEST_F(SourceDevice, TranslatesTheTunersProperties) {
  const TunerSignal signal = {.tuned = 1,
                              .lock = TunerSignal::kSync,
                              .quality = 5,
                              .error_rate = 0xFFFFFFFF,
                              .second_quality = 9,
                              .second_error_rate = 10};
  const struct {
    uint32_t count;
    TunerSignal entries[2];
  } measurements = {2, {{}, signal}};
  driver_.Edit([&](auto& script) {
    script.SetProperty(TunerPropertyId::kSignal, signal);
    script.SetProperty(TunerPropertyId::kMeasurements, measurements);
    script.SetProperty(TunerPropertyId::kPosition, uint64_t{3'723'004});
    script.SetProperty(TunerPropertyId::kSeekMode, uint32_t{1});
    script.SetProperty(TunerPropertyId::kDeviceFlag, uint32_t{7});
    script.results["SetProperty 24"] = TunerResult::kRefused;
  });
  const auto device = sources_.NewDevice(kFile);
  DeviceSignalStatus status;
  device->GetValue(DEVPROP_SignalStatus, &status);
  // An error rate of 0xFFFFFFFF reads as 0 in the status, although the channel list below passes
  // it on unchanged.
  EXPECT_THAT(status, testing::FieldsAre(3, 5, 0));

  const ComPtr<IItemCollection> items = MakeObject<CItemCollection>();
  uint32_t words[4] = {4};
  // This property fills a collection object, which takes the place of the byte buffer. words[0]
  // serves as the size here and is overwritten afterwards.
  ASSERT_EQ(device->GetProperty(DEVPROP_ChannelList, items.Get(), words), S_OK);
  ComPtr<IValueItem> item;
  ASSERT_EQ(items->GetItem(1, item.Put()), S_OK);
  item->Get0(&words[0]), item->Get1(&words[1]), item->Get2(&words[2]), item->Get3(&words[3]);
  // Item 1 is the second measurement, in another order: both error rates first, then both
  // qualities.
  EXPECT_THAT(words, ElementsAre(0xFFFFFFFF, 10, 5, 9));

  SYSTEMTIME position;
  device->GetValue(DEVPROP_SeekPosition, &position);
  // The tuner counts milliseconds: 3723004 is 1 hour, 2 minutes, 3 seconds and 4 milliseconds. The
  // date fields stay 0.
  EXPECT_EQ(position, (SYSTEMTIME{0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(device->SetValue(DEVPROP_SeekPosition, position), E_ACCESSDENIED);
  DeviceSeekInfo range = {{1, 2, 3, 4}};
  EXPECT_EQ(device->GetValue(DEVPROP_SeekInfo, &range), S_FALSE);
  EXPECT_THAT(range.words, ElementsAre(1, 2, 3, 4));

  device->GetValue(DEVPROP_ContextFlag, &words[0]);
  device->GetDeviceFlag(&words[1]);
  device->SetDeviceFlag(2);
  device->GetDeviceFlag(&words[2]);
  EXPECT_THAT(std::span(words, 3), ElementsAre(1, 1, 2));

  const DeviceQueueRecord older = {{1}}, newer = {{2}};
  // Queue A gives records back in the order they were put in, so the older one comes out first. B
  // does not share them: reading it empty still succeeds, and only the size of 0 tells that
  // nothing was there.
  device->SetValue(DEVPROP_RecordQueueA, older);
  device->SetValue(DEVPROP_RecordQueueA, newer);
  DeviceQueueRecord taken;
  uint32_t size = sizeof taken;
  EXPECT_EQ(device->GetProperty(DEVPROP_RecordQueueB, &taken, &size), S_OK);
  EXPECT_EQ(size, 0u);
  device->GetValue(DEVPROP_RecordQueueA, &taken);
  EXPECT_EQ(taken.bytes[0], 1);
}

TEST_F(SourceDevice, TranslatesTheTunersEvents) {
  Client client(sources_.NewDevice(kLive));
  for (const uint32_t event : {400, 401, 402, 403, 404, 405, 406, 407, 408, 500, 501, 502, 701, 300}) {
    driver_.Raise(static_cast<TunerEvent>(event));
  }
  // Fourteen events leave ten entries, so some have no translation and are dropped without one.
  EXPECT_THAT(client.log->Codes(), ElementsAre(0x30012, 0x30014, 0x30013, 0x30015, 0x30016, 0x30017, 0x30018,
                                               0x10002, 0x10001, 0x10007));

  std::vector<uintptr_t> heard;
  client.log->SetHandler([&](const LoggedEvent& event) {
    // The parameters may be pointers into data of the event, so the handler reads through them at
    // once and keeps the values.
    heard = {event.code, event.p1, event.p2};
    if (event.code == 0xF3007) heard[2] = FromParam<EnvelopeParams>(event.p2)->p1;
    if (event.code == 0xF300C)
      heard = {event.code, *FromParam<uint32_t>(event.p1), FromParam<uint32_t>(event.p2)[3]};
  });
  // Relies on Raise calling the handler before it returns. Otherwise `heard` would still hold the
  // event before.
  const auto raise = [&](TunerEvent event, uintptr_t pointer) { return driver_.Raise(event, pointer), heard; };
  const TunerSeekRange range = {5, {1, 2, 3, 4}};
  const TunerSignalLevel level = {7, 1};
  EXPECT_THAT(raise(TunerEvent::kSegmentHint, 2), ElementsAre(0xF3007, 0xF4007, 2));
  EXPECT_THAT(raise(TunerEvent::kCaInfoChanged, 1), ElementsAre(0xF400A, 1, 0));
  EXPECT_THAT(raise(TunerEvent::kSeekRange, ToParam(&range)), ElementsAre(0xF300C, 0, 4));
  EXPECT_THAT(raise(TunerEvent::kSignalLevel, ToParam(&level)), ElementsAre(0x3001A, 7, 1));
  DeviceSignalLevel kept;
  // The level is kept from the event. Without one, reading this property gives E_NOINTERFACE, as
  // the table of sizes shows.
  EXPECT_EQ(client.device->GetValue(DEVPROP_SignalLevel, &kept), S_OK);
  EXPECT_THAT(kept, testing::FieldsAre(7, 1, 1));
  const TunerDeviceInfo description = {"new", "path", 1};
  raise(TunerEvent::kDescription, ToParam(&description));
  EXPECT_THAT(client.Events(), ElementsAre(768, 769, 770));
}

TEST_F(SourceDevice, AnIpFilterIsOpenedOnceAndOnlyItsOwnerClosesIt) {
  Client client(sources_.NewDevice(kAtscMh));
  uint32_t last_kind = 0;
  client.on_datagram = [&](const IpFilterRecord&, uint32_t kind) { last_kind = kind; };
  EXPECT_EQ(client.device->SetDataCallback(), S_OK);
  const IpFilterRecord filter = client.Filter("224.0.23.60", 4937), sibling = client.Filter("224.0.23.60", 4938);
  // The stranger differs from `filter` only in its context, which is enough to make it another
  // owner.
  IpFilterRecord stranger = filter, ipv6 = filter;
  stranger.context = nullptr;
  ipv6.is_ipv6 = 1;
  EXPECT_EQ(client.ip->AddIpFilter(&filter), S_OK);
  EXPECT_EQ(client.ip->AddIpFilter(&filter), S_FALSE);
  EXPECT_EQ(client.ip->AddIpFilter(&sibling), S_OK);
  EXPECT_EQ(client.ip->AddIpFilter(&ipv6), E_FAIL);
  // The owner is known by its context, so a filter cannot be removed with another one. Once the
  // stranger has added the filter itself, it can remove its own share.
  EXPECT_EQ(client.ip->RemoveIpFilter(&stranger), E_FAIL);
  EXPECT_EQ(client.ip->RemoveIpFilter(&sibling), S_OK);
  EXPECT_EQ(client.ip->AddIpFilter(&stranger), S_OK);
  driver_.SendDatagram("224.0.23.60", 4937, Bytes{1, 2}, 3);
  EXPECT_THAT(client.Datagrams(), ElementsAre(Bytes{1, 2}));
  EXPECT_EQ(last_kind, 7u);
  // Four successful or repeated adds cost the tuner one call. A second port on the same address
  // and a second owner reuse what is open, and removing the sibling closes nothing.
  EXPECT_THAT(driver_.Calls("AddIpFilter"), ElementsAre("AddIpFilter 224.0.23.60:4937"));
  EXPECT_THAT(driver_.Calls("RemoveIpFilter"), ElementsAre());

  EXPECT_EQ(client.ip->RemoveIpFilter(&stranger), S_OK);
  // The first owner still holds the filter, so the stranger's removal must not stop its datagrams.
  driver_.SendDatagram("224.0.23.60", 4937, Bytes{3});
  EXPECT_THAT(client.Datagrams(), ElementsAre(Bytes{1, 2}, Bytes{3}));

  driver_.ForgetCalls();
  driver_.Edit([](auto& script) { script.results["OpenIpStream"] = TunerResult::kRefused; });
  // An add that fails leaves nothing behind, so the removal after it fails too. Close then has one
  // filter to take from the tuner.
  EXPECT_EQ(client.ip->AddIpFilter(&sibling), E_FAIL);
  EXPECT_EQ(client.ip->RemoveIpFilter(&sibling), E_FAIL);
  client.device->Close();
  EXPECT_THAT(driver_.Calls("RemoveIpFilter"), testing::SizeIs(1));
}

TEST_F(SourceDevice, AtscMhScansChannelsAndListsAsManyPlatformsAsFit) {
  driver_.Edit([](auto& script) { script.platforms = {{5, {}, "Caf\xC3\xA9"}, {6}, {7}}; });
  Client client(sources_.NewDevice(kAtscMh));
  // ATSC-MH ranges are channel numbers. The step of 0 still moves on by one channel, and 14 is
  // found because its centre is 473000 kHz.
  client.ip->ScanRange(13, 14, 0);
  EXPECT_THAT(client.AwaitScan(), ElementsAre(ScanReport{kStarted, 0}, ScanReport{kStep, -1, 13},
                                              ScanReport{kStep, 0, 14}, ScanReport{kEnded, 0}));
  IpPlatformEntry entries[2];
  uint32_t ids[2], count = 2;
  // S_FALSE means the list was cut. The entries that fit are filled, and `count` comes back as the
  // total of 3, so it must be set to 2 again before the next call.
  EXPECT_EQ(client.ip->GetIpPlatformList(entries, &count), S_FALSE);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::u16string(entries[0].name), u"Café");
  count = 2;
  EXPECT_EQ(client.ip->GetIpPlatformIds(ids, &count), S_FALSE);
  EXPECT_THAT(ids, ElementsAre(5, 6));
}

// Never leaves the loopback interface.
void SendOnLoopback(const char* address, uint16_t port, const Bytes& payload) {
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  const in_addr loopback = {htonl(INADDR_LOOPBACK)};
  // A multicast datagram with a time to live of 0 does not leave the host.
  const uint8_t time_to_live = 0;
  ASSERT_EQ(setsockopt(sender, IPPROTO_IP, IP_MULTICAST_TTL, &time_to_live, 1), 0);
  const sockaddr_in from = {AF_INET, 0, loopback}, to = {AF_INET, htons(port), {inet_addr(address)}};
  // The source address chooses the interface of a multicast datagram.
  ASSERT_EQ(bind(sender, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
  EXPECT_GT(sendto(sender, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            0);
  close(sender);
}

TEST_F(SourceDevice, ReceivesWholeDatagramsThroughSocketsThatNoPeerCanStop) {
  SetFeatures(TunerFeatures::kIpThroughNetwork);
  driver_.Edit([](auto& script) { script.SetProperty(TunerPropertyId::kInterfaceAddress, "127.0.0.1"); });
  // A port that no other run of this test has.
  const auto reserved = platform::UdpSocket::Bind(platform::kLoopbackAddress, 0);
  Client once(sources_.NewDevice(kDvbh)), steady(sources_.NewDevice(kDvbh));
  once.on_datagram = [&](const IpFilterRecord& record, uint32_t kind) {
    EXPECT_EQ(kind, 3u);
    // Removes the filter from inside the callback that delivers its datagram, which must not hang.
    EXPECT_EQ(once.ip->RemoveIpFilter(&record), S_OK);
  };
  for (Client* client : {&once, &steady}) {
    const IpFilterRecord filter = client->Filter("224.0.23.14", reserved.Port());
    ASSERT_EQ(client->ip->AddIpFilter(&filter), S_OK);
  }
  // This datagram must not disturb reception: the two sent after it still have to arrive.
  SendOnLoopback("127.0.0.1", 3000, {'q'});
  // 4000 bytes must arrive as one datagram, not cut or split.
  const Bytes large(4000, 9);
  SendOnLoopback("224.0.23.14", reserved.Port(), large);
  SendOnLoopback("224.0.23.14", reserved.Port(), {1});
  EXPECT_THAT(steady.AwaitDatagrams(2), ElementsAre(large, Bytes{1}));
  once.AwaitDatagrams(1);
  // Closed before the comparison, so that nothing can be added to the list afterwards. The second
  // datagram must be missing, because the filter was removed during the first.
  once.device->Close();
  EXPECT_THAT(once.Datagrams(), ElementsAre(large));

  // With the filter it already has, platforms 2 to 32 bring the client to 32 filters. The one for
  // platform 33 is refused.
  for (uint32_t platform = 2; platform <= 33; ++platform) {
    const IpFilterRecord filter = steady.Filter("224.0.23.14", reserved.Port(), platform);
    EXPECT_EQ(steady.ip->AddIpFilter(&filter), platform <= 32 ? S_OK : E_FAIL);
  }
  EXPECT_THAT(driver_.Calls("RemoveIpFilter"), testing::SizeIs(2));
}

TEST_F(SourceDevice, ANetworkDeviceOpensAUrlOnlyWithATunerThatSearches) {
  driver_.Edit([](auto& script) { script.named[u"mms://host/a"] = {}; });
  ComPtr<ISourceDevice> device;
  // Takes the second of the network sources. The driver lists "http" before "mms", so changing
  // that order would change the device tested here.
  sources_.All(kNetwork).at(1).As<ISourceContextControl>()->CreateSourceDevice(device.Put());
  Client client(device);
  const auto mms = device.As<IMMSSourceDevice>();
  ASSERT_TRUE(mms && client.http);
  EXPECT_EQ(mms->OpenUrl(u"mms://host/a"), E_FAIL);

  SetFeatures(TunerFeatures::kSearchesByName);
  // Only names in the script are found: "b" ends with -1 and "a" with 0, even though its content
  // is empty. Given no address, OpenUrl uses the name that the client supplies.
  for (const auto& [url, value] : {std::pair{u"mms://host/b", -1}, {u"mms://host/a", 0}}) {
    client.name = url;
    EXPECT_EQ(mms->OpenUrl(nullptr), S_OK);
    EXPECT_THAT(client.AwaitScan(), ElementsAre(ScanReport{kStarted, 0}, ScanReport{kEnded, value, 0, url}));
  }
  for (const auto* url : {u"mms://host/b", u"mms://host/a"}) {
    const TuneLocator locator = TuneLocator::FromName(url);
    device->Tune(&locator);
  }
  EXPECT_THAT(client.log->Codes(), ElementsAre(0x30012, 0x30012, 0x30013));
  // Succeeds without passing the position to the tuner, which records no such call.
  EXPECT_EQ(mms->SetValue(DEVPROP_SeekPosition, SYSTEMTIME()), S_OK);
  EXPECT_THAT(driver_.Calls("SetProperty 24"), ElementsAre());

  const NetworkEntry entry;
  // A braced list is evaluated from left to right, so the calls run in this order. The second add
  // finds the entry present, and the second removal finds it gone.
  const HRESULT results[] = {mms->AddEntry(&entry), mms->AddEntry(&entry), mms->RemoveEntry(&entry),
                             mms->RemoveEntry(&entry)};
  EXPECT_THAT(results, ElementsAre(S_OK, S_FALSE, S_OK, E_FAIL));
}

}  // namespace
}  // namespace zvmp::test
