/*
 * Runs whole receivers on a bench that broadcasts multiplexes by frequency, and checks channel
 * lists, events and the packets that reach the engine. The fixture puts one multiplex on 474000
 * and one on 490000, leaving 482000 empty, and most tests scan, select and play from there. To
 * change the air, a test edits the first multiplex and broadcasts it again with a higher version.
 * Handlers run on the library's own threads, so tests wait for logged events or poll, and close
 * the player or drop the handler where it refers to locals. Tests that need another setup build
 * their own bench and receiver.
 */
#include <gmock/gmock.h>

#include "broadcast/multiplex.h"
#include "platform/thread.h"
#include "receiver/receiver.h"
#include "scripted_tuner/scripted_driver.h"
#include "support/test_clock.h"
#include "zvmp/alert.h"
#include "zvmp/item_collection.h"
#include "zvmp/source_device.h"

namespace zvmp::test {
namespace {

using namespace broadcast;
using ::testing::ElementsAre;
using ::testing::FieldsAre;
using ::testing::IsEmpty;

constexpr uint32_t kLiveDvbt = SOURCE_DELIVERY_LIVE | SOURCE_TYPE_DVBT;
// The transport stream id in the upper 16 bits and the service id in the lower: 0x1001 and 1. In
// decimal it is 268500993, the last part of the locator texts below.
constexpr uint32_t kNewsNumber = 0x10010001;

class Dvbt : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.Broadcast(474000, first_.Build());
    // The three numbers are the transport stream id, the service id 3 and the channel number 2.
    // Lists are sorted by channel number, so Sport falls between Film (1) and News (3).
    bench_.Broadcast(490000, DvbMultiplex{0x1002, {{3, "Sport", 2}}}.Build());
    ASSERT_EQ(tv_.Open(kLiveDvbt), S_OK);
  }

  // Takes the first service of that name, so it suits tests where names are unique.
  void ScanAndPlay(std::u16string_view name) {
    tv_.Scan(474000, 490000, 8000);
    tv_.Select(tv_.Service(name).Get());
    tv_.Play();
  }

  // The version has to rise, because receivers take a table with an unchanged version for a repeat
  // and skip it. Tests change the services first and then call this. It also brings the frequency
  // back after TakeOffAir.
  void BroadcastNewVersion() {
    ++first_.version;
    bench_.Broadcast(474000, first_.Build());
  }

  // Polls, since packets reach the engine some time after Play has returned.
  bool EngineGets(const Receiver& receiver, uint16_t pid) {
    return Eventually([&] { return PidsOf(receiver.engine->Received()).contains(pid); });
  }

  // PIDs follow from the service id: service 1 has its PMT on 0x100 and streams from 0x101,
  // service 2 starts at 0x200, service 3 at 0x300. Tests tell by these PIDs whose packets arrived.
  DvbMultiplex first_ = {
      0x1001,
      {{1, "News", 3, {TestEvent(1, 20, "Evening"), TestEvent(2, 21, "Late"), TestEvent(3, 22, "Night")}},
       {2, "Film", 1}}};
  // Declared before the receiver, which refers to it, and so destroyed after it.
  Bench bench_;
  Receiver tv_{bench_};
};

TEST_F(Dvbt, ScansARangeAndListsTheServicesByChannelNumber) {
  std::vector<std::array<uint32_t, 4>> reports;
  ScanStatus last;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    // Other events carry something else in their second parameter, so the code is checked before
    // it is read as a scan status.
    if (event.code < ZVMP_EV_DTV_ScanProgress || event.code > ZVMP_EV_DTV_ScanComplete) return;
    last = *FromParam<ScanStatus>(event.p2);
    reports.push_back({event.code, last.frequency, last.percent, last.signal_found});
  });
  tv_.Scan(474000, 490000, 8000);

  using Report = std::array<uint32_t, 4>;
  // Each of the three frequencies is reported twice, before and after its step. The percentage is
  // steps done out of three, rounded down: 0, 33, 66, 100. The signal flag belongs to the
  // frequency of the report, so it falls back to 0 on the empty 482000.
  EXPECT_THAT(reports, ElementsAre(Report{0x30005, 474000, 0, 0}, Report{0x30006, 474000, 0, 0},
                                   Report{0x30006, 474000, 33, 1}, Report{0x30006, 482000, 33, 0},
                                   Report{0x30006, 482000, 66, 0}, Report{0x30006, 490000, 66, 0},
                                   Report{0x30006, 490000, 100, 1}, Report{0x30008, 490000, 100, 1}));
  EXPECT_THAT(last, FieldsAre(3, 3, 100, 2, 3, 490000, 8000, 0, 1, 0));
  EXPECT_THAT(tv_.Names(), ElementsAre(u"Film", u"Sport", u"News"));
  // 4097 is the transport stream id 0x1001, and the last number is kNewsNumber in decimal.
  EXPECT_EQ(LocatorTextOf(*tv_.Service(u"News")), u"DVB-T://474000KHz/8000KHz/?4097/9018/268500993");
}

