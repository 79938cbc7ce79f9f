// Recording as the host sees it: settings and the service become a plan, and the recorder's reports become events.
#pragma once

#include "player/engine_bridge.h"
#include "player/record/media_recorder.h"

namespace zvmp {

class Recording final : public PlayerPart<IRecording> {
 public:
  Recording(PlayerCore& core, const Settings& settings, EngineBridge& bridge, CMediaRecorder& recorder)
      : PlayerPart(core), settings_(settings), bridge_(bridge), recorder_(recorder) {}

  HRESULT StartRecording() override;
  HRESULT StopRecording() override { return Stop(PlayerCore::IfBusy::kRefuse); }
  HRESULT GetRecordingFormat(uint32_t* format, char16_t* extension) override;
  HRESULT SetRecordingFormat(uint32_t format, const char16_t* extension) override;

  /// `ZVMP_EV_CMD_StopRecording`. A recording that asks for its own end gives its number, and so cannot end a later
  /// one; anyone else gives 0.
  HRESULT OnStopRequest(uintptr_t number);
  /// The service's streams may have changed.
  void RefreshPids();
  void SetStreamExtension(std::u16string extension) { stream_extension_.Set(std::move(extension)); }
  /// Without one, each recording draws its own.
  void SetKey(const std::optional<RecordingKey>& key) { key_.Set(key); }

 private:
  struct Format {
    uint32_t kind = kRecordTransportStream;
    std::u16string extension;
  };

  HRESULT Start(const OpenSource& source);
  HRESULT RestartEngineUnseen(const OpenSource& source);
  HRESULT Stop(PlayerCore::IfBusy if_busy);
  HRESULT StopRecorder();
  RecordingPlan MakePlan(const OpenSource& source, ITVService& service);
  std::u16string Extension() const;
  void RecorderEventCallback(uintptr_t number, RecorderCode code, const char16_t* name, uint64_t dropped);

  const Settings& settings_;
  EngineBridge& bridge_;
  CMediaRecorder& recorder_;
  Shared<Format> format_;
  Shared<std::u16string> stream_extension_{u"mrs"};
  Shared<std::optional<RecordingKey>> key_;
  uintptr_t number_ = 0;  // Of the latest start; used in turns only.
};

}  // namespace zvmp
