// Opens, starts, stops and closes the engine on a source, with all that the engine must be told each time.
#pragma once

#include "player/engine_callbacks.h"
#include "player/equalizer.h"
#include "player/subtitles.h"
#include "player/video_target.h"

namespace zvmp {

/// Every operation is called in a turn.
class EngineBridge {
 public:
  struct Members {
    PlayerCore& core;
    const Settings& settings;
    const VideoTarget& video_target;
    EngineCallbacks& callbacks;
    Equalizer& equalizer;
    Subtitles& subtitles;
  };
  enum Closing { kIfPluginAgrees, kForced };

  explicit EngineBridge(const Members& members) : with_(members), engine_(members.core.engine) {}

  /// S_FALSE when it is open already, E_POINTER without an engine.
  HRESULT OpenEngine(const OpenSource& source);
  /// S_FALSE when it plays already.
  HRESULT EnginePlay(const OpenSource& source);
  HRESULT EngineStop();
  void CloseEngine(Closing closing);
  /// Makes the engine drop what it has read, after the stream has jumped.
  HRESULT Restart(const OpenSource& source);

 private:
  void ApplyLanguage(const OpenSource& source);
  void ApplySegmentMode(const OpenSource& source);

  const Members with_;
  const Engine& engine_;
};

}  // namespace zvmp