TEST_F(Dvbt, TheEngineGetsEveryPacketOfItsServiceAndOfNoOther) {
  ScanAndPlay(u"News");
  ASSERT_TRUE(Eventually([&] { return PacketNumbersOf(tv_.engine->Received(), 0x101).size() > 200; }));
  // One copy serves both checks below, while the engine goes on receiving.
  const Bytes received = tv_.engine->Received();
  EXPECT_THAT(PidsOf(received), ElementsAre(0x00, 0x10, 0x11, 0x12, 0x14, 0x100, 0x101, 0x102));
  const auto numbers = PacketNumbersOf(received, 0x101);
  // The packets are numbered modulo 160, so 159 is followed by 0. A lost, doubled or swapped
  // packet breaks the row.
  for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], (numbers[i - 1] + 1) % 160);

  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_DTV_BroadcastTimeUpdate));
  EXPECT_TRUE(Eventually([&] { return TitlesOf(*tv_.Service(u"News")).size() == 3; }));
  // The present program is "Evening", whose event id is 1.
  EXPECT_EQ(tv_.events->Await(ZVMP_EV_PGD_ProgramChange), (LoggedEvent{0x4000E, kNewsNumber, 1}));

  tv_.player->Stop();
  tv_.Select(tv_.Service(u"Sport").Get());
  tv_.Play();
  ASSERT_TRUE(EngineGets(tv_, 0x302));
  // Sport is on the other multiplex, so a packet on 0x101 would be left over from News.
  EXPECT_FALSE(PidsOf(tv_.engine->Received()).contains(0x101));
}

TEST_F(Dvbt, ASavedListComesBackWithoutTheAirAndADamagedOneChangesNothing) {
  const std::u16string folder = bench_.work.Path().u16string();
  ScanAndPlay(u"News");
  ASSERT_EQ(tv_.scan->SaveChannelList(folder.c_str()), S_OK);
  EXPECT_EQ(tv_.scan->SaveChannelList((folder + u"/missing").c_str()), E_FAIL);
  tv_.player->Close();
  const Bytes saved = ReadFile(bench_.work / "TVCCookie1073872897");
  // A header of 16 bytes and two records of 5144 bytes, one for each multiplex and not for each of
  // the three services.
  ASSERT_EQ(saved.size(), 16u + 2 * 5144);
  // Three little-endian numbers. The first is 0x40020001, which is 1073872897, the number in the
  // file's name. Then come the 2 records and their total size, 0x2830 or 10288 bytes.
  EXPECT_THAT(ByteSpan(saved).first(12), ElementsAre(1, 0, 2, 0x40, 2, 0, 0, 0, 0x30, 0x28, 0, 0));

  // With this frequency silent, Sport can come only from the saved file.
  bench_.TakeOffAir(490000);
  Receiver again(bench_);
  ASSERT_EQ(again.Open(kLiveDvbt), S_OK);
  ASSERT_EQ(again.scan->LoadChannelList(folder.c_str()), S_OK);
  int32_t current = 0;
  EXPECT_EQ(again.scan->GetCurrentService(&current, nullptr), S_OK);
  // The list also restores which service was selected: News, at index 2.
  EXPECT_EQ(current, 2);

  Bytes foreign = saved;
  // Changes the source type in the header, so the list belongs to another kind of source than the
  // one opened.
  foreign[2] = 4;
  // The first cut ends inside the header of 16 bytes. The second ends inside the second record,
  // which begins at 5160. Loading must refuse both before it replaces the list in memory.
  for (const ByteSpan damaged : {ByteSpan(saved).first(9), ByteSpan(saved).first(6000), ByteSpan(foreign)}) {
    WriteFile(bench_.work / "TVCCookie1073872897", damaged);
    EXPECT_EQ(again.scan->LoadChannelList(folder.c_str()), E_FAIL);
  }
  EXPECT_THAT(again.Names(), ElementsAre(u"Film", u"Sport", u"News"));
  again.Select(again.Service(u"Film").Get());
  again.Play();
  EXPECT_TRUE(EngineGets(again, 0x201));

  EXPECT_EQ(again.scan->DeleteChannelList(folder.c_str()), S_OK);
  EXPECT_EQ(again.scan->LoadChannelList(folder.c_str()), S_FALSE);
}

TEST(DvbtChannelList, IsNotSavedWithoutTheWorkFolderThatItsLoadNeedsAndADeleteThatLeavesTheFileFails) {
  Bench bench;
  bench.Broadcast(474000, DvbMultiplex{0x1001, {{1, "News", 3}}}.Build());
  Receiver tv(bench);
  // Has to be set before Open, which would otherwise give the receiver its work folder.
  tv.sets_work_folder = false;
  ASSERT_EQ(tv.Open(kLiveDvbt), S_OK);
  tv.Scan(474000, 474000, 8000);
  ASSERT_THAT(tv.Names(), ElementsAre(u"News"));

  const std::u16string folder = bench.work.Path().u16string();
  const auto file = bench.work / "TVCCookie1073872897";
  // Some earlier content, to show that the refused save leaves an existing file as it was.
  const std::string_view earlier = "an earlier list";
  WriteFile(file, earlier);
  EXPECT_EQ(tv.scan->SaveChannelList(folder.c_str()), E_FAIL);
  EXPECT_EQ(ReadFile(file), Bytes(earlier.begin(), earlier.end()));

  std::filesystem::remove(file);
  // A directory under the file's name makes the delete fail, and then the list in memory must stay
  // too. Once it is gone, deleting succeeds even without a file and empties the list.
  std::filesystem::create_directory(file);
  EXPECT_EQ(tv.scan->DeleteChannelList(folder.c_str()), E_FAIL);
  EXPECT_THAT(tv.Names(), ElementsAre(u"News"));
  std::filesystem::remove(file);
  EXPECT_EQ(tv.scan->DeleteChannelList(folder.c_str()), S_OK);
  EXPECT_THAT(tv.Names(), IsEmpty());
}

