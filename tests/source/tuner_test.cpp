/*
 * Tests the tuner layer from the inside: the splitting of streams by PID, the service that waits
 * on sockets, the plan of a scan, and the table of tuners and sessions behind the TunerMgr_ calls.
 * A scripted driver stands in for the hardware: tests edit its answers and compare its recorded
 * calls. Several tests hold a thread in a known call, fork, and judge the child by its exit code.
 * The tuner state is shared by the whole process, so a test that initialises it also ends it,
 * before its driver goes.
 */
#include <dlfcn.h>
#include <sys/wait.h>

#include <csignal>
#include <future>
#include <random>
#include <thread>

#include "platform/module.h"
#include "platform/sync.h"
#include "platform/udp_socket.h"
#include "scripted_tuner/scripted_driver.h"
#include "source/tuner/calls.h"
#include "source/tuner/notify_service.h"
#include "source/tuner/pid_splitter.h"
#include "source/tuner/scan_plan.h"
#include "source/tuner/tuner_manager.h"
#include "source_fixture.h"
#include "support/child.h"
#include "support/files.h"
#include "support/heard_lines.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using namespace source;
using enum TunerResult;
using testing::ElementsAre;

// Cuts the stream into blocks of half to all of `longest` bytes and gathers what each reader gets.
// For 100 the sizes run from 50 to 100, for 1 each block is one byte; the last block may be
// shorter. The generator has its fixed default seed, so a failure comes again with the same cuts.
// The stream is a copy because Split is given writable blocks.
std::vector<Bytes> SplitInPieces(Bytes stream, const std::vector<std::vector<uint32_t>>& wanted, size_t longest) {
  std::vector<PidSet> readers(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    for (const uint32_t pid : wanted[i]) readers[i].Add(pid);
  }
  std::vector<Bytes> got(wanted.size());
  PidSplitter splitter;
  std::minstd_rand random;
  for (MutableByteSpan rest = stream; !rest.empty();) {
    const size_t size = std::min<size_t>(rest.size(), longest - random() % (longest / 2 + 1));
    splitter.Split(rest.first(size), readers, [&](size_t reader, ByteSpan packets) {
      // At most 512 packets of 188 bytes in one call.
      EXPECT_LE(packets.size(), 96256u);
      Append(got[reader], packets);
    });
    rest = rest.subspan(size);
  }
  return got;
}

// The damage between the sound packets has several forms: three stray bytes before the first sync
// byte, a null packet (0x1FFF), a packet whose second byte 0x81 carries the error flag over PID
// 0x100, and 200 zeros, more than a packet's length without a sync byte. None of it may reach a
// reader, not even the one for 0xFFFF, which takes each sound PID.
TEST(PidSplitter, GivesEachReaderItsSoundPacketsWhereverTheBlocksAreCut) {
  const Bytes sound = Packets({0, 0x100, 0x100, 0x1FFE, 0x101}, 150);
  Bytes stream = {1, 2, 3};
  Append(stream, ByteSpan(sound).first(7 * kPacket));
  Append(stream, Packets({0x1FFF, 0x8100}));
  Append(stream, Bytes(200, 0));
  Append(stream, ByteSpan(sound).subspan(7 * kPacket));
  for (const size_t longest : {1, 100, 189, 1000, 400000}) {
    EXPECT_TRUE(SplitInPieces(stream, {{0x100, 0x101}}, longest)[0] == Only(sound, {0x100, 0x101})) << longest;
    EXPECT_TRUE(SplitInPieces(stream, {{0xFFFF}}, longest)[0] == sound) << longest;
    // 0x2100 has a bit above the 13 of a PID: it must not be cut down to 0x100, so that reader
    // gets nothing.
    const std::vector<Bytes> expected = {Only(sound, {0, 0x1FFE}), sound, {}};
    EXPECT_TRUE(SplitInPieces(stream, {{0, 0x1FFE}, {0xFFFF}, {0x1FFF, 0x2100}}, longest) == expected) << longest;
  }
}

