/*
 * Tests how a manager turns tuner devices into source contexts, and how a context makes and drives
 * devices for its clients. A ScriptedDriver plays the tuner module: tests edit what it claims,
 * plug and unplug devices, and read back the calls it got. Sources runs a manager over it and logs
 * the events, while Started is one client of one context. An event reaches the log's handler
 * before it is recorded, so a handler can hold a worker still, or call back into the object that
 * is reporting. Where a test has both, the driver is declared before Sources and outlasts it.
 */
#include "cmmb_stand_in.h"
#include "framework/module_folder.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "scripted_tuner/scripted_driver.h"
#include "source_fixture.h"
#include "support/module_folder.h"

namespace zvmp::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kLocalMedia = 0x11000002;
const TunerDeviceRecord kStick = Device("usb0", 0x40000001);

// The build's own module folder has CMMB modules, which would add contexts to every test's.
class NoModules final : public testing::Environment {
  void SetUp() override { folder_.emplace(); }
  void TearDown() override { folder_.reset(); }

  std::optional<TempModuleFolder> folder_;
};
// The initialisation of a global registers the environment before the tests run. googletest takes
// ownership of the object and deletes it.
[[maybe_unused]] const auto* const kNoModules = testing::AddGlobalTestEnvironment(new NoModules);

// The two sides of a started context.
struct Started {
  // The handler is set before Advise, and Advise comes before Start, so the first event cannot
  // slip by. The handler keeps this, so the object must stay where it was built; an optional has
  // to build it in place.
  explicit Started(ComPtr<ISourceContext> context, uintptr_t cookie = 7, EventLog::Handler more = nullptr)
      : context(context), control(context.As<ISourceContextControl>()), cookie(cookie) {
    log->SetHandler([this, more](const LoggedEvent& event) {
      // Set before more runs, since a test may be woken from there and use the device at once.
      if (event.code == ZVMP_EV_SRC_DeviceCreated) device = FromParam<IUnknown>(event.p1);
      if (more) more(event);
    });
    control->Advise(cookie, log.Get());
    EXPECT_EQ(control->Start(cookie), S_OK);
  }
  ~Started() {
    control->Stop(cookie);
    control->Unadvise(cookie, log.Get());
  }

  ComPtr<ISourceContext> context;
  ComPtr<ISourceContextControl> control;
  uintptr_t cookie;
  ComPtr<EventLog> log = MakeObject<EventLog>();
  ComPtr<IUnknown> device;
};

TEST(Manager, AnswersOnlyWhileStartedAndCanStartAgain) {
  ScriptedDriver driver({kStick, Device("file", 0x90000001)});
  Sources sources;
  ISourceDeviceManager& manager = *sources.manager;
  // Contexts found at the start bring no events of their own, just one at the end with their
  // number: one for the stick, two for the stored device, and the local one.
  EXPECT_THAT(sources.log->Events(), ElementsAre(LoggedEvent{0x10003, 4, 0}));
  EXPECT_THAT(sources.Types(), ElementsAre(0x40020001, 0x10020001, 0x11000001, kLocalMedia));
  EXPECT_EQ(manager.Start(0), S_FALSE);
  EXPECT_EQ(manager.GetChangeCount(), 1u);
  EXPECT_EQ(TextOf(*manager.GetAt(2), &ISourceContext::GetFriendlyName), u"Generic TS file");
  EXPECT_EQ(TextOf(*manager.GetAt(3), &ISourceContext::GetName), u"ZvmpPmpSource 0");
  EXPECT_EQ(manager.GetAt(4), nullptr);

  const auto device = sources.NewDevice(0x40020001);
  EXPECT_EQ(manager.Stop(), S_OK);
  EXPECT_EQ(driver.OpenTuners(), 0u);
  EXPECT_EQ(device->Reset(), E_FAIL);
  ComPtr<IEnumSourceContext> walk;
  ComPtr<ISourceContext> found;
  // GetCount returns the error in place of the number, GetChangeCount does so as an unsigned
  // value, and GetAt can answer only with null.
  EXPECT_EQ(manager.GetCount(), E_ACCESSDENIED);
  EXPECT_EQ(manager.GetChangeCount(), static_cast<uint32_t>(E_ACCESSDENIED));
  EXPECT_EQ(manager.EnumSourceContexts(0, walk.Put()), E_ACCESSDENIED);
  EXPECT_EQ(manager.FindSourceContext(u"DVB-T://474000KHz/8000KHz/?", found.Put()), E_ACCESSDENIED);
  EXPECT_EQ(manager.GetAt(0), nullptr);

  // The first start logged an event with the same values, which would satisfy the Await below at
  // once.
  sources.log->Clear();
  EXPECT_EQ(manager.Start(kStartInBackground), S_OK);
  EXPECT_TRUE(sources.log->Await(0x10003, 4));
  EXPECT_EQ(device->Reset(), E_FAIL);
}