TEST_F(Dvbt, ScansTheRangesOfARegionAndKeepsTheGuideForAnUnknownOne) {
  // The first range has step 0 and adds no step, so News and Film on 474000 are not found. The
  // second runs from 498000 to 482000, its higher end first, and gives three steps: 498000, 490000
  // and 482000.
  WriteFile(bench_.folder / "ScanConfigDVBT.ini",
            "[r]\nCountryCode=1\nDTVType=1\nCountryName=C\nRegionName=R\nNumOfRange=2\n"
            "a=474000\nb=474000\nc=0\nd=0\na=498000\nb=482000\nc=8000\nd=0\n");
  const auto own_sink = MakeObject<EventLog>();
  ScanStatus last;
  own_sink->SetHandler([&](const LoggedEvent& event) { last = *FromParam<ScanStatus>(event.p2); });
  ASSERT_EQ(tv_.scan->ScanFromConfigTable(1, 0, 77, own_sink.Get()), S_OK);
  ASSERT_TRUE(own_sink->Await(ZVMP_EV_DTV_ScanComplete));
  EXPECT_EQ(own_sink->LastCookie(), 77u);
  // A scan with a sink of its own reports to that sink, with its cookie, and the player's sink
  // hears nothing of it.
  EXPECT_THAT(tv_.events->Codes(ZVMP_EV_DTV_ScanProgress, ZVMP_EV_DTV_ScanComplete), IsEmpty());
  EXPECT_EQ(last.steps_done, 3u);
  EXPECT_EQ(last.percent, 100u);

  EXPECT_EQ(tv_.scan->ScanFromConfigTable(44, 35, 0, nullptr), E_FAIL);
  EXPECT_THAT(tv_.Names(), ElementsAre(u"Sport"));
}

TEST_F(Dvbt, AScanThatWaitsForTablesRefusesOtherWorkAndEndsAtOnceWhenStoppedOrClosed) {
  bench_.Broadcast(482000, TestMultiplex{.streams = {0x101}});
  // While the clock stands still, the wait for tables on 482000 cannot time out, so the scan is
  // still running for all the calls that follow.
  const TestClock stopped;
  ASSERT_EQ(tv_.scan->ScanRange(482000, 490000, 8000, 0, nullptr), S_OK);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ScanStepDone));
  // While the scan runs, calls that would need the tuner or replace the list are refused. Only
  // StopScan gets through, and it leaves one ScanFailed in the log.
  EXPECT_EQ(tv_.scan->ScanRange(474000, 474000, 8000, 0, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(tv_.scan->SelectService(nullptr), E_ACCESSDENIED);
  EXPECT_EQ(tv_.scan->LoadChannelList(u"."), E_ACCESSDENIED);
  EXPECT_EQ(tv_.control.As<ISignalTest>()->StartSignalTest(474000, 8000), E_ACCESSDENIED);
  EXPECT_EQ(tv_.scan->StopScan(), S_OK);
  EXPECT_EQ(tv_.events->Count(ZVMP_EV_DTV_ScanFailed), 1u);

  ASSERT_EQ(tv_.scan->ScanRange(482000, 490000, 8000, 0, nullptr), S_OK);
  tv_.player->Close();
  // The close gives one begin and one end of the disconnect, although a scan was waiting.
  EXPECT_THAT(tv_.events->Codes(0x30003, 0x30004), ElementsAre(0x30003, 0x30004));
}

TEST_F(Dvbt, AFrequencyWithNoiseOrWithoutTablesIsPassedOver) {
  Bytes noise = TestMultiplex{.streams = {0x101}}.Encode();
  bench_.Broadcast(474000, noise);
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = i % kPacketSize == 0 ? 0x47 : static_cast<uint8_t>(i * 2654435761u >> 13);
  bench_.Broadcast(482000, noise);

  // Fast time lets the waits for tables on the first two frequencies run out quickly. The handler
  // returns to normal speed when 490000 is first reported, so that its real tables have time to
  // arrive.
  TestClock clock(100);
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_ScanStepDone && FromParam<ScanStatus>(event.p2)->frequency == 490000)
      clock.SetSpeed(1);
  });
  tv_.Scan(474000, 490000, 8000);
  EXPECT_THAT(tv_.Names(), ElementsAre(u"Sport"));
  // Closed here because the handler refers to the clock, which is destroyed before the fixture's
  // receiver.
  tv_.player->Close();
}

TEST_F(Dvbt, ASinkMaySelectWhenTheScanEnds) {
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_DTV_ScanComplete) return;
    // Three services were found, so 2 is the last valid index. That index 1 is accepted shows that
    // the scan no longer counts as running inside its last event.
    EXPECT_EQ(tv_.scan->SelectServiceByIndex(3), E_INVALIDARG);
    EXPECT_EQ(tv_.scan->SelectServiceByIndex(1), S_OK);
  });
  tv_.Scan(474000, 490000, 8000);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
  tv_.Play();
  EXPECT_TRUE(EngineGets(tv_, 0x301));
}