std::vector<uint32_t> Frequencies(const TuneParameters& parameters, TunerStandard standard = TunerStandard::kAtsc) {
  std::vector<uint32_t> frequencies;
  ScanPlan plan(parameters, standard);
  while (const auto request = plan.Next()) frequencies.push_back(request->frequency_hz);
  return frequencies;
}

TEST(NotifyService, AStopEndsItsWaitAlsoWhenTheByteThatShouldWakeItIsLost) {
  struct LosesControlBytes final : platform::DatagramFaults {
    bool Loses(ByteSpan datagram) override { return datagram.size() == 1; }
  };
  using platform::kLoopbackAddress;
  TunerNotifyService service;
  platform::UdpSocket stream = platform::UdpSocket::Bind(kLoopbackAddress, 0);
  platform::UdpSocket sender = platform::UdpSocket::Bind(kLoopbackAddress, 0);
  ASSERT_TRUE(sender.Connect(kLoopbackAddress, stream.Port()));
  platform::Event received;
  ASSERT_TRUE(service.AddClient(&received, std::move(stream), [&](ByteSpan) { received.Set(); }));
  const uint8_t datagram[] = {1, 2};
  sender.Send(datagram);
  ASSERT_TRUE(received.Wait(kPatience));

  platform::SetDatagramFaults(std::make_shared<LosesControlBytes>());
  platform::Event stopped;
  // On a thread of its own, so that a Stop that does not return in time fails the expectation
  // instead of blocking the test there.
  std::thread stopper([&] {
    service.Stop();
    stopped.Set();
  });
  EXPECT_TRUE(stopped.Wait(kPatience));
  // Bytes must get through again before RemoveClient, or its wake-up could be lost as well and the
  // join below could hang.
  platform::SetDatagramFaults(nullptr);
  // Without the mend, a byte that arrives ends the wait.
  service.RemoveClient(&received);
  stopper.join();
}

// A child of a fork has only the thread that forked: the calls that the others were in never end in it, and a
// close that waited for them would never end either.
TEST(CallBook, AForkedChildAwaitsNoCallOfItsParentsOtherThreads) {
  constexpr unsigned kChildSeconds = 10;
  constexpr int kClosed = 0;
  using Pulse = Callback<int(void*)>;
  // Shared between the held thread and the test: entered says that the call has begun, left lets
  // it go, and the thread id is atomic since the test reads it while the other thread runs.
  struct Held {
    platform::Event entered, left;
    std::atomic<pid_t> thread = 0;
  } held;
  Outlet<Pulse> outlet;
  outlet.Set({[](void* context) {
                auto& held = *static_cast<Held*>(context);
                held.thread = gettid();
                held.entered.Set();
                held.left.Wait();
                return 1;
              },
              &held});
  std::thread caller([&] { outlet.Call(); });
  ASSERT_TRUE(held.entered.Wait(kPatience));
  // entered shows that the callback is about to wait, not that it waits; the fork should find the
  // thread asleep in left.Wait() and not in the middle of something else.
  ASSERT_TRUE(AreAsleep({&held.thread}));

  // The parent's call is still held while the child closes its copy of the outlet, so a close that
  // waited for that call would not reach kClosed.
  EXPECT_EQ(ExitCodeOfChild(
                [&] {
                  outlet.Close();
                  return kClosed;
                },
                kChildSeconds),
            kClosed);
  held.left.Set();
  caller.join();
  outlet.Close();
}

