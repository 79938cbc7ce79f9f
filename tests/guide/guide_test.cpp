/*
 * Tests the program guide's list handling and the monitoring of its current service. The Guide
 * tests change a real CProgramGuide and compare the order, the reference counts and the logged
 * events that follow. GuideThread gives that guide a current service and a check, then speeds up
 * the clock so that the guide's own monitor runs. The Monitor tests drive a bare GuideMonitor one
 * tick at a time on the test's thread, which makes the events of each tick exact. All of them
 * listen through an EventLog whose handler can act while an event is being delivered.
 */
#include "guide/guide_aids.h"
#include "guide/isdbt_service.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Events = std::vector<LoggedEvent>;

class Guide : public testing::Test {
 protected:
  Guide() { guide_->Advise(1, log_.Get()); }

  void Add(std::initializer_list<ComPtr<ITVService>> services) {
    for (const auto& service : services) guide_->AddTVService(service.Get());
  }
  // The guide keeps the order that a sort leaves, so a later call starts from the result of the
  // earlier one. Where entries tie, the expected order depends on the calls before.
  std::vector<uint32_t> Sorted(uint32_t mode, bool ascending) {
    guide_->SortServices(mode, ascending);
    return Numbers(*guide_);
  }

  // Members are destroyed in reverse order, so the guide goes first, while the log that it reports
  // to and the clock still exist.
  TestClock clock_;
  const ComPtr<EventLog> log_ = MakeObject<EventLog>();
  ComPtr<CProgramGuide> guide_ = MakeObject<CProgramGuide>();
};

// The service gets its ids from the locator text alone. Country and key matter to the ISDB-T
// tests, where the key takes part in the channel order.
template <typename Service>
ComPtr<Service> Located(const char16_t* text, uint32_t country = 0, uint32_t key = 0) {
  auto service = MakeObject<Service>();
  service->SetLocatorText(text, country, key);
  return service;
}

// Adding and removing both answer the number of entries afterwards. A null or an object that is no
// service leaves it at 0, the same service added twice counts as 2, and removing it takes away
// only one of the two entries.
TEST_F(Guide, ReportsEveryChangeOfItsList) {
  const auto service = MakeService(1);
  EXPECT_EQ(guide_->AddTVService(nullptr), 0);
  EXPECT_EQ(guide_->AddService(MakeObject<CTVProgram>().Get()), 0);
  EXPECT_EQ(guide_->AddService(service.As<ITVServiceSetup>().Get()), 1);
  EXPECT_EQ(guide_->AddTVService(service.Get()), 2);
  EXPECT_EQ(guide_->GetService(-1), nullptr);
  EXPECT_EQ(guide_->RemoveService(MakeService(2).Get()), 2);
  EXPECT_EQ(guide_->RemoveService(service.Get()), 1);
  EXPECT_EQ(guide_->SortServices(7, 1), 1u);
  // The guide still holds one entry here, and dropping it in the destructor raises the last three
  // events of the list below.
  guide_.Reset();
  // Each accepted change is framed by 0x40001 and 0x4000B, with the new count in the event between
  // them. Removing a service that is not listed gives an empty frame, and the two refused adds at
  // the start log nothing.
  EXPECT_EQ(log_->Events(), (Events{{0x40001},
                                    {0x40002, 1},
                                    {0x4000B},
                                    {0x40001},
                                    {0x40002, 2},
                                    {0x4000B},
                                    {0x40001},
                                    {0x4000B},
                                    {0x40001},
                                    {0x40003, 1},
                                    {0x4000B},
                                    {0x40004, 1},
                                    {0x40001},
                                    {0x40003, 0},
                                    {0x4000B}}));
  EXPECT_EQ(References(service->AsService()), 1u);
}

// The services refer to each other in both directions and through different interfaces. Removing
// one has to cut its own bundles and its entries in the others' bundles, or the services would
// keep each other alive after the guide has let go of them.
TEST_F(Guide, PartsARemovedServiceFromItsPartners) {
  const auto removed = MakeService(1);
  const auto kept = MakeService(2);
  const auto other = MakeService(3);
  Add({removed, kept, other});
  removed->AddToBundle1(kept->AsService());
  kept->AddToBundle1(removed.As<ITVServiceSetup>().Get());
  kept->AddToBundle2(removed->AsService());
  kept->AddToBundle2(other->AsService());
  other->AddToBundle2(kept->AsService());

  guide_->RemoveService(removed.Get());
  EXPECT_EQ(References(removed->AsService()), 1u);
  EXPECT_THAT(removed->SegmentPartners(), IsEmpty());
  EXPECT_THAT(Numbers(ObjectOf(*kept, &ITVService::GetBundle).Get()), ElementsAre(3));
  guide_->RemoveAllServices();
  // The variable `other` still lives, so an entry for `kept` left in its bundle would show here as
  // a second reference.
  EXPECT_EQ(References(kept->AsService()), 1u);
}

