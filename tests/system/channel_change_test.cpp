// A host of its own on libZVMPSDK.so, which looks at the pictures that the real engine decodes.

#include <cstdlib>

#include <gmock/gmock.h>

#include "broadcast/demo/demo.h"
#include "broadcast/test_picture.h"
#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/modules/engine.h"
#include "zvmp/player.h"
#include "zvmp/source.h"

namespace zvmp::test {
namespace {

TEST(ChannelChange, ShowsTheNewServiceAndNeverTheOldOneAgain) {
  const TempFolder air, work;
  broadcast::WriteDemo("dvb-t", air.Path(), broadcast::MakeTime(2026, 1, 31, 20));
  setenv("ZVMP_AIR", air.Path().c_str(), 1);
  setenv("ZVMP_AIR_SPEED", "4", 1);

  std::mutex mutex;
  std::vector<unsigned> stations;  // Each run of pictures from one station.
  size_t run_length = 0;
  const auto events = MakeObject<EventLog>();
  events->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_PLAYER_RawFrame) return;
    const auto& frame = *FromParam<const EngineRawFrame>(event.p1 - offsetof(EngineRawFrame, planes));
    const auto mark = broadcast::ReadPictureMark(frame.planes[0], frame.strides[0], frame.width, frame.height);
    const std::lock_guard lock(mutex);
    if (stations.empty() || stations.back() != mark.clip_id) stations.push_back(mark.clip_id), run_length = 0;
    ++run_length;
  });

  ComPtr<ISourceDeviceManager> manager;
  ComPtr<IEnumSourceContext> contexts;
  ComPtr<ISourceContext> context;
  ComPtr<IMediaPlayerControl> player;
  ASSERT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager.PutVoid(), u""), S_OK);
  ASSERT_EQ(manager->Start(0), S_OK);
  ASSERT_EQ(manager->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()), S_OK);
  ASSERT_EQ(contexts->Next(1, context.Put(), nullptr), S_OK);
  ASSERT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player.PutVoid()), S_OK);
  const std::shared_ptr<void> closer(nullptr, [&](void*) { player->Close(); });
  ASSERT_EQ(player->Open(context.Get(), nullptr, nullptr, 0, events.Get()), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_ConnectResult, 0));
  player.As<IPlayerSettings>()->SetSettingString(kSettingWorkFolder, work.Wide().c_str());
  player.As<IPlayerSettings>()->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar);
  ComPtr<IDigitalTVControl> control;
  ASSERT_EQ(player->GetControl(control.Put()), S_OK);
  const auto scan = control.As<IChannelScan>();
  ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, nullptr), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_ScanComplete));

  // Within a multiplex, to the other one, and back.
  const std::vector<unsigned> wanted = {1, 2, 4, 1};
  for (const unsigned station : wanted) {
    ASSERT_EQ(scan->SelectServiceByIndex(static_cast<int32_t>(station - 1)), S_OK);
    ASSERT_TRUE(events->Await(ZVMP_EV_DTV_TuneDone, 0));
    ASSERT_TRUE(Succeeded(player->Play()));
    ASSERT_TRUE(Eventually([&] {
      const std::lock_guard lock(mutex);
      return run_length >= 30 && stations.back() == station;
    })) << station;
  }
  player->Close();
  EXPECT_EQ(stations, wanted);
}

// A host that keeps its channels loads them and plays at once, without a selection of its own.
TEST(ChannelList, PlaysTheServiceThatTheListNamesOrElseTheFirst) {
  const TempFolder air;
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
  const std::shared_ptr<void> closer(nullptr, [&](void*) { player->Close(); });

  // The service selected before the list was saved, and the one that plays after it has been loaded.
  for (const auto& [selected, played] : {std::pair{-1, 0}, std::pair{2, 2}}) {
    SCOPED_TRACE(selected);
    const TempFolder work;
    const std::u16string folder = work.Wide() + u"/";
    ComPtr<IChannelScan> scan;
    const auto open = [&](EventLog& events) {
      ASSERT_EQ(player->Open(context.Get(), nullptr, nullptr, 0, &events), S_OK);
      ASSERT_TRUE(events.Await(ZVMP_EV_DTV_ConnectResult, 0));
      player.As<IPlayerSettings>()->SetSettingString(kSettingWorkFolder, folder.c_str());
      ComPtr<IDigitalTVControl> control;
      ASSERT_EQ(player->GetControl(control.Put()), S_OK);
      scan = control.As<IChannelScan>();
    };
    const auto scanned = MakeObject<EventLog>();
    open(*scanned);
    ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, nullptr), S_OK);
    ASSERT_TRUE(scanned->Await(ZVMP_EV_DTV_ScanComplete));
    if (selected >= 0) {
      ASSERT_EQ(scan->SelectServiceByIndex(selected), S_OK);
      ASSERT_TRUE(scanned->Await(ZVMP_EV_DTV_TuneDone, 0));
    }
    ASSERT_EQ(scan->SaveChannelList(folder.c_str()), S_OK);
    player->Close();

    const auto loaded = MakeObject<EventLog>();
    open(*loaded);
    ASSERT_EQ(scan->LoadChannelList(folder.c_str()), S_OK);
    ASSERT_TRUE(Succeeded(player->Play()));
    EXPECT_TRUE(loaded->Await(ZVMP_EV_PLAYER_FirstVideoFrame));
    int32_t index = -1;
    EXPECT_EQ(scan->GetCurrentService(&index, nullptr), S_OK);
    EXPECT_EQ(index, played);
    player->Close();
  }
}

}  // namespace
}  // namespace zvmp::test