// A fork waits for no driver, however long its work takes; the child of a parent that was at such work refuses it
// there at once, since the thread that would have finished it is not in the child.
TEST(TunerTable, AForkWaitsForNoDriverAndItsChildRefusesWhatItsParentWasDoingWithOne) {
  constexpr unsigned kChildSeconds = 10;
  constexpr int kRefused = 0;
  constexpr int kNotRefused = 1;
  const TunerStandard standard = TunerStandard::kDvbt;
  TunerSessionId open = {};
  const auto opened = [&] { return TunerMgr_OpenSession(&open, nullptr, standard); };
  const struct {
    const char* held;  ///< The driver's call that the parent's thread is in at the fork.
    std::function<void()> before, parents_work;
    std::function<bool()> child_refuses;
  } cases[] = {
      {"DetectTunerDevice", [] {}, [] { EXPECT_EQ(TunerMgr_Init(), kOk); },
       [] {
         TunerDeviceInfo device;
         return TunerMgr_Init() == kFailed && TunerMgr_EnumDevices(&device, 1) == -1;
       }},
      {"Open", [] { TunerMgr_Init(); }, [&] { EXPECT_EQ(opened(), kOk); }, [&] { return opened() == kOpenFailed; }},
      // Letting go of the device.
      {"Stop",
       [&] {
         TunerMgr_Init();
         ASSERT_EQ(opened(), kOk);
       },
       [&] { EXPECT_EQ(TunerMgr_CloseSession(open), kOk); }, [&] { return opened() == kOpenFailed; }},
  };
  for (const auto& [held, before, parents_work, child_refuses] : cases) {
    ScriptedDriver driver({Device("usb0", 0x40000001)});
    // The tuner has no thread of its own, so that no other thread is in the allocator at the fork.
    driver.Edit([&](auto& script) { script.features.flags = TunerFeatures::PushFlag(standard); });
    before();
    struct {
      platform::Event entered, left;
      std::atomic<pid_t> thread = 0;
    } hold;
    driver.Edit([&](auto& script) {
      // Only the first call whose name begins with `held` waits; later ones find entered set and
      // pass. Without that test, the calls of the cleanup or of a child that does reach the driver
      // could be held as well.
      script.on_call = [&, held = std::string(held)](const std::string& call) {
        if (!call.starts_with(held) || hold.entered.IsSet()) return;
        hold.thread = gettid();
        hold.entered.Set();
        hold.left.Wait();
      };
    });
    std::thread parents_thread(parents_work);
    ASSERT_TRUE(hold.entered.Wait(kPatience)) << held;
    ASSERT_TRUE(AreAsleep({&hold.thread})) << held;

    // No code means that the fork itself did not come through in time; the last argument lets the
    // driver's call go, so that such a fork can end.
    const auto code = ExitCodeOfChildInTime([&] { return child_refuses() ? kRefused : kNotRefused; }, kChildSeconds,
                                            [&] { hold.left.Set(); });
    EXPECT_TRUE(code.has_value()) << held << ": the fork waited for the driver";
    // Without a code the expectation above has already failed; value_or keeps this one from
    // failing too.
    EXPECT_EQ(code.value_or(kRefused), kRefused) << held << (code == -1 ? ": the child hung" : "");
    hold.left.Set();
    parents_thread.join();
    // The script's hook refers to hold, which ends with this round, while Uninit may call the
    // driver again.
    driver.Edit([](auto& script) { script.on_call = nullptr; });
    TunerMgr_Uninit();
  }
}

