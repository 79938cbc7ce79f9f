// Sinks that call the player back, on the threads that the player has, at the moments that once locked them up.

#include <future>

#include <gmock/gmock.h>

#include "system/demo_host.h"

namespace zvmp::test {
namespace {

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

}  // namespace
}  // namespace zvmp::test