TEST_F(Dvbt, ASinkMayCloseThePlayerOnAnyThread) {
  // The scan thread, the tuner's read thread, the context's worker, the status poll and the guide's monitor.
  for (const uint32_t code : {ZVMP_EV_PGD_ServiceAdd, ZVMP_EV_DTV_Envelope, ZVMP_EV_DTV_TuneDone,
                              ZVMP_EV_DTV_SignalStatusChanged, ZVMP_EV_DTV_ProgramAllowed}) {
    SCOPED_TRACE(code);
    // Frees the tuner first. While another player holds it, a second receiver shares it and cannot
    // scan.
    tv_.player->Close();
    Receiver tv(bench_);
    ASSERT_EQ(tv.Open(kLiveDvbt), S_OK);
    // Together with the moved scan pointer below, this leaves the test no reference to the control
    // or the scan, so the close in the sink may release them while their own code is running.
    tv.control.Reset();
    tv.events->SetHandler([player = tv.player, code](const LoggedEvent& event) {
      ComPtr<IDigitalTVControl> control;
      if (event.code == code) player->Close();
      // Selects News, so that the events that need a tuned service can come. Once the player has
      // been closed, GetControl fails and nothing is selected.
      if (event.code == ZVMP_EV_DTV_ScanComplete && Succeeded(player->GetControl(control.Put()))) {
        control.As<IChannelScan>()->SelectServiceByIndex(1);
      }
    });
    ComPtr(std::move(tv.scan))->ScanRange(474000, 474000, 8000, 0, nullptr);
    EXPECT_TRUE(tv.events->Await(ZVMP_EV_DTV_DisconnectEnd));
  }
}

// Without the fixture, so that the tuner's threads have ended when its bench has gone.
TEST(DvbtScan, NothingOfItFollowsACloseByASinkOnItsThread) {
  // Both outlive the block below, where the bench and its threads end. An event that arrives late
  // can therefore still be counted.
  std::atomic<bool> disconnected = false;
  std::atomic<int> late = 0;
  {
    Bench bench;
    bench.Broadcast(474000, DvbMultiplex{0x1001, {{1, "News", 3}}}.Build());
    bench.Broadcast(482000, DvbMultiplex{0x1002, {{3, "Sport", 2}}}.Build());
    Receiver tv(bench);
    ASSERT_EQ(tv.Open(kLiveDvbt), S_OK);
    tv.control.Reset();
    tv.events->SetHandler([&, player = tv.player](const LoggedEvent& event) {
      if (event.code == ZVMP_EV_DTV_DisconnectEnd) disconnected = true;
      const bool of_the_scan = event.code >= ZVMP_EV_DTV_ScanProgress && event.code <= ZVMP_EV_DTV_ScanComplete;
      if (of_the_scan && disconnected) ++late;
      // The scan reports each frequency twice, the second time with where it goes next.
      if (event.code == ZVMP_EV_DTV_ScanStepDone && FromParam<ScanStatus>(event.p2)->steps_done == 1 &&
          !disconnected)
        player->Close();
    });
    // With a sink of its own, which the closing player cannot unadvise.
    ComPtr(std::move(tv.scan))->ScanRange(474000, 482000, 8000, 0, tv.events.Get());
    ASSERT_TRUE(tv.events->Await(ZVMP_EV_DTV_DisconnectEnd));
  }
  // Read after the block, when no thread is left that could still report.
  EXPECT_EQ(late, 0);
}

TEST_F(Dvbt, AStopScanOnAThreadOfTheLibraryGivesUpOnAScanThatWaitsForIt) {
  // The scan's thread waits in a sink for what the stopping thread does next, as when it joins a recorder's writer
  // whose own sink is stopping the scan.
  platform::Event waiting;
  // Waited for twice, in the sink and in the test, so one Set has to satisfy both waits.
  platform::Event stopped;
  // Makes only the first step wait. The later events of the scan pass straight through.
  std::atomic<bool> first = true;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_DTV_ScanStepDone || !first.exchange(false)) return;
    waiting.Set();
    EXPECT_TRUE(stopped.Wait(10s)) << "the stop waited for the scan";
  });
  ASSERT_EQ(tv_.scan->ScanRange(474000, 490000, 8000, 0, nullptr), S_OK);
  ASSERT_TRUE(waiting.Wait(10s));
  HRESULT result = E_FAIL;
  platform::Thread stopper;
  stopper.Start("stopper", [&](platform::StopToken&) {
    // Has to return while the scan's thread is still held in the sink. If it waited for the scan
    // to end, both threads would wait for each other until the 10 seconds ran out.
    result = tv_.scan->StopScan();
    stopped.Set();
  });
  EXPECT_TRUE(stopped.Wait(10s));
  stopper.Join();
  EXPECT_EQ(result, S_OK);
  // The scan ends by itself, with its last event.
  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ScanFailed));
  // The handler refers to locals of this test, which end before the fixture's receiver.
  tv_.events->SetHandler(nullptr);
}

TEST_F(Dvbt, PlaysALocatorTextWithoutAScanAndLetsASecondPlayerShareTheTuner) {
  // The last part has to be the full service number. The bare service id 1 is not found.
  EXPECT_EQ(tv_.scan->SelectLocatorText(u"DVB-T://474000KHz/8000KHz/?4097/9018/1"), E_FAIL);
  ASSERT_EQ(tv_.scan->SelectLocatorText(u"DVB-T://474000KHz/8000KHz/?4097/9018/268500993"), S_OK);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
  tv_.Play();
  EXPECT_TRUE(EngineGets(tv_, 0x101));

  Receiver second(bench_);
  ASSERT_EQ(second.Open(kLiveDvbt), S_OK);
  // The tuner belongs to both players now, so the second may not move it to other frequencies. It
  // can still play another service of the same multiplex, whose list it has without scanning.
  EXPECT_EQ(second.scan->ScanRange(474000, 474000, 8000, 0, nullptr), E_FAIL);
  second.Select(second.Service(u"Film").Get());
  second.Play();
  EXPECT_TRUE(EngineGets(second, 0x201));
  EXPECT_FALSE(PidsOf(tv_.engine->Received()).contains(0x201));
}