// The child of a fork looks at the tuners that its parent was letting go of, whose threads may be ending them or
// waiting for their end at the fork: it looks without waiting for what those threads held.
TEST(TunerTable, AChildForkedWhileTunersEndComesOutOfTheFork) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the parent's threads are in the allocator at the fork, which this sanitizer holds no lock of";
#endif
  constexpr int kOpeners = 4;
  // Enough that a fork comes while a tuner ends, most times before the change.
  constexpr int kForks = 1000;
  TunerDeviceRecord record = Device("usb0", 0x40000001);
  record.tuner_per_session = 1;
  ScriptedDriver driver({record});
  driver.Edit([&](auto& script) { script.features.flags = TunerFeatures::PushFlag(TunerStandard::kDvbt); });
  ASSERT_EQ(TunerMgr_Init(), kOk);
  std::atomic<bool> done = false;
  std::vector<std::thread> openers;
  for (int opener = 0; opener < kOpeners; ++opener) {
    // Each opener opens and closes in a loop, so that tuners keep ending while the forks happen;
    // an open that fails is simply tried again.
    openers.emplace_back([&] {
      while (!done) {
        TunerSessionId id = {};
        if (TunerMgr_OpenSession(&id, nullptr, TunerStandard::kDvbt) == kOk) TunerMgr_CloseSession(id);
      }
    });
  }
  int fork = 0;
  bool exited = true;
  for (; fork < kForks && exited; ++fork) {
    const pid_t child = ::fork();
    // Reaching this line is the whole proof: the child has come out of fork. _exit skips the
    // destructors and exit handlers of the copied process.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Polls with WNOHANG, as a plain waitpid would hang along with the child. One that hung is
    // killed and reaped, and the loop ends with it.
    exited = Eventually([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!exited) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  }
  done = true;
  for (auto& opener : openers) opener.join();
  EXPECT_TRUE(exited) << "child " << fork << " hung in its fork";
  TunerMgr_Uninit();
}

// The sessions of the parent are not the child's, which finds its devices as a process of its own would and opens
// them through the driver, with tuners of its own.
TEST(TunerTable, AForkedChildFindsNoneOfItsParentsSessions) {
  constexpr unsigned kChildSeconds = 10;
  constexpr int kOwnTuner = 0;
  constexpr int kParentsTuner = 1;
  constexpr SourceCaps kDriversCaps = 0x40000015;
  ScriptedDriver driver({Device("usb0", kDriversCaps)});
  driver.Edit([](auto& script) {
    script.features.flags =
        TunerFeatures::PushFlag(TunerStandard::kDvbt) | TunerFeatures::PushFlag(TunerStandard::kIsdbt);
  });
  ASSERT_EQ(TunerMgr_Init(), kOk);
  // The open session narrows what the parent reports from 0x40000015 to 5 and bars other standards
  // there. The child must see the full value and open DVB-T, which the parent would refuse at this
  // point.
  TunerSessionId parents = {};
  ASSERT_EQ(TunerMgr_OpenSession(&parents, nullptr, TunerStandard::kIsdbt), kOk);

  EXPECT_EQ(ExitCodeOfChild(
                [&] {
                  TunerDeviceInfo device;
                  TunerSessionId own = {};
                  const bool as_detected =
                      TunerMgr_EnumDevices(&device, 1) == 1 && device.capabilities == kDriversCaps;
                  const bool opened = TunerMgr_OpenSession(&own, nullptr, TunerStandard::kDvbt) == kOk;
                  // An expectation that failed in the child would be lost with it, so its findings
                  // go into the exit code.
                  return as_detected && opened && TunerMgr_CloseSession(own) == kOk ? kOwnTuner : kParentsTuner;
                },
                kChildSeconds),
            kOwnTuner);
  TunerDeviceInfo device;
  ASSERT_EQ(TunerMgr_EnumDevices(&device, 1), 1);
  EXPECT_EQ(device.capabilities, 5u) << "the parent's copy is left as it is";
  EXPECT_EQ(TunerMgr_CloseSession(parents), kOk);
  TunerMgr_Uninit();
}