// The mask goes in as the ids that must match and comes back as those that did. Bit 1 stands for
// the second id, bit 2 for the first and bit 4 for the third. Looking for 1, 2, 3, the service
// 1/2/9 matches 2 + 1 = 3 and 7/2/3 matches 1 + 4 = 5. No service has both bits of 6, so that mask
// stays as it was.
TEST_F(Guide, FindsTransportStreamServicesByEveryBitOfTheMask) {
  const auto plain = MakeService(3);
  const auto first = Located<CTSTVService>(u"T://CH1/?1/2/9");
  const auto second = Located<CDVBTTVService>(u"T://CH1/?7/2/3");
  Add({plain, first, second});
  const struct {
    uint32_t mask, mask_after;
    ITVService* found;
  } cases[] = {{0, 3, first.Get()}, {4, 5, second.Get()}, {6, 6, nullptr}};
  for (auto [mask, mask_after, found] : cases) {
    EXPECT_EQ(ComPtr<ITVService>::Adopt(guide_->FindService(1, 2, 3, &mask)).Get(), found);
    EXPECT_EQ(mask, mask_after);
  }
  // Without a mask nothing is found, although `first` carries exactly the ids 1, 2 and 9.
  EXPECT_EQ(guide_->FindService(1, 2, 9, nullptr), nullptr);
}

// None of these has a channel number, so the first sort leaves the order as added. By name, "C"
// comes before "a" because case counts, and the two services named "b" stay as 3, 1 in both
// directions. By number, kNoId comes before 1 since the comparison is signed.
TEST_F(Guide, SortsStablyByNameAndBySignedNumber) {
  Add({MakeService(3, u"b"), MakeService(kNoId, u"a"), MakeService(1, u"b"), MakeService(2, u"C")});
  EXPECT_THAT(Sorted(kSortByChannelNumber, true), ElementsAre(3, kNoId, 1, 2));
  EXPECT_THAT(Sorted(kSortByName, true), ElementsAre(2, kNoId, 3, 1));
  EXPECT_THAT(Sorted(kSortByName, false), ElementsAre(3, 1, kNoId, 2));
  EXPECT_THAT(Sorted(kSortByNumber, true), ElementsAre(kNoId, 1, 2, 3));
}

TEST_F(Guide, SortsIsdbtByRemoteKeyOrByOrderAreaAndSubcode) {
  const auto n021 = Located<CIsdbtTVService>(u"I://CH1/?1/1/2056", 81, 2);  // Area 4.
  const auto n611 = Located<CIsdbtTVService>(u"I://CH1/?1/1/1408", 81, 1);  // Area 2, subcode 0.
  const auto n011 = Located<CIsdbtTVService>(u"I://CH1/?1/1/1032", 81, 1);  // Area 2, subcode 1.
  Add({n021, n611, n011});
  EXPECT_THAT(Sorted(kSortByChannelNumber, true), ElementsAre(1032, 1408, 2056));
  EXPECT_THAT(Sorted(kSortByChannelNumber, false), ElementsAre(2056, 1408, 1032));
  // With equal stored orders the greater area comes first, then the greater subcode: area 4, then
  // area 2 with subcode 1, then subcode 0.
  EXPECT_THAT(Sorted(kSortByIsdbtOrder, true), ElementsAre(2056, 1032, 1408));
  const uint32_t order = 5;
  n611->SetProperty(ISDBTServiceOrder, &order, sizeof order);
  // The direction turns only the stored order. The service with order 5 now leads, while 2056
  // still precedes 1032 by its greater area.
  EXPECT_THAT(Sorted(kSortByIsdbtOrder, false), ElementsAre(1408, 2056, 1032));
}

// Merging goes by multiplex, not by service. Service 10 is not taken back although the new scan
// lacks it, because multiplex 1/1 is there again with service 11. Multiplex 2/1 is absent, so 20
// and 21 are both appended. An empty guide has nothing to bundle and fails.
TEST_F(Guide, MergesBackTheMultiplexesThatItLacks) {
  ComPtr<IEnumTVServices> earlier;
  EXPECT_EQ(guide_->CreateServiceBundle(earlier.Put()), E_FAIL);
  const auto rescanned = Located<CTSTVService>(u"T://CH1/?1/1/10");
  const auto lacking = Located<CTSTVService>(u"T://CH2/?2/1/20");
  Add({rescanned, lacking, Located<CTSTVService>(u"T://CH2/?2/1/21")});
  ASSERT_EQ(guide_->CreateServiceBundle(earlier.Put()), S_OK);
  guide_->RemoveAllServices();
  Add({Located<CTSTVService>(u"T://CH1/?1/1/11")});

  EXPECT_EQ(guide_->MergeServices(earlier.Get()), S_OK);
  EXPECT_THAT(Numbers(*guide_), ElementsAre(11, 20, 21));
  EXPECT_EQ(WordProperty(*rescanned, TVServiceStatus), kServiceStatusPresent);
  EXPECT_EQ(WordProperty(*lacking, TVServiceStatus), kServiceStatusNew);
  // The merge leaves the earlier list complete and its position at the start, so it can be walked
  // again.
  EXPECT_THAT(Numbers(earlier.Get()), ElementsAre(10, 20, 21));
}