TEST(Manager, MakesAContextForEachStandardOfADevice) {
  // The name and the standard are those of the device's last context, which is fetched before the
  // local one is added to types. One capability word can give one, two or four contexts.
  const struct {
    SourceCaps capabilities;
    std::vector<uint32_t> types;
    std::u16string last_name, last_standard;
  } cases[] = {
      {0x00000001, {0x40020001}, u"[DVBT] d", u"DVB-T"},
      {0x00000004, {0x40040002}, u"[ISDBT] d", u"ISDB-T"},
      {0x84000004, {0x10040001, 0x10040002}, u"[ISDBT 1-Seg] d", u"ISDB-T"},
      {0x4000007A, {0x40010001, 0x40020040, 0x40010002, 0x40200001}, u"[TDMB] d", u"TDMB"},
      {0x20000180, {0x21000002, 0x21000002}, u"[PMP] d", u"MMS"},
      {0xC0000600, {0x50080002, 0x50400001}, u"[DAB] d", u"DAB"},
      {0x02000400, {0x40400002}, u"[DAB] d", u"DAB"},
  };
  for (auto [capabilities, types, last_name, last_standard] : cases) {
    ScriptedDriver driver({Device("d", capabilities)});
    const Sources sources;
    const auto last = sources.All().at(types.size() - 1);
    types.push_back(kLocalMedia);
    EXPECT_EQ(sources.Types(), types);
    EXPECT_EQ(TextOf(*last, &ISourceContext::GetName), u"d");
    EXPECT_EQ(TextOf(*last, &ISourceContext::GetFriendlyName), last_name);
    EXPECT_EQ(TextOf(*last, &ISourceContext::GetStandard), last_standard);
  }
}

TEST(Manager, PassesOverWhatIsNoDriverAndDoubtsItsCounts) {
  ScriptedDriver driver({kStick});
  WriteFile(driver.Folder() / "tuners/a text.dll", "no module");
  std::filesystem::create_symlink(BinFolder() / "test_modules/CmmbStandIn.dll", driver.Folder() / "tuners/b.dll");
  // A claim of 1000 devices where one is given must still yield one context, and an empty report
  // under that claim removes nothing.
  driver.Edit([](auto& script) { script.claimed_devices = 1000; });
  {
    const Sources sources;
    EXPECT_THAT(sources.Types(), ElementsAre(0x40020001, kLocalMedia));
    driver.ReportDevices({});
    EXPECT_EQ(sources.manager->GetCount(), 2);
  }
  // With this claim the scripted driver adds no context, so the file tuner's comes first. Its link
  // ends in .DLL: capitals in the extension do not keep a module out.
  driver.Edit([](auto& script) { script.claimed_devices = -1; });
  std::filesystem::create_symlink(BinFolder() / "tuners/ZvFileTuner.dll", driver.Folder() / "tuners/Z.DLL");
  const Sources sources;
  EXPECT_EQ(TextOf(*sources.First(0), &ISourceContext::GetName), u"captures");
}

TEST(Manager, MakesContextsForAsManyDevicesAsTheTunersHold) {
  constexpr size_t kTunersHold = 32;
  std::vector<TunerDeviceRecord> devices;
  // Runs to d32, one device more than the limit, so d31 is the last to get a context.
  for (size_t i = 0; i <= kTunersHold; ++i) devices.push_back(Device("d" + std::to_string(i), 0x40000001));
  ScriptedDriver driver(devices);
  const Sources sources;
  const auto contexts = sources.All(SOURCE_TYPE_DVBT);
  ASSERT_EQ(contexts.size(), kTunersHold);
  EXPECT_EQ(TextOf(*contexts.back(), &ISourceContext::GetName), u"d31");
}