// A module in the drivers' folder that is no driver is passed over at once, and stays loaded for whatever it may
// have begun as it was loaded.
TEST(TunerTable, PassesOverAModuleThatIsNoDriverWithoutWaiting) {
  ScriptedDriver driver({Device("usb0", 0x40000001)});
  const std::filesystem::path other = driver.Folder() / "tuners/b.dll";
  std::filesystem::create_symlink(BinFolder() / "test_modules/CmmbStandIn.dll", other);
  // Stopped: no wait on the library's clock ends by itself.
  TestClock clock;
  std::promise<TunerResult> loaded;
  std::thread loader([&] { loaded.set_value(TunerMgr_Init()); });
  const bool in_time = loaded.get_future().wait_for(kPatience) == std::future_status::ready;
  if (!in_time) clock.Advance(kPatience);
  loader.join();
  EXPECT_TRUE(in_time) << "the load waited on the clock";
  // RTLD_NOLOAD answers with a handle only for a module that is already loaded; it adds a
  // reference, which dlclose gives back.
  void* const kept = dlopen(other.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(kept, nullptr);
  if (kept != nullptr) dlclose(kept);
  TunerMgr_Uninit();
}

TEST(ScanPlan, ExpandsEveryRangeUntilAZeroStep) {
  // Ends given the wrong way round are swapped, so 30 to 10 yields 10, 20, 30. In the second range
  // 5 + 7 is past 6, which leaves 5.
  EXPECT_THAT(Frequencies({.ranges = {2, {{30, 10, 10, 8}, {5, 6, 7, 6}}}}), ElementsAre(10, 20, 30, 5));
  // The zero step ends the whole plan: 40 from the range after it does not appear.
  EXPECT_THAT(Frequencies({.ranges = {3, {{10, 10, 1, 8}, {20, 30, 0, 8}, {40, 40, 1, 8}}}}), ElementsAre(10));
  // Another step of 10 would overflow 32 bits and come out as 4; the range has to end there.
  EXPECT_THAT(Frequencies({.ranges = {1, {{0xFFFFFFF0, 0xFFFFFFFF, 10, 8}}}}), ElementsAre(0xFFFFFFF0, 0xFFFFFFFA));
  // Batches of one bandwidth go on past 128 frequencies, within a range and across ranges.
  const std::vector<uint32_t> long_range = Frequencies({.ranges = {1, {{1, 300, 1, 8}}}});
  ASSERT_EQ(long_range.size(), 300u);
  EXPECT_EQ(long_range[128], 129u);
  EXPECT_EQ(long_range.back(), 300u);
  const std::vector<uint32_t> three = Frequencies({.ranges = {3, {{1, 100, 1, 8}, {1, 100, 1, 8}, {1, 9, 1, 7}}}});
  ASSERT_EQ(three.size(), 209u);
  EXPECT_EQ(three[199], 100u);
  EXPECT_EQ(three.back(), 9u);
  EXPECT_EQ(Frequencies({.ranges = {2, {{1, 100, 1, 8}, {1, 100, 1, 7}}}}).size(), 200u);
  EXPECT_THAT(Frequencies({.kind = TuneParameters::kList, .list = {.count = 2, .frequencies_hz = {9, 3}}}),
              ElementsAre(9, 3));
  EXPECT_THAT(Frequencies({.kind = static_cast<TuneParameters::Kind>(3)}), ElementsAre());
}

// Channels outside 2 to 69 are left out, so 1 to 80 gives 68 frequencies, with channel c at index
// c - 2. Channels lie 6 MHz apart within a band but not throughout: 4 to 5 is a step of 10, from
// 69 to 79 MHz, and 13 to 14 jumps from 213 to 473.
TEST(ScanPlan, KnowsTheAtscChannels) {
  const TuneParameters all = {.kind = TuneParameters::kChannelRange, .channel_range = {1, 80}};
  const std::vector<uint32_t> frequencies = Frequencies(all, TunerStandard::kAtscMh);
  ASSERT_EQ(frequencies.size(), 68u);
  for (const auto& [channel, mhz] :
       {std::pair{2, 57u}, {4, 69}, {5, 79}, {7, 177}, {13, 213}, {14, 473}, {69, 803}}) {
    EXPECT_EQ(frequencies[channel - 2], mhz * 1'000'000);
  }
  EXPECT_THAT(Frequencies(all, TunerStandard::kDvbt), ElementsAre());
  EXPECT_THAT(Frequencies({.kind = TuneParameters::kChannelRange, .channel_range = {70, 80}}), ElementsAre());
  EXPECT_THAT(Frequencies({.kind = TuneParameters::kChannelList, .channel_list = {3, {14, 70, 2}}}),
              ElementsAre(473'000'000, 57'000'000));
}

TEST(TunerDrivers, ThatNoneLoadsIsLoggedWithTheFolderLookedIn) {
  const TempFolder folder;
  const auto log = std::make_shared<HeardLines>();
  SetLogListener(log);
  platform::SetExecutableFolder(folder.Wide());
  EXPECT_EQ(TunerMgr_Init(), kOk);
  TunerDeviceInfo device;
  EXPECT_EQ(TunerMgr_EnumDevices(&device, 1), 0);
  EXPECT_EQ(TunerMgr_Uninit(), kOk);
  // The folder and the listener are global and would carry over into the tests that follow.
  platform::SetExecutableFolder({});
  SetLogListener(nullptr);
  EXPECT_THAT(log->Lines("tuner driver"),
              ElementsAre("No tuner driver loads from " + folder.Narrow() + "tuners/: there are no tuners"));
}

// driver_ is built before the constructor's body runs and destroyed after the destructor's, so the
// library finds the driver at Init and is shut down before the driver goes.
class TunerManager : public testing::Test {
 protected:
  TunerManager() { EXPECT_EQ(TunerMgr_Init(), kOk); }
  ~TunerManager() override { TunerMgr_Uninit(); }

  TunerSessionId Open(TunerAccessMode mode, TunerStandard standard = TunerStandard::kDvbt) {
    TunerSessionId session = {};
    EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, standard), kOk);
    EXPECT_EQ(TunerMgr_SetAccessMode(session, mode), kOk);
    driver_.ForgetCalls();
    return session;
  }

  static SourceCaps Reported() {
    TunerDeviceInfo device;
    EXPECT_EQ(TunerMgr_EnumDevices(&device, 1), 1);
    return device.capabilities;
  }

  ScriptedDriver driver_{{Device("usb0", 0x40000015)}};
};