TEST_F(Guide, TakesItsPropertiesAtTheirExactSizeOnly) {
  ProgramFilter filter = {{7}};
  uint32_t size = sizeof filter - 1;
  EXPECT_EQ(guide_->SetProperty(GuideProgramFilter, &filter, size), E_NOINTERFACE);
  EXPECT_EQ(guide_->SetProperty(GuideProgramCallback, &filter, sizeof filter), E_NOINTERFACE);
  EXPECT_EQ(guide_->GetProperty(GuideProgramFilter, &filter, &size), E_NOINTERFACE);
  // The increment takes effect before the call and brings the size to the exact one, which the
  // following read uses too.
  EXPECT_EQ(guide_->SetProperty(GuideProgramFilter, &filter, ++size), S_OK);
  filter = {};
  EXPECT_EQ(guide_->GetProperty(GuideProgramFilter, &filter, &size), S_OK);
  EXPECT_EQ(filter.bytes[0], 7);
}

class GuideThread : public Guide {
 protected:
  GuideThread() {
    service_->AddProgram(MakeProgram(7, kSchedulePresent).Get(), nullptr);
    // A check result above zero blocks, so this one blocks whatever the monitor shows it.
    const ProgramCheck check = {[](GuideProgramInfo, ProgramFilter, void*) { return 1; }};
    guide_->SetProperty(GuideProgramCallback, &check, sizeof check);
    guide_->SetCurrentService(service_.Get());
  }

  const ComPtr<CTVService> service_ = MakeService(1);
};

// The handler drops the test's only reference to the guide from inside one of the guide's own
// events. The monitor has to finish that delivery without a destroyed object under it, and must at
// last let go of the service too, which is polled for because it happens on another thread.
TEST_F(GuideThread, OutlivesASinkThatReleasesTheGuide) {
  log_->SetHandler([this](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_PGD_ProgramChange) guide_.Reset();
  });
  clock_.SetSpeed(100);
  ASSERT_TRUE(log_->Await(ZVMP_EV_PGD_UpdateEnd));
  EXPECT_TRUE(Eventually([this] { return References(service_->AsService()) == 1; }));
}

// The first stop comes from within an event, so it must not wait for the very delivery that it is
// called from. The check would block program 7, so a log without a blocked event shows that it was
// not called after the stop. After the restart that event does arrive.
TEST_F(GuideThread, CallsNoCheckOnceASinkHasStoppedItAndCanStartAgain) {
  log_->SetHandler([this](const LoggedEvent&) { guide_->StopMonitor(); });
  clock_.SetSpeed(100);
  ASSERT_TRUE(log_->Await(ZVMP_EV_PGD_ProgramChange));
  guide_->StopMonitor();
  EXPECT_THAT(log_->Codes(), ElementsAre(ZVMP_EV_PGD_ProgramChange));

  log_->SetHandler(nullptr);
  ASSERT_TRUE(guide_->StartMonitor());
  EXPECT_TRUE(log_->Await(ZVMP_EV_DTV_ProgramBlocked));
  guide_->StopMonitor();
}

class Monitor : public testing::Test {
 protected:
  Monitor() { sinks_.Advise(1, log_.Get()); }

  /// The codes that one tick raises.
  std::vector<uint32_t> Tick() {
    log_->Clear();
    // Time moves only here, by one interval a tick, so a test can count ticks instead of waiting.
    now_ += GuideMonitor::kTickInterval;
    monitor_.Tick(now_, stop_);
    return log_->Codes();
  }
  ComPtr<CTVService> Watch(std::initializer_list<ComPtr<ITVProgram>> programs) {
    auto service = MakeService(0x10011044);
    service->ReplacePrograms(programs);
    monitor_.SetCurrentService(service.Get());
    return service;
  }
  /// Blocks what is rated above the filter's first byte.
  void InstallCheck() {
    monitor_.SetCheck({[](GuideProgramInfo info, ProgramFilter filter, void* self) {
                         // The hook is emptied before it runs, so it acts during one check only
                         // and not again in the next.
                         if (auto during = std::exchange(static_cast<Monitor*>(self)->during_check_, nullptr))
                           during();
                         // A positive difference blocks and zero does not: rating 12 is blocked
                         // under 11 and allowed under 12.
                         return static_cast<int32_t>(info.rating) - filter.bytes[0];
                       },
                       this});
  }