TEST(Manager, FollowsDevicesByTheirPathsAsTheyComeAndGo) {
  ScriptedDriver driver;
  const Sources sources;
  std::vector<uint32_t> removed;
  sources.log->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_SRC_ContextRemoved) removed.push_back(TypeOf(*FromParam<ISourceContext>(event.p2)));
  });
  // Each report replaces the device before it. A device here has two contexts but brings one
  // ContextAdded, while each context that goes has its own event: 40 added, and 39 * 2 = 78
  // removed, as usb39 stays.
  for (int i = 0; i < 40; ++i) driver.ReportDevices({Device("usb" + std::to_string(i), 0x90000001)});
  EXPECT_EQ(sources.log->Count(ZVMP_EV_SRC_ContextAdded), 40u);
  EXPECT_EQ(removed.size(), 78u);
  EXPECT_THAT(std::span(removed).last(2), ElementsAre(0x10020001, 0x11000001));
  EXPECT_EQ(sources.manager->GetChangeCount(), 1u + 40 + 78);
  EXPECT_TRUE(sources.NewDevice(0x10020001));

  sources.log->Clear();
  driver.ReportDevices({Device("usb39", 0x90000001)});
  EXPECT_THAT(sources.log->Events(), ElementsAre());
  // usb39 holds one of the 32 places, which leaves 31 for these 33. The paths that came and went
  // take up none.
  for (int i = 0; i < 33; ++i) driver.Plug(Device("more" + std::to_string(i), 1));
  EXPECT_EQ(sources.log->Count(ZVMP_EV_SRC_ContextAdded), 31u);
}

TEST(Manager, ASinkMayStopOrReleaseItOnAnyThread) {
  ScriptedDriver driver({kStick});
  {
    const Sources sources;
    const auto device = sources.NewDevice(0x40020001);
    // Stops the manager while it is reporting the new device. The check behind Plug counts on the
    // handler having run when Plug returns.
    sources.log->SetHandler([&](const LoggedEvent&) { EXPECT_EQ(sources.manager->Stop(), S_OK); });
    driver.Plug(Device("usb1", 1));
    EXPECT_EQ(device->Reset(), E_FAIL);
  }
  ComPtr<ISourceDeviceManager> manager;
  CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager.PutVoid(), nullptr);
  const auto log = MakeObject<EventLog>();
  platform::Event started;
  log->SetHandler([&](const LoggedEvent&) {
    // Start must have returned by then, or the handler would reset manager while the other thread
    // is still calling through it.
    started.Wait();
    // The test holds no other reference, so the manager is released in the middle of its own
    // report.
    manager.Reset();
  });
  manager->Advise(1, log.Get());
  manager->Start(kStartInBackground);
  started.Set();
  EXPECT_TRUE(log->Await(ZVMP_EV_SRC_EnumerationDone, 3));
}

TEST(Manager, FindsAFreeTunerOrOneThatIsAlreadyThere) {
  ScriptedDriver driver(
      {kStick, Device("usb1", 0x40000001), Device("file", 0x90000001), Device("mms", 0x20000100)});
  driver.Edit([](auto& script) { script.air = {{474000, {}}, {482000, {}}}; });
  const Sources sources;
  const auto find = [&](const char16_t* text) {
    ComPtr<ISourceContext> found;
    return sources.manager->FindSourceContext(text, found.Put()) == S_OK ? TextOf(*found, &ISourceContext::GetName)
                                                                         : u"";
  };
  EXPECT_EQ(find(u"dvb-t://474000KHz/8000KHz/?1/2/3"), u"usb0");
  EXPECT_EQ(find(u"DVB-T://\"a.ts\"/?"), u"file");
  EXPECT_EQ(find(u"mmsh://host/show"), u"mms");
  EXPECT_EQ(find(u"ATSC://CH14/?"), u"");
  EXPECT_EQ(driver.OpenTuners(), 0u);

  Client first(sources.NewDevice(0x40020001));
  EXPECT_EQ(StateOf(*first.device), DeviceState::kControl);
  first.Play(474000, {});
  // usb0 already receives this frequency, but a free tuner goes first. Once usb1 is taken too,
  // usb0 is the answer for 474000, and there is none for 482000, to which neither is tuned.
  EXPECT_EQ(find(u"DVB-T://474000KHz/8000KHz/?"), u"usb1");
  ComPtr<ISourceDevice> second;
  sources.All().at(1).As<ISourceContextControl>()->CreateSourceDevice(second.Put());
  EXPECT_EQ(find(u"DVB-T://474000KHz/8000KHz/?"), u"usb0");
  EXPECT_EQ(find(u"DVB-T://482000KHz/8000KHz/?"), u"");
}