TEST_F(TunerManager, SharesADeviceForOneStandardAmongSixteen) {
  TunerSessionId session = {};
  EXPECT_EQ(TunerMgr_Init(), kAlreadyInitialized);
  EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, TunerStandard::kAtsc), kUnsupported);
  EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, TunerStandard::kCmmb), kUnsupported);
  std::vector<TunerSessionId> sessions;
  while (sessions.size() < 16) sessions.push_back(Open(TunerAccessMode::kNone, TunerStandard::kIsdbt));
  // The seventeenth session of the same standard finds no place, while another standard is refused
  // as unsupported as long as the device is in use.
  EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, TunerStandard::kIsdbt), kOpenFailed);
  EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, TunerStandard::kDvbt), kUnsupported);
  EXPECT_EQ(Reported(), 5u);

  for (const TunerSessionId open : sessions) EXPECT_EQ(TunerMgr_CloseSession(open), kOk);
  // Sixteen closes, but one teardown: the tuner goes with its last session.
  EXPECT_THAT(driver_.Calls(), ElementsAre("Stop", "Release", "DeleteTuner"));
  EXPECT_EQ(Reported(), 0x40000015u);
  Open(TunerAccessMode::kControl);
  EXPECT_EQ(TunerMgr_Reset(sessions.back()), kNoDevice);
  EXPECT_EQ(TunerMgr_Uninit(), kOk);
  EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, TunerStandard::kDvbt), kNotInitialized);
}

TEST_F(TunerManager, LetsGoOfATunerThatDoesNotOpen) {
  for (const char* failing : {"CreateTuner", "Initialize", "Open", "SetProperty 2"}) {
    driver_.Edit([&](auto& script) {
      script.results = {{failing, kFailed}};
      script.features.flags = TunerFeatures::PushFlag(TunerStandard::kDvbt);
    });
    TunerSessionId session = {};
    EXPECT_EQ(TunerMgr_OpenSession(&session, nullptr, TunerStandard::kDvbt), kOpenFailed) << failing;
    EXPECT_EQ(driver_.OpenTuners(), 0u);
  }
}

