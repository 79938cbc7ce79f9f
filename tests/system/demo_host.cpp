/*
 * Writes the demo broadcast to a folder, points the file tuner at it through the environment, and
 * holds one live DVB-T source with a player. Open connects that same source each time, so a test
 * can close the player and open it again with another event log.
 */
#include "system/demo_host.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "broadcast/demo/demo.h"

namespace zvmp::test {

DvbDemoHost::DvbDemoHost() {
  broadcast::WriteDemo("dvb-t", air_.Path(), broadcast::MakeTime(2026, 1, 31, 20));
  setenv("ZVMP_AIR", air_.Path().c_str(), 1);
  setenv("ZVMP_AIR_SPEED", "4", 1);
  ComPtr<IEnumSourceContext> contexts;
  // The chain stops at the first failure, so each call can rely on the pointers filled before it.
  if (CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), u"") != S_OK ||
      manager_->Start(0) != S_OK ||
      manager_->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()) != S_OK ||
      contexts->Next(1, context_.Put(), nullptr) != S_OK ||
      CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player.PutVoid()) != S_OK) {
    ADD_FAILURE() << "no DVB-T source or no player";
    // Open and the destructor both test for this null.
    player = nullptr;
  }
}

DvbDemoHost::~DvbDemoHost() {
  if (player) player->Close();
}

ComPtr<IChannelScan> DvbDemoHost::Open(EventLog& events, const TempFolder& work) {
  ComPtr<IDigitalTVControl> control;
  if (!player || player->Open(context_.Get(), nullptr, nullptr, 0, &events) != S_OK ||
      !events.Await(ZVMP_EV_DTV_ConnectResult, 0) || player->GetControl(control.Put()) != S_OK) {
    return nullptr;
  }
  player.As<IPlayerSettings>()->SetSettingString(kSettingWorkFolder, (work.Wide() + u"/").c_str());
  return control.As<IChannelScan>();
}

}  // namespace zvmp::test
