// A host of its own on libZVMPSDK.so: a player on the live DVB-T context, which knows the demo's stations by their
// pictures.
#pragma once

#include <atomic>

#include "broadcast/test_picture.h"
#include "support/event_log.h"
#include "support/files.h"
#include "zvmp/modules/engine.h"
#include "zvmp/player.h"
#include "zvmp/player_settings.h"
#include "zvmp/source.h"

namespace zvmp::test {

/// Connected when made; closed, and the manager stopped, when it goes.
class Host {
 public:
  explicit Host(const TempFolder& work) {
    EXPECT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), u""), S_OK);
    EXPECT_EQ(manager_->Start(0), S_OK);
    ComPtr<IEnumSourceContext> contexts;
    EXPECT_EQ(manager_->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()), S_OK);
    EXPECT_EQ(contexts->Next(1, context_.Put(), nullptr), S_OK);
    EXPECT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player_.PutVoid()), S_OK);
    events_->SetHandler([&](const LoggedEvent& event) {
      if (event.code != ZVMP_EV_PLAYER_RawFrame) return;
      const auto& frame = *FromParam<const EngineRawFrame>(event.p1 - offsetof(EngineRawFrame, planes));
      station_ = broadcast::ReadPictureMark(frame.planes[0], frame.strides[0], frame.width, frame.height).clip_id;
      ++pictures_;
    });
    events_->KeepNone(ZVMP_EV_PLAYER_RawFrame);
    EXPECT_EQ(player_->Open(context_.Get(), nullptr, nullptr, 0, events_.Get()), S_OK);
    EXPECT_TRUE(events_->Await(ZVMP_EV_DTV_ConnectResult, 0));
    const auto settings = player_.As<IPlayerSettings>();
    settings->SetSettingString(kSettingWorkFolder, work.Wide().c_str());
    settings->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar);
    EXPECT_EQ(player_->GetControl(control_.Put()), S_OK);
    scan_ = control_.As<IChannelScan>();
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() {
    player_->Close();
    manager_->Stop();
  }

  IChannelScan& Scan() { return *scan_; }

  [[nodiscard]] bool ScanDemo() {
    return scan_->ScanRange(474000, 490000, 8000, 0, nullptr) == S_OK && events_->Await(ZVMP_EV_DTV_ScanComplete);
  }

  /// Plays the television service that was selected, up to a picture of its station.
  [[nodiscard]] bool PlayWhenTuned(unsigned station) {
    const bool played = events_->Await(ZVMP_EV_DTV_TuneDone, 0) && Succeeded(player_->Play()) &&
                        Eventually([&] { return station_ == station; });
    events_->Clear();
    return played;
  }

  /// Waits for so many more pictures of the service that plays.
  [[nodiscard]] bool PlayOn(unsigned pictures) {
    const unsigned until = pictures_ + pictures;
    return Eventually([&] { return pictures_ >= until; });
  }

 private:
  ComPtr<EventLog> events_ = MakeObject<EventLog>();
  std::atomic<unsigned> station_ = 0;
  std::atomic<unsigned> pictures_ = 0;
  ComPtr<ISourceDeviceManager> manager_;
  ComPtr<ISourceContext> context_;
  ComPtr<IMediaPlayerControl> player_;
  ComPtr<IDigitalTVControl> control_;
  ComPtr<IChannelScan> scan_;
};

}  // namespace zvmp::test
