// Sinks that call the player back, on the threads that the player has, at the moments that once locked them up.

#include <csignal>
#include <future>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>

#include "support/signals.h"
#include "system/demo_host.h"

namespace zvmp::test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;

TEST(SinkCalls, ANotifierSinkStopsTheScanWhileAScanSinkCloses) {
  const TempFolder work;
  DvbDemoHost host;
  const ComPtr<IMediaPlayerControl>& player = host.player;

  // The refusal of a recording reaches the player's sink on the notifier thread, which then stops the scan; the
  // scan's sink, on the scan's thread, closes the player as soon as that stop has begun.
  std::promise<void> stopping, closed;
  const auto events = MakeObject<EventLog>();
  const auto scan_events = MakeObject<EventLog>();
  ComPtr<IChannelScan> scan;
  events->SetHandler([&, once = false](const LoggedEvent& event) mutable {
    if (event.code != ZVMP_EV_PLAYER_OperationRefused || std::exchange(once, true)) return;
    stopping.set_value();
    scan->StopScan();
  });
  scan_events->SetHandler([&, once = false](const LoggedEvent& event) mutable {
    if (event.code != ZVMP_EV_DTV_ScanStepDone || std::exchange(once, true)) return;
    EXPECT_EQ(player.As<IRecording>()->StartRecording(), E_ACCESSDENIED);
    stopping.get_future().wait();
    player->Close();
    closed.set_value();
  });

  scan = host.Open(*events, work);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, scan_events.Get()), S_OK);
  ASSERT_EQ(closed.get_future().wait_for(kPatience), std::future_status::ready);
  player->Close();
  int32_t state = 0;
  EXPECT_EQ(player->GetState(&state), S_OK);
  EXPECT_EQ(state, kPlayerClosed);
}

// What a host's handler starts, a program that writes into a pipe for one, inherits the signal mask of the thread
// that it runs on, through exec too: each runs with the host's, on whatever thread of the library's it is called.
TEST(SinkCalls, EveryHandlerRunsWithTheHostsSignalMask) {
  const TempFolder work;
  DvbDemoHost host;
  const std::vector<int> host_mask = BlockedSignals();
  ASSERT_THAT(host_mask, Not(Contains(SIGPIPE))) << "a host that takes the signal";
  const std::thread::id host_thread = std::this_thread::get_id();
  std::mutex mutex;
  size_t elsewhere = 0;
  std::vector<uint32_t> otherwise;  // The events whose handler had another mask.
  const auto look = [&](const LoggedEvent& event) {
    const bool same = BlockedSignals() == host_mask;
    const std::lock_guard lock(mutex);
    if (std::this_thread::get_id() != host_thread) ++elsewhere;
    if (!same) otherwise.push_back(event.code);
  };
  const auto events = MakeObject<EventLog>();
  const auto scan_events = MakeObject<EventLog>();
  events->SetHandler(look);
  scan_events->SetHandler(look);

  // A scan, a service that plays, and a recording of it.
  const auto scan = host.Open(*events, work);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, scan_events.Get()), S_OK);
  ASSERT_TRUE(scan_events->Await(ZVMP_EV_DTV_ScanComplete));
  ASSERT_EQ(scan->SelectServiceByIndex(0), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_TuneDone, 0));
  ASSERT_TRUE(Succeeded(host.player->Play()));
  ASSERT_TRUE(events->Await(ZVMP_EV_PLAYER_FirstVideoFrame));
  host.player.As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, work.Wide().c_str());
  const auto recording = host.player.As<IRecording>();
  ASSERT_EQ(recording->StartRecording(), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_RECORD_FileOpened));
  EXPECT_EQ(recording->StopRecording(), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_RECORD_FileClosed));
  host.player->Close();

  const std::lock_guard lock(mutex);
  EXPECT_GT(elsewhere, 0u);
  EXPECT_THAT(otherwise, IsEmpty());
}

}  // namespace
}  // namespace zvmp::test