TEST_F(Dvbt, TriesAFailedTuneAgainUntilTheSignalIsBack) {
  tv_.Scan(474000, 474000, 8000);
  bench_.TakeOffAir(474000);
  ASSERT_EQ(tv_.scan->SelectServiceByIndex(0), S_OK);
  // TuneDone carries 1 for a failed attempt and 0 for a successful one. The selection returned
  // S_OK in either case.
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 1));
  BroadcastNewVersion();
  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
}

TEST_F(Dvbt, BlocksANewPresentProgramThatIsRatedAboveTheLimit) {
  EXPECT_EQ(tv_.settings->SetSettingValue(kSettingAgeLimit, 19), E_FAIL);
  EXPECT_EQ(tv_.settings->SetSettingValue(kSettingAgeLimit, 12), S_OK);
  ScanAndPlay(u"News");
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ProgramAllowed));

  // Blocked at limit 12 and allowed at 16, so the rating has to be read by the scale of its
  // country. The general DVB rule of value plus 3 would give 7 years and block nothing.
  first_.services[0].events = {TestEvent(9, 21, "Thriller", ParentalRatingDescriptor("BRA", 0x04))};
  BroadcastNewVersion();
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ProgramBlocked));
  EXPECT_THAT(tv_.events->Events(), ::testing::Contains(LoggedEvent{ZVMP_EV_PGD_ProgramChange, kNewsNumber, 9}));

  // Drops the ProgramAllowed of the first program, which the wait below would otherwise find.
  tv_.events->Clear();
  tv_.settings->SetSettingValue(kSettingAgeLimit, 16);
  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ProgramAllowed));
}

TEST_F(Dvbt, FollowsAPatThatDropsTheServiceThatPlays) {
  ScanAndPlay(u"Film");
  // Removes Film, the last service and the one that is playing. Sport stays listed, as it comes
  // from the other multiplex, and News moves to index 1.
  first_.services.pop_back();
  BroadcastNewVersion();
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_CurrentServiceRemoved));
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ProgramSetUpdated));
  EXPECT_THAT(tv_.Names(), ElementsAre(u"Sport", u"News"));
  EXPECT_TRUE(tv_.events->Await(ZVMP_EV_PLAYER_StateChanged, kPlayerStopped));
  EXPECT_EQ(tv_.scan->SelectServiceByIndex(1), S_OK);
}

TEST_F(Dvbt, OpensTheNewPidWhenAStreamMoves) {
  ScanAndPlay(u"News");
  Pmt moved = first_.services[0].Pmt();
  moved.streams[1].pid = 0x777;
  TestMultiplex multiplex = first_.Build();
  std::ranges::find(multiplex.tables, 0x100, &TestMultiplex::Table::pid)->sections = {
      // Version 1 makes the changed PMT count as new. The payload has to move as well, which the
      // change to the stream list below does.
      Section(moved, {.version = 1})};
  multiplex.streams[1] = 0x777;
  bench_.Broadcast(474000, multiplex);
  EXPECT_TRUE(EngineGets(tv_, 0x777));
}

TEST_F(Dvbt, ASignalTestMeasuresElsewhereAndThenReturnsToTheService) {
  ScanAndPlay(u"News");
  std::atomic<uint32_t> measured = kValueNotMeasured;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    ComPtr<IValueItem> item;
    // The result is a collection whose first item is the measured value. It is read inside the
    // handler, while the event is being delivered.
    if (event.code == ZVMP_EV_DTV_SignalTestResult &&
        FromParam<IItemCollection>(event.p1)->GetItem(0, item.Put()) == S_OK) {
      measured = ValueOf(*item, &IValueItem::Get0);
    }
  });
  const auto test = tv_.control.As<ISignalTest>();
  EXPECT_EQ(test->StartSignalTest(999, 8000), E_INVALIDARG);
  ASSERT_EQ(test->StartSignalTest(482000, 8000), S_OK);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_SignalTestResult));
  // Nothing is broadcast on 482000, so the result arrives without a measurement. The second start
  // returns S_FALSE, because it moves a test that is already running.
  EXPECT_EQ(measured, kValueNotMeasured);
  EXPECT_EQ(test->StartSignalTest(490000, 8000), S_FALSE);
  EXPECT_TRUE(Eventually([&] { return measured != kValueNotMeasured; }));

  // Drops the earlier state changes, so that the playing state awaited below is the one after the
  // return to News.
  tv_.events->Clear();
  test->StopSignalTest();
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_PLAYER_StateChanged, kPlayerPlaying));
  EXPECT_TRUE(EngineGets(tv_, 0x101));
  tv_.player->Close();
}

TEST_F(Dvbt, PlaysAgainAfterTheDeviceWasResetOrClosed) {
  ScanAndPlay(u"News");
  for (const int32_t index : {-1, kServiceIndexClose}) {
    SCOPED_TRACE(index);
    tv_.player->Stop();
    ASSERT_EQ(tv_.scan->SelectServiceByIndex(index), S_OK);
    EXPECT_EQ(tv_.scan->GetCurrentService(nullptr, nullptr), E_POINTER);
    tv_.events->Clear();
    // The list survives both cases, since a service is selected by index without a new scan. After
    // the reset it is Sport at index 1, after the close Film at index 0, so the PID shows that the
    // tuner really moved.
    ASSERT_EQ(tv_.scan->SelectServiceByIndex(index == kServiceIndexClose ? 0 : 1), S_OK);
    ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_TuneDone, 0));
    tv_.Play();
    EXPECT_TRUE(EngineGets(tv_, index == kServiceIndexClose ? 0x201 : 0x301));
  }
}

