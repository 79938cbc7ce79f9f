// The player's own sink. It hears the control, the guide, the device and the notifier, acts on what is meant for
// the player, and fires the rest to the host and the control.
#pragma once

#include "player/recording.h"
#include "player/transport.h"

namespace zvmp {

class EventRouter final : public PlayerPart<IEventSink> {
 public:
  struct Members {
    Settings& settings;
    const VideoTarget& video_target;
    const EngineCallbacks& callbacks;
    Subtitles& subtitles;
    Position& position;
    TimeShift& time_shift;
    Recording& recording;
    Transport& transport;
  };

  EventRouter(PlayerCore& core, const Members& members) : PlayerPart(core), with_(members) {}

  HRESULT OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) override;

  /// What this sink is advised with, everywhere.
  uintptr_t Cookie() const { return ToParam(&core_.player); }

 private:
  HRESULT Notify(uint32_t code, uintptr_t p1, uintptr_t p2);
  /// Requests and questions go no further. Nothing for another code.
  std::optional<HRESULT> Serve(uint32_t code, uintptr_t p1, uintptr_t p2);
  /// Notices are fired on afterwards. Both answer false for another code.
  bool ActOnNotice(uint32_t code, uintptr_t p1, uintptr_t p2);
  bool ActOnSourceNotice(OpenSource& source, uint32_t code, uintptr_t p1, uintptr_t p2);

  /// What arrived is played before the loss is reported and the player stops.
  HRESULT OnStreamLost(uintptr_t p1, uintptr_t p2);
  void PostEnvelope(uint32_t code, const EnvelopeParams& params);
  void PostTimeRange(const uint32_t* mode, const void* byte_range);
  void FireStreams();
  void FirePowerStatus(uint32_t status);
  void BlockOutputs(bool blocked);
  HRESULT CheckCaInfo();
  void OnCaStatus(const OpenSource& source, ICAStatus* status);
  static int32_t PushDataCallback(void* context, uint32_t mode, const uint8_t* data, int32_t size, uint32_t* taken);

  const Members with_;
  std::atomic<uint32_t> power_status_ = 0;
};

}  // namespace zvmp
