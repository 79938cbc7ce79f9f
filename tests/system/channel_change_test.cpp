// A host of its own on libZVMPSDK.so, which looks at the pictures that the real engine decodes.

#include <gmock/gmock.h>

#include "broadcast/test_picture.h"
#include "system/demo_host.h"
#include "zvmp/modules/engine.h"

namespace zvmp::test {
namespace {

TEST(ChannelChange, ShowsTheNewServiceAndNeverTheOldOneAgain) {
  const TempFolder work;
  DvbDemoHost host;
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

  const auto scan = host.Open(*events, work);
  ASSERT_TRUE(scan);
  host.player.As<IPlayerSettings>()->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar);
  ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, nullptr), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_ScanComplete));

  // Within a multiplex, to the other one, and back.
  const std::vector<unsigned> wanted = {1, 2, 4, 1};
  for (const unsigned station : wanted) {
    ASSERT_EQ(scan->SelectServiceByIndex(static_cast<int32_t>(station - 1)), S_OK);
    ASSERT_TRUE(events->Await(ZVMP_EV_DTV_TuneDone, 0));
    ASSERT_TRUE(Succeeded(host.player->Play()));
    ASSERT_TRUE(Eventually([&] {
      const std::lock_guard lock(mutex);
      return run_length >= 30 && stations.back() == station;
    })) << station;
  }
  host.player->Close();
  EXPECT_EQ(stations, wanted);
}

// A host that keeps its channels loads them and plays at once, without a selection of its own.
TEST(ChannelList, PlaysTheServiceThatTheListNamesOrElseTheFirst) {
  DvbDemoHost host;
  // The service selected before the list was saved, and the one that plays after it has been loaded.
  for (const auto& [selected, played] : {std::pair{-1, 0}, std::pair{2, 2}}) {
    SCOPED_TRACE(selected);
    const TempFolder work;
    const std::u16string folder = work.Wide() + u"/";
    const auto scanned = MakeObject<EventLog>();
    auto scan = host.Open(*scanned, work);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->ScanRange(474000, 490000, 8000, 0, nullptr), S_OK);
    ASSERT_TRUE(scanned->Await(ZVMP_EV_DTV_ScanComplete));
    if (selected >= 0) {
      ASSERT_EQ(scan->SelectServiceByIndex(selected), S_OK);
      ASSERT_TRUE(scanned->Await(ZVMP_EV_DTV_TuneDone, 0));
    }
    ASSERT_EQ(scan->SaveChannelList(folder.c_str()), S_OK);
    host.player->Close();

    const auto loaded = MakeObject<EventLog>();
    scan = host.Open(*loaded, work);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->LoadChannelList(folder.c_str()), S_OK);
    ASSERT_TRUE(Succeeded(host.player->Play()));
    EXPECT_TRUE(loaded->Await(ZVMP_EV_PLAYER_FirstVideoFrame));
    int32_t index = -1;
    EXPECT_EQ(scan->GetCurrentService(&index, nullptr), S_OK);
    EXPECT_EQ(index, played);
    host.player->Close();
  }
}

}  // namespace
}  // namespace zvmp::test
