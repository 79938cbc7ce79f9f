// The options and queries that are named by a GUID and an index.
#pragma once

#include "player/engine_callbacks.h"
#include "player/equalizer.h"
#include "player/media_tags.h"
#include "player/recording.h"
#include "player/trick_play.h"

namespace zvmp {

class Configuration final : public PlayerPart<IPlayerConfig> {
 public:
  struct Members {
    const Settings& settings;
    EngineCallbacks& callbacks;
    Equalizer& equalizer;
    TrickPlay& trick_play;
    MediaTags& tags;
    Recording& recording;
  };

  Configuration(PlayerCore& core, const Members& members) : PlayerPart(core), with_(members) {}

  HRESULT SetConfig(GUID set, uint32_t index, const void* value) override;
  HRESULT GetConfig(GUID set, uint32_t index, void* value, uint32_t* size) override;

 private:
  /// The caller's buffer.
  class Answer;

  HRESULT SetOutputs(uint32_t index, const void* value);
  HRESULT SetPlaySpeed(uint32_t index, const void* value);
  HRESULT SetRecordingKey(uint32_t index, const void* value);
  HRESULT GetOutputs(uint32_t index, const Answer& answer);
  HRESULT GetPlaySpeed(uint32_t index, const Answer& answer);
  HRESULT GetMediaInfo(uint32_t index, const Answer& answer);
  HRESULT GetTags(uint32_t index, const Answer& answer);

  const Members with_;
  std::atomic<const void*> host_context_ = nullptr;
};

}  // namespace zvmp