TEST(Enumerator, SkipsClonesAndNoticesChanges) {
  ScriptedDriver driver({kStick, Device("file", 0x90000001)});
  const Sources sources;
  ComPtr<IEnumSourceContext> walk, clone;
  sources.manager->EnumSourceContexts(SOURCE_DELIVERY_STORED, walk.Put());
  const auto next = [](const ComPtr<IEnumSourceContext>& from) {
    ComPtr<ISourceContext> context;
    return from->Next(1, context.Put(), nullptr) == S_OK ? TypeOf(*context) : 0;
  };
  uint32_t count = 0;
  EXPECT_EQ(walk->GetCount(&count), S_OK);
  EXPECT_EQ(count, 4u);
  // Three stored contexts are all there are, so this answers S_FALSE and leaves the walk at its
  // start. Skip(1) then passes 0x10020001. The count of 4 includes the live context.
  EXPECT_EQ(walk->Skip(3), S_FALSE);
  EXPECT_EQ(walk->Skip(1), S_OK);
  walk->Clone(clone.Put());
  EXPECT_EQ(next(walk), 0x11000001u);

  ISourceContext* some[3] = {};
  // Next needs a place for the count when asked for more than one. The failed call does not move
  // the clone, which still has the two contexts left from where it was made.
  EXPECT_EQ(clone->Next(2, some, nullptr), E_INVALIDARG);
  EXPECT_EQ(clone->Next(3, some, &count), S_FALSE);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(TypeOf(*some[0]), 0x11000001u);
  for (ISourceContext* context : std::span(some, count)) context->Release();

  // The walk does not visit the live stick, but its going makes the walk stale all the same.
  // GetCount and Skip fail until Next takes up the new list, from its first stored context.
  driver.Unplug("usb0");
  EXPECT_EQ(walk->GetCount(&count), E_FAIL);
  EXPECT_EQ(walk->Skip(0), E_FAIL);
  EXPECT_EQ(next(walk), 0x10020001u);
  EXPECT_EQ(walk->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
}

TEST(Context, ItsWorkerRunsTheLatestCommandOfEachKindInOrder) {
  ScriptedDriver driver({kStick});
  driver.Edit([](auto& script) { script.air[474000] = {}; });
  const Sources sources;
  platform::Event in_first_command, go_on;
  // Holds the worker in its first event, so that the commands below pile up and their order shows.
  // Once set, go_on stays set and later events pass.
  const Started started(sources.First(0), 7, [&](const LoggedEvent&) {
    in_first_command.Set();
    go_on.Wait();
  });
  in_first_command.Wait();
  const auto device = started.device.As<ISourceDevice>();
  device->SetValue(DEVPROP_Locator, TuneLocator::FromFrequency(474000, 8000));
  EXPECT_EQ(started.control->CancelTune(device.Get()), S_FALSE);
  started.control->Tune(7, device.Get());
  EXPECT_EQ(started.control->CancelTune(device.Get()), S_OK);
  // Gives way to the next Tune before the worker gets to it: one TuneFrequency and one TuneDone
  // are expected.
  started.control->Tune(99, device.Get());
  started.control->Tune(7, device.Get());
  started.context->PostCommand(SourceCommand::kReset, device.Get(), 7, false);
  // Posted last, but with true as its last argument, and run first: EnableData heads the calls
  // below. It brings no event.
  started.context->PostCommand(SourceCommand::kStartData, device.Get(), 7, true);
  // The worker is still held here, so this drops the calls that made the device and none of the
  // queued commands'.
  driver.ForgetCalls();
  go_on.Set();

  ASSERT_TRUE(started.log->Await(ZVMP_EV_SRC_ResetDone, S_OK));
  EXPECT_THAT(started.log->Codes(), ElementsAre(0x10004, 0x10005, 0x10006));
  EXPECT_THAT(driver.Calls(), ElementsAre("EnableData", "TuneFrequency 474000", "Reset"));
  device->SetValue(DEVPROP_Locator, TuneLocator::FromFrequency(482000, 8000));
  started.control->Tune(7, device.Get());
  EXPECT_TRUE(started.log->Await(ZVMP_EV_SRC_TuneDone, ResultToParam(E_FAIL)));
}

TEST(Context, ServesTwoClientsAndOutlastsTheFirst) {
  ScriptedDriver driver({kStick});
  const Sources sources;
  std::optional<Started> first(std::in_place, sources.First(0), 1);
  const Started second(sources.First(0), 2);
  ASSERT_TRUE(first->log->Await(ZVMP_EV_SRC_DeviceCreated));
  ASSERT_TRUE(second.log->Await(ZVMP_EV_SRC_DeviceCreated));
  // Both devices exist by now, so the second client's event would be here too if it went to all.
  // The client that came first has control.
  EXPECT_EQ(first->log->Events().size(), 1u);
  EXPECT_EQ(StateOf(*second.device.As<ISourceDevice>()), DeviceState::kShared);
  first.reset();
  // The first comes back under its old cookie, and leaves again.
  first.emplace(sources.First(0), 1);
  ASSERT_TRUE(first->log->Await(ZVMP_EV_SRC_DeviceCreated));
  first.reset();
  second.control->Tune(2, second.device.Get());
  EXPECT_TRUE(second.log->Await(ZVMP_EV_SRC_TuneDone));
}

TEST(Context, AClientsSecondStopOrAStopWithoutAStartLeavesTheOthersWorker) {
  ScriptedDriver driver({kStick});
  const Sources sources;
  std::optional<Started> first(std::in_place, sources.First(0), 1);
  const Started second(sources.First(0), 2);
  ASSERT_TRUE(second.log->Await(ZVMP_EV_SRC_DeviceCreated));
  first.reset();
  // Client 1 has already stopped and 99 never started. If Stop counted calls and not cookies, it
  // would use up client 2's start here and end the worker, and the Tune below would not be done.
  EXPECT_EQ(second.control->Stop(1), S_FALSE);
  EXPECT_EQ(second.control->Stop(99), S_FALSE);
  second.control->Tune(2, second.device.Get());
  EXPECT_TRUE(second.log->Await(ZVMP_EV_SRC_TuneDone));
}

TEST(Context, ReportsThatNoDeviceComesUnlessItIsALocalFile) {
  ScriptedDriver driver({kStick, Device("file", 0x90000001)});
  // Makes a step in creating the device fail. The client is still told, with 0 in place of the
  // device, and no tuner stays open.
  driver.Edit([](auto& script) { script.results["SetProperty 19"] = TunerResult::kFailed; });
  const Sources sources;
  EXPECT_TRUE(Started(sources.First(0x11000001)).log->Await(ZVMP_EV_SRC_DeviceCreated, 0));
  EXPECT_EQ(driver.OpenTuners(), 0u);

  // OnCreateDevice is called directly, with no worker, so the events can be counted at once. All
  // three calls fail, but the local type says nothing.
  for (const auto& [type, events] : {std::pair{0x40020001u, 1u}, {0x21000002u, 1u}, {kLocalMedia, 0u}}) {
    ComPtr<ISourceContext> context;
    ASSERT_EQ(CoCreateZVSourceContext(context.Put(), u"usb0", u"Mine", u"X", type, 0), S_OK);
    const auto log = MakeObject<EventLog>();
    context.As<ISourceContextControl>()->Advise(5, log.Get());
    EXPECT_EQ(context->OnCreateDevice(5), E_FAIL);
    EXPECT_EQ(log->Count(ZVMP_EV_SRC_DeviceCreated), events) << type;
  }
}

TEST(Context, ASinkMayStopRestartAndReleaseItOnTheWorker) {
  ComPtr<ISourceContext> context;
  CoCreateZVSourceContext(context.Put(), u"n", u"f", u"HTTP", 0x21000002, 0);
  ISourceContextControl* const control = context.As<ISourceContextControl>().Get();
  const auto log = MakeObject<EventLog>();
  platform::Event started;
  log->SetHandler([&](const LoggedEvent&) {
    started.Wait();
    // The Stop on the next line drops this command: the codes at the end have no ResetDone.
    context->PostCommand(SourceCommand::kReset, log.Get(), 1, false);
    EXPECT_EQ(control->Stop(1), S_OK);
    // The event is not yet recorded while its handler runs. The log is thus empty in the first
    // call, which starts the context again, and not in the second, which releases it.
    log->Events().empty() ? void(control->Start(1)) : context.Reset();
  });
  control->Advise(1, log.Get());
  control->Start(1);
  started.Set();
  // Release returns the references that are left. One means that the context and the dropped
  // command have let go of the log.
  ASSERT_TRUE(Eventually([&] { return log->AddRef(), log->Release() == 1; }));
  EXPECT_THAT(log->Codes(), ElementsAre(0x10004, 0x10004));
}

TEST(Cmmb, ItsTunersBecomeContextsThatKeepTheModulesLoaded) {
  ScriptedDriver driver;
  const std::u16string usual_folder = ModuleFolder();
  const auto stand_in = BinFolder() / "test_modules/CmmbStandIn.dll";
  std::filesystem::create_symlink(stand_in, driver.Folder() / "tuners/ZeRozuDavev_ezid4.uzu");
  std::filesystem::create_symlink(stand_in, driver.Folder() / "ZvCmmbCa_armv4i.dll");
  CmmbState state = {.ids = {4, 7}};
  // Both links lead to this library, so what is set here is what the manager's modules see. The
  // handle has to last until Sources has loaded them, or the setting could go with the library;
  // afterwards the contexts must keep it loaded.
  auto module = platform::Module::Load(stand_in.string());
  module.Find<decltype(SetCmmbState)>("SetCmmbState")(&state);
  std::optional<Sources> sources(std::in_place, 0, driver.Folder().Wide().c_str());
  module = {};
  SetModuleFolder(usual_folder);
  EXPECT_THAT(sources->Types(), ElementsAre(0x40100001, 0x10100001, kLocalMedia));

  const auto change = [&](uint32_t id, uint32_t what) {
    const auto event = static_cast<CmmbTunerChange>(what);
    return state.on_change.function(&id, &event, state.on_change.context);
  };
  state.ids = {4, 7, 12};
  EXPECT_EQ(change(12, 0), 1);
  EXPECT_EQ(change(4, 1), 1);
  EXPECT_EQ(change(4, 2), E_UNEXPECTED);
  EXPECT_THAT(sources->log->Codes(), ElementsAre(0x10003, 0x10001, 0x10002));
  ComPtr<ISourceContext> context;
  ASSERT_EQ(sources->manager->FindSourceContext(u"CMMB://474000KHz/8000KHz/?1/2/3", context.Put()), S_OK);
  EXPECT_EQ(TextOf(*context, &ISourceContext::GetFriendlyName), u"[CMMB] Stick");
  sources.reset();
  // The callback must be withdrawn with the manager, or a later change would call into an object
  // that is gone.
  EXPECT_FALSE(state.on_change);

  const Started started(context, 7, [](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_SRC_DeviceCreated) return;
    EXPECT_EQ((*FromParam<ICmmbCAController*>(event.p2))->GetSession(5, nullptr), 5);
  });
  ASSERT_TRUE(started.log->Await(ZVMP_EV_SRC_DeviceCreated));
  EXPECT_EQ(state.asked_for, 12u);
  // Called directly, so that the results show: S_OK with no service selected, S_FALSE once there
  // is one. Both report TuneDone, and the reset reports its event although it answers E_NOTIMPL.
  EXPECT_EQ(context->OnTune(7, started.device.Get()), S_OK);
  started.device.As<ICmmbTuneSource>()->SelectService(33);
  EXPECT_EQ(context->OnTune(7, started.device.Get()), S_FALSE);
  EXPECT_EQ(state.tuned_to, 33u);
  EXPECT_EQ(context->OnReset(7, started.device.Get()), E_NOTIMPL);
  EXPECT_THAT(started.log->Codes(), ElementsAre(0x10004, 0x10005, 0x10005, 0x10006));
  ComPtr<ISourceDevice> device;
  EXPECT_EQ(started.control->CreateSourceDevice(device.Put()), E_NOTIMPL);
}

}  // namespace
}  // namespace zvmp::test