// Control is exclusive, but a second session may take shared access beside it and then set
// filters. Reset needs control itself, which closing the first session makes free.
TEST_F(TunerManager, GivesControlToOneSessionAtATime) {
  const TunerSessionId first = Open(TunerAccessMode::kControl), second = Open(TunerAccessMode::kNone);
  EXPECT_EQ(TunerMgr_SetAccessMode(first, TunerAccessMode::kControl), kModeUnchanged);
  EXPECT_EQ(TunerMgr_SetAccessMode(second, TunerAccessMode::kControl), kControlTaken);
  EXPECT_EQ(TunerMgr_AddPid(second, 0), kAccessTooLow);
  EXPECT_EQ(TunerMgr_SetAccessMode(second, TunerAccessMode::kShared), kOk);
  EXPECT_EQ(TunerMgr_AddPid(second, 0), kOk);
  EXPECT_EQ(TunerMgr_Reset(second), kAccessTooLow);
  TunerMgr_CloseSession(first);
  EXPECT_EQ(TunerMgr_SetAccessMode(second, TunerAccessMode::kControl), kOk);
  EXPECT_EQ(TunerMgr_Reset(second), kOk);
}

// A filter leaves the driver with its last holder. The first session holds 0x100, 0xFFFF and
// 0x200, the second the first two and 0x300: removing all from the first frees 0x200 alone, which
// is 512. Removing 0x300 there, or the list a second time, leads to no driver call.
TEST_F(TunerManager, KeepsAFilterWhileAnySessionHoldsIt) {
  const TunerSessionId first = Open(TunerAccessMode::kControl), second = Open(TunerAccessMode::kShared);
  const uint32_t pids[] = {0x100, 0xFFFF, 0x200};
  TunerMgr_AddPids(first, pids, 3);
  TunerMgr_AddPids(second, pids, 2);
  TunerMgr_AddPid(second, 0x300);
  TunerMgr_AddPid(second, 0x300);
  driver_.ForgetCalls();
  TunerMgr_RemovePid(first, 0x300);
  TunerMgr_RemovePids(first, pids, 3);
  TunerMgr_RemovePids(first, pids, 3);
  EXPECT_THAT(driver_.Calls(), ElementsAre("RemovePids 512"));

  // count goes in as the room in listed and comes back as the number written: 3, as 0x300 counts
  // once though added twice.
  uint32_t listed[8], count = 8;
  auto list = TunerProperty::Of(TunerPropertyId::kPidList, listed, &count);
  EXPECT_EQ(TunerMgr_GetProperty(second, &list), kOk);
  EXPECT_THAT(std::span(listed, count), ElementsAre(0x100, 0xFFFF, 0x300));
  TunerMgr_CloseSession(second);
  EXPECT_THAT(driver_.Pids(), ElementsAre());
}

TEST_F(TunerManager, SetsFiltersOneByOneForATunerWithoutListsAndUndoesAFailure) {
  driver_.Edit([](auto& script) {
    script.results = {
        {"AddPids", kUnsupported}, {"RemovePids", kUnsupported}, {"AddPid 2", kAlreadySet}, {"AddPid 4", kRefused}};
  });
  const TunerSessionId session = Open(TunerAccessMode::kControl);
  const uint32_t pids[] = {1, 2, 3, 4};
  EXPECT_EQ(TunerMgr_AddPid(session, 1), kOk);
  // PID 1 is already held, so no call is made for it; kAlreadySet for 2 counts as success; 4 is
  // refused, and 3 and 2 are taken back in reverse order, leaving 1.
  EXPECT_EQ(TunerMgr_AddPids(session, pids, 4), kRefused);
  EXPECT_THAT(driver_.Calls("AddPid "), ElementsAre("AddPid 1", "AddPid 2", "AddPid 3", "AddPid 4"));
  TunerMgr_RemovePid(session, 1);
  EXPECT_THAT(driver_.Calls("RemovePid "), ElementsAre("RemovePid 3", "RemovePid 2", "RemovePid 1"));
}

