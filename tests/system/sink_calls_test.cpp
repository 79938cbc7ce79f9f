// Sinks that call the player back, on the threads that the player has, at the moments that once locked them up.

#include <cstdlib>
#include <future>

#include <gmock/gmock.h>

#include "broadcast/demo/demo.h"
#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/player.h"
#include "zvmp/source.h"

namespace zvmp::test {
namespace {

TEST(SinkCalls, ANotifierSinkStopsTheScanWhileAScanSinkCloses) {
  const TempFolder air, work;
  broadcast::WriteDemo("dvb-t", air.Path(), broadcast::MakeTime(2026, 1, 31, 20));
  setenv("ZVMP_AIR", air.Path().c_str(), 1);
  setenv("ZVMP_AIR_SPEED", "4", 1);

  ComPtr<ISourceDeviceManager> manager;
  ComPtr<IEnumSourceContext> contexts;
  ComPtr<ISourceContext> context;
  ComPtr<IMediaPlayerControl> player;
  ASSERT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager.PutVoid(), u""), S_OK);
  ASSERT_EQ(manager->Start(0), S_OK);
  ASSERT_EQ(manager->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()), S_OK);
  ASSERT_EQ(contexts->Next(1, context.Put(), nullptr), S_OK);
  ASSERT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player.PutVoid()), S_OK);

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

  ASSERT_EQ(player->Open(context.Get(), nullptr, nullptr, 0, events.Get()), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_ConnectResult, 0));
  player.As<IPlayerSettings>()->SetSettingString(kSettingWorkFolder, work.Wide().c_str());
  ComPtr<IDigitalTVControl> control;
  ASSERT_EQ(player->GetControl(control.Put()), S_OK);
  scan = control.As<IChannelScan>();
  ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, scan_events.Get()), S_OK);
  ASSERT_EQ(closed.get_future().wait_for(kPatience), std::future_status::ready);
  player->Close();
  int32_t state = 0;
  EXPECT_EQ(player->GetState(&state), S_OK);
  EXPECT_EQ(state, kPlayerClosed);
}

}  // namespace
}  // namespace zvmp::test