TEST_F(Dvbt, APlayerThatSharesTheTunerFollowsItAlsoAfterReopeningItsDevice) {
  tv_.Scan(474000, 490000, 8000);
  tv_.Select(tv_.Service(u"News").Get());
  Receiver second(bench_);
  ASSERT_EQ(second.Open(kLiveDvbt), S_OK);
  // Closes the device for the second player only, and -1 opens it again. After that its list has
  // to follow when the first player tunes to the multiplex of Sport.
  ASSERT_EQ(second.scan->SelectServiceByIndex(kServiceIndexClose), S_OK);
  ASSERT_EQ(second.scan->SelectServiceByIndex(-1), S_OK);
  tv_.Select(tv_.Service(u"Sport").Get());
  EXPECT_TRUE(Eventually([&] { return second.Names() == std::vector<std::u16string>{u"Sport"}; }));
}

TEST_F(Dvbt, ASinkMayScanAgainWhenTheScanEnds) {
  std::atomic<bool> first = true;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_DTV_ScanComplete || !first.exchange(false)) return;
    // Accepted here because the first scan is over. The flag keeps the second scan from starting a
    // third. The new list replaces the old one, so only Sport remains.
    EXPECT_EQ(tv_.scan->ScanRange(490000, 490000, 8000, 0, nullptr), S_OK);
  });
  ASSERT_EQ(tv_.scan->ScanRange(474000, 474000, 8000, 0, nullptr), S_OK);
  EXPECT_TRUE(Eventually([&] { return tv_.events->Count(ZVMP_EV_DTV_ScanComplete) == 2; }));
  EXPECT_THAT(tv_.Names(), ElementsAre(u"Sport"));
  tv_.player->Close();
}

TEST_F(Dvbt, ALoadedListCanBeSavedAgain) {
  const std::u16string folder = bench_.work.Path().u16string();
  for (const uint32_t type : {kLiveDvbt, SOURCE_DELIVERY_LIVE | SOURCE_TYPE_CTTB}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(tv_.Open(type), S_OK);
    tv_.Scan(474000, 490000, 8000);
    // The first round saves a scanned list and the second the list that was just loaded. Opening
    // again in between makes sure that the names come from the file.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(tv_.scan->SaveChannelList(folder.c_str()), S_OK);
      ASSERT_EQ(tv_.Open(type), S_OK);
      ASSERT_EQ(tv_.scan->LoadChannelList(folder.c_str()), S_OK);
      EXPECT_THAT(tv_.Names(), ElementsAre(u"Film", u"Sport", u"News"));
    }
  }
}

TEST_F(Dvbt, OfAMultiplexOnTwoFrequenciesTheTwinThatPlaysIsRefreshed) {
  bench_.Broadcast(490000, first_.Build());
  tv_.Scan(474000, 490000, 8000);
  const auto services = tv_.Services();
  ASSERT_EQ(services.size(), 4u);
  // Sorted by channel number the list is Film, Film, News, News, and the last News is the one on
  // 490000. The new name is broadcast there only, so the twin at index 2 must keep the old one.
  ASSERT_TRUE(LocatorTextOf(*services[3]).starts_with(u"DVB-T://490000KHz"));
  tv_.Select(services[3].Get());
  tv_.Play();
  first_.services[0].name = "Headlines";
  ++first_.version;
  bench_.Broadcast(490000, first_.Build());
  EXPECT_TRUE(Eventually([&] { return NameOf(*services[3]) == u"Headlines"; }));
  EXPECT_EQ(NameOf(*services[2]), u"News");
}

TEST(DvbtGuide, SaysWhenEveryServiceHasItsProgramsAndNotBefore) {
  Bench bench;
  DvbMultiplex whole = {0x1001,
                        {{1, "News", 3, {TestEvent(1, 20, "Evening"), TestEvent(2, 21, "Late")}},
                         {2, "Film", 1, {TestEvent(7, 19, "Matinee"), TestEvent(8, 22, "Premiere")}}}};
  DvbMultiplex without_schedule = whole;
  without_schedule.transport_stream_id = 0x1002;
  // Film has no programs on this multiplex, so a report that the programs are complete would be
  // wrong while it is tuned.
  without_schedule.services[1].events.clear();
  bench.Broadcast(474000, whole.Build());
  bench.Broadcast(482000, without_schedule.Build());
  Receiver tv(bench);
  ASSERT_EQ(tv.Open(kLiveDvbt), S_OK);
  tv.Scan(474000, 482000, 8000);
  // News exists on both frequencies, so the locator has to decide. The name must exist at that
  // frequency, as the result of the search is used unchecked.
  const auto on = [&](uint32_t khz, std::u16string_view name) {
    const auto services = tv.Services();
    const std::u16string place = u"DVB-T://" + ToUtf16(std::to_string(khz)) + u"KHz";
    return *std::ranges::find_if(services, [&](const auto& service) {
      return NameOf(*service) == name && LocatorTextOf(*service).starts_with(place);
    });
  };
  const ComPtr<ITVService> news = on(474000, u"News"), film = on(474000, u"Film"), other_news = on(482000, u"News");
  // What the guide holds at the first report, and which multiplex was tuned then.
  std::mutex mutex;
  std::atomic<bool> whole_tuned = false;
  std::optional<bool> first_on_whole;
  std::vector<std::vector<std::u16string>> first_titles;
  tv.events->SetHandler([&](const LoggedEvent& event) {
    // Guards the two results of the first report, since handlers may run on several threads.
    const std::lock_guard lock(mutex);
    if (event.code != ZVMP_EV_PGD_ProgramsComplete || first_on_whole) return;
    first_on_whole = whole_tuned.load();
    first_titles = {TitlesOf(*news), TitlesOf(*film)};
  });

  // A change of a program shows that the guide was refreshed while that multiplex was tuned.
  tv.Select(other_news.Get());
  ++without_schedule.version;
  without_schedule.services[0].events[1] = TestEvent(2, 21, "Gone");
  bench.Broadcast(482000, without_schedule.Build());
  EXPECT_TRUE(
      Eventually([&] { return TitlesOf(*other_news) == std::vector<std::u16string>{u"Evening", u"Gone"}; }));
  // Set before the selection, so that a report caused by the complete multiplex finds it true. A
  // report that came too early would have stored false.
  whole_tuned = true;
  tv.Select(news.Get());
  const auto complete = tv.events->Await(ZVMP_EV_PGD_ProgramsComplete);
  // Taken off before the results are read, so that no later event can write to them meanwhile.
  tv.events->SetHandler(nullptr);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->p1, 2u);
  EXPECT_EQ(first_on_whole, true);
  EXPECT_THAT(first_titles, ElementsAre(ElementsAre(u"Evening", u"Late"), ElementsAre(u"Matinee", u"Premiere")));
}