TEST_F(TunerManager, TriesOffsetsAndRepeatsButReportsTheNominalFrequency) {
  driver_.Edit([](auto& script) { script.air[474125] = {}; });
  const TunerSessionId session = Open(TunerAccessMode::kControl);
  const TunerProperty never = {TunerPropertyId::kTuneAttempts, 0}, twice = {TunerPropertyId::kTuneAttempts, 2};
  EXPECT_EQ(TunerMgr_SetProperty(session, &never), kInvalidArgument);
  EXPECT_EQ(TunerMgr_SetProperty(session, &twice), kOk);

  const auto log = MakeObject<EventLog>();
  const auto report = [](void* sink, TunerScanEvent event, TunerResult result, const TunerScanInfo* info) {
    // A request begins with its frequency.
    const uint32_t detail = info != nullptr ? *FromParam<const uint32_t>(info->detail) : 0;
    static_cast<EventLog*>(sink)->OnEvent(0, static_cast<uint32_t>(event), static_cast<uintptr_t>(result), detail);
  };
  auto offset = std::make_unique<TuneOffset>(TuneOffset{3, 125'000});
  const TuneParameters scan = {
      .callback = {report, log.Get()},
      .ranges = {2,
                 {{474'000'000, 474'000'000, 1, 8, ToParam(offset.get()), TuneExtraKind::kOffset},
                  {482'000'000, 482'000'000, 1, 8}}}};
  ASSERT_EQ(TunerMgr_Tune(session, &scan), kOk);
  // Freed while the scan may still run: Tune must have copied the offset before it returned.
  offset.reset();
  ASSERT_TRUE(log->Await(4));
  TunerMgr_StopTune(session, true);
  EXPECT_THAT(log->Events(), ElementsAre(LoggedEvent{0, 0, 0}, LoggedEvent{1, 0, 474'000'000},
                                         LoggedEvent{1, 13, 482'000'000}, LoggedEvent{4, 0, 1}));
  // 474 MHz is tried at its nominal place, then 125 kHz below and above, where the script's signal
  // lies, so no second attempt follows. 482 MHz has no offset and no signal: it is tried twice,
  // then reported with 13.
  EXPECT_THAT(driver_.Calls(), ElementsAre("Reset", "BeginScan", "TuneFrequency 474000", "TuneFrequency 473875",
                                           "TuneFrequency 474125", "Reset", "TuneFrequency 482000",
                                           "TuneFrequency 482000", "EndScan"));
}

TEST_F(TunerManager, InitialisesAndReleasesTheTunerAroundItsPowerSwitch) {
  const TunerSessionId session = Open(TunerAccessMode::kShared);
  const uint32_t on = 1, off = 0;
  const auto power = [&](const uint32_t& value) {
    driver_.ForgetCalls();
    const auto property = TunerProperty::Of(TunerPropertyId::kPower, &value);
    TunerMgr_SetProperty(session, &property);
    return driver_.Calls();
  };
  // Until the script answers kOk for property 14, switching on fails and Initialize is undone with
  // Release; switching off then has nothing to release.
  EXPECT_THAT(power(on), ElementsAre("Initialize", "SetProperty 14", "Release"));
  EXPECT_THAT(power(off), ElementsAre("SetProperty 14"));
  driver_.Edit([](auto& script) { script.results["SetProperty 14"] = kOk; });
  EXPECT_THAT(power(on), ElementsAre("Initialize", "SetProperty 14"));
  EXPECT_THAT(power(off), ElementsAre("SetProperty 14", "Release"));
}

}  // namespace
}  // namespace zvmp::test