  const ComPtr<EventLog> log_ = MakeObject<EventLog>();
  CEventSinkList sinks_;
  Milliseconds now_ = 0ms;
  platform::StopToken stop_;
  // The constructor takes the sinks and the start time, so both have to be declared before the
  // monitor.
  GuideMonitor monitor_{sinks_, now_};
  std::function<void()> during_check_;
};

// A following program is not announced, and a present one is announced in one tick and not
// repeated. A scrambled program raises 0x4000D in place of 0x4000E, and a video format text adds
// 0x4000F.
TEST_F(Monitor, AnnouncesEachPresentProgramOnce) {
  EXPECT_THAT(Tick(), IsEmpty());
  const auto service = Watch({MakeProgram(6, kScheduleFollowing)});
  EXPECT_THAT(Tick(), IsEmpty());
  service->AddProgram(MakeProgram(7, kSchedulePresent).Get(), nullptr);
  EXPECT_THAT(Tick(), ElementsAre(0x4000E, 0xF2018));
  EXPECT_EQ(log_->Events()[0], (LoggedEvent{0x4000E, 0x10011044, 7}));
  EXPECT_THAT(Tick(), IsEmpty());

  const auto next = MakeProgram(8, kSchedulePresent);
  next->SetScrambled(1);
  next->SetText3(u"1080I 16:9");
  service->ReplacePrograms({next});
  std::u16string name;
  log_->SetHandler([&](const LoggedEvent& event) {
    // The text is copied inside the handler because the event carries only a pointer to it.
    if (event.code == 0x4000F) name = FromParam<const char16_t>(event.p2);
  });
  EXPECT_THAT(Tick(), ElementsAre(0x4000D, 0x4000F, 0xF2018));
  EXPECT_EQ(name, u"1080I 16:9");
}

// A program that was announced before the check existed is still checked once it is installed.
// Then the filter changes to 12 in the middle of a check under 11: that check still blocks, as 12
// - 11 = 1, and the next tick checks again and lifts the block, as 12 - 12 = 0.
TEST_F(Monitor, ChecksAgainForALateCheckAndForEveryFilter) {
  Watch({MakeProgram(7, kSchedulePresent, 12)});
  Tick();
  InstallCheck();
  EXPECT_THAT(Tick(), ElementsAre(0x3000E));
  EXPECT_THAT(Tick(), IsEmpty());

  monitor_.SetFilter({{11}});
  during_check_ = [this] { monitor_.SetFilter({{12}}); };
  EXPECT_THAT(Tick(), ElementsAre(0x3000E));
  EXPECT_THAT(Tick(), ElementsAre(0x3000F));
  EXPECT_THAT(Tick(), IsEmpty());
}

// Neither emptying the blocked service nor choosing the same service again lifts the block.
// Changing to a different, empty service does, and a further empty one has no block left to lift.
TEST_F(Monitor, LiftsABlockOnlyWhenAnotherServiceHasNoProgram) {
  InstallCheck();
  const auto blocked = Watch({MakeProgram(7, kSchedulePresent, 12)});
  EXPECT_THAT(Tick(), ElementsAre(0x4000E, 0xF2018, 0x3000E));
  blocked->RemoveAllPrograms();
  EXPECT_THAT(Tick(), IsEmpty());
  monitor_.SetCurrentService(blocked.Get());
  EXPECT_THAT(Tick(), IsEmpty());
  Watch({});
  EXPECT_THAT(Tick(), ElementsAre(0x3000F));
  Watch({});
  EXPECT_THAT(Tick(), IsEmpty());
}

TEST_F(Monitor, AsksForARefreshAtMostOnceASecondAndOnlyAfterAChange) {
  log_->SetHandler([](const LoggedEvent& event) {
    EXPECT_EQ(event.code, 0xF3007u);
    EXPECT_EQ(event.p1, 0xF300Du);
    EXPECT_EQ(FromParam<const EnvelopeParams>(event.p2)->p1, 0u);
  });
  std::vector<int> ticks;
  for (int tick = 1; tick <= 20; ++tick) {
    // Changes stop after tick 9. The requests come every four ticks, so the change noted in tick 9
    // waits until tick 12, and ticks 13 to 20 stay silent.
    if (tick <= 9) monitor_.NoteChange();
    if (!Tick().empty()) ticks.push_back(tick);
  }
  EXPECT_THAT(ticks, ElementsAre(4, 8, 12));
}

}  // namespace
}  // namespace zvmp::test