// The guide takes the programs of a refresh and then says whether they are complete: a schedule that completes
// while the refresh is under way waits for the next one, which brings its programs along with the report.
TEST(DvbtGuide, SaysThatTheProgramsAreCompleteOnlyOnceTheGuideHoldsThem) {
  ScriptedDriver driver({Device("usb0", kCapDvbt | kCapLive)});
  Bench bench;
  // Replaces the bench's file tuner by the scripted one, which lets the test decide when blocks
  // are read.
  std::filesystem::remove(bench.folder / "tuners/ZvFileTuner.dll");
  std::filesystem::create_symlink(BinFolder() / "test_modules/ScriptedTuner.dll",
                                  bench.folder / "tuners/ScriptedTuner.dll");
  const DvbMultiplex whole = {0x1001,
                              {{1, "News", 1, {TestEvent(1, 20, "Evening"), TestEvent(2, 21, "Late")}},
                               {2, "Film", 2, {TestEvent(7, 19, "Matinee"), TestEvent(8, 22, "Premiere")}}}};
  DvbMultiplex without_film_schedule = whole;
  without_film_schedule.services[1].events.clear();
  driver.Edit([&](TunerScript& script) { script.air[474000] = without_film_schedule.Build().Encode(); });
  Receiver tv(bench);
  ASSERT_EQ(tv.Open(kLiveDvbt), S_OK);
  tv.Scan(474000, 474000, 8000);
  const ComPtr<ITVService> news = tv.Service(u"News"), film = tv.Service(u"Film");
  ASSERT_TRUE(news && film);

  std::atomic<bool> held = false;
  std::optional<std::vector<std::u16string>> film_at_report;
  tv.events->SetHandler([&](const LoggedEvent& event) {
    // News's first programs come with a refresh, which is held here while Film's schedule arrives whole. The
    // second round read shows that the first has been parsed.
    if (event.code == ZVMP_EV_PGD_ProgramUpdate && !held.exchange(true)) {
      // Changes what stays on air as well, so that the rounds after the two that are fed also
      // carry Film's schedule.
      driver.Edit([&](TunerScript& script) { script.air[474000] = whole.Build().Encode(); });
      driver.Feed(whole.Build().Encode(1));
      driver.Feed(whole.Build().Encode(1));
      EXPECT_TRUE(Eventually([&] { return driver.UnreadBlocks() == 0; }));
    }
    // Keeps Film's titles as they are at the first report. If the report ran ahead of the guide,
    // they would be empty here.
    if (event.code == ZVMP_EV_PGD_ProgramsComplete && !film_at_report) film_at_report = TitlesOf(*film);
  });
  tv.Select(news.Get());
  const auto complete = tv.events->Await(ZVMP_EV_PGD_ProgramsComplete);
  tv.events->SetHandler(nullptr);
  ASSERT_TRUE(complete);
  EXPECT_TRUE(held);
  EXPECT_EQ(film_at_report, (std::vector<std::u16string>{u"Matinee", u"Premiere"}));
}

TEST_F(Dvbt, APatWhoseNewProgramNeverGetsAPmtDoesNotRefuseTuningForGood) {
  ScanAndPlay(u"News");
  first_.services.push_back({4, "Ghost", 4});
  ++first_.version;
  TestMultiplex multiplex = first_.Build();
  // The PAT now names service 4, but its PMT on 0x400 is never sent, so the change of the program
  // set cannot complete by itself.
  std::erase_if(multiplex.tables, [](const auto& table) { return table.pid == 0x400; });
  bench_.Broadcast(474000, multiplex);
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_ProgramSetChanging));
  // Ten times the speed shortens the wait for the missing PMT. Until that wait is given up,
  // selecting a service is refused, so the call is repeated until it succeeds.
  const TestClock clock(10);
  EXPECT_TRUE(Eventually([&] { return tv_.scan->SelectServiceByIndex(1) == S_OK; }));
  tv_.player->Close();
}

TEST_F(Dvbt, ADeviceThatTheHostKeepsNoLongerCallsTheControl) {
  // Held beyond the close, as a host might do. Its four callbacks must then have no context left
  // that points to the control.
  ComPtr<ISourceDevice> device;
  ASSERT_EQ(tv_.control->GetSourceDevice(device.Put()), S_OK);
  tv_.player->Close();
  for (const GUID& id :
       {DEVPROP_StreamCallback, DEVPROP_TSDataCallback, DEVPROP_ScanCallback, DEVPROP_EventCallback}) {
    DeviceDataCallback callback;
    EXPECT_EQ(device->GetValue(id, &callback), S_OK);
    EXPECT_EQ(callback.context, nullptr);
  }
}

TEST_F(Dvbt, KeepsItsWorkFolderWhenTheNewOneIsMissing) {
  EXPECT_EQ(tv_.settings->SetSettingString(kSettingWorkFolder, u"/no/such/folder"), E_FAIL);
  EXPECT_EQ(tv_.events->Await(ZVMP_EV_DTV_FolderSettingInvalid), (LoggedEvent{0xC0001, 13, 2}));
  char16_t folder[kMaxPath];
  uint32_t length = kMaxPath;
  EXPECT_EQ(tv_.settings->GetSettingString(kSettingWorkFolder, &length, folder), S_OK);
  EXPECT_EQ(folder, bench_.work.Wide());
}

TEST_F(Dvbt, APropertyIsReadAndWrittenOnlyInABufferOfItsSize) {
  IDigitalTVControl& control = *tv_.control;
  // The size is a copy, because GetProperty takes its address. The buffer of 16 bytes is large
  // enough for all sizes asked for here.
  const auto get = [&](const GUID& id, uint32_t size) {
    std::array<uint8_t, 16> buffer = {};
    return control.GetProperty(id, buffer.data(), &size);
  };
  const struct {
    const GUID& id;
    uint32_t size;
    HRESULT result;
  } gets[] = {
      {DTVPROP_DeviceReady, 4, S_OK},
      {DTVPROP_DeviceReady, 1, E_INVALIDARG},
      {DTVPROP_TimeShiftLength, 2, E_INVALIDARG},
      {DTVPROP_SiLanguage, 8, E_INVALIDARG},
      {DTVPROP_StrictTableWait, 2, E_INVALIDARG},
      {DTVPROP_ResetFlag, 4, E_NOTIMPL},
  };
  for (const auto& [id, size, result] : gets) EXPECT_EQ(get(id, size), result) << size;

  // Half a structure has to be refused by its size before its members are read, since the other
  // half would lie beyond the buffer.
  const std::array<uint8_t, sizeof(DeviceNameCallback) / 2> half = {};
  EXPECT_EQ(control.SetProperty(DTVPROP_DeviceCallback, half.data(), half.size()), E_INVALIDARG);
  EXPECT_EQ(control.SetProperty(DTVPROP_DataSourceCallback, half.data(), half.size()), E_INVALIDARG);
  const std::u16string folder(kMaxPath, u'a');
  // Lengths of texts count characters with the terminator. kMaxPath letters need one more than
  // fits, and "abc" needs 4, so reading it back with room for 3 fails.
  EXPECT_EQ(control.SetProperty(DTVPROP_TimeShiftFolder, folder.c_str(), kMaxPath + 1), E_INVALIDARG);
  EXPECT_EQ(control.SetProperty(DTVPROP_TimeShiftFolder, u"abc", 4), S_OK);
  EXPECT_EQ(get(DTVPROP_TimeShiftFolder, 3), E_FAIL);
  EXPECT_EQ(get(DTVPROP_TimeShiftFolder, 4), S_OK);
}

TEST_F(Dvbt, CttbPassesForDvbtAndRaisesTheEmergencyInAPmt) {
  // The file is found by the country code CHN, which the multiplex gets below. The area code is
  // decimal here: 291 is the 0x123 in the descriptor.
  WriteFile(bench_.folder / "Area_CHN.xml", "<Areas><Area area_code='291' area_name='Coast'/></Areas>");
  first_.country = "CHN";
  BroadcastNewVersion();
  ASSERT_EQ(tv_.Open(SOURCE_DELIVERY_LIVE | SOURCE_TYPE_CTTB), S_OK);
  EXPECT_EQ(tv_.control->GetSourceType(), SOURCE_TYPE_DVBT);
  EXPECT_TRUE(tv_.control.As<IDVBTControlEx>());
  ScanAndPlay(u"News");
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_DTV_BroadcastTimeUpdate));

  ComPtr<IEasAlert> alert;
  tv_.events->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_EAS_AlertReceived) alert = FromParam<IEasAlert>(event.p1);
  });
  first_.services[0].program_descriptors = EmergencyInformationDescriptor(1, true, false, {0x123});
  BroadcastNewVersion();
  ASSERT_TRUE(tv_.events->Await(ZVMP_EV_EAS_AlertReceived));
  // Stops the events before the alert is read on this thread. The handler also refers to a local.
  tv_.player->Close();

  // The count and the length go in as the room available: one area code, and 8 characters
  // including the terminator, of which "Coast" takes 6.
  uint32_t category = 0, type = 0, area = 0, count = 1, length = 8;
  char16_t name[8] = {};
  alert->GetCategory(&category, &type);
  alert->GetAreaCodes(&area, &count);
  alert->GetAreaName(area, name, &length);
  EXPECT_THAT((std::array{category, type, area}), ElementsAre(0x10000, 0x10003, 0x123));
  EXPECT_EQ(std::u16string(name), u"Coast");
}

}  // namespace
}  // namespace zvmp::test
