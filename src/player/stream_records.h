// What the engine knows of its streams, in the records of the host and the controls.
#pragma once

#include <optional>
#include <vector>

#include "player/engine.h"

namespace zvmp {

struct StreamRecords {
  std::vector<AudioStreamRecord> audio;
  std::vector<VideoStreamRecord> video;
  std::vector<SubtitleStreamRecord> subtitles;
};

/// E_POINTER without an engine, E_FAIL when it does not answer.
HRESULT ReadStreamInfo(const Engine& engine, StreamRecords* records);

/// No entries when the engine does not answer.
CaptionInfoRecord ReadCaptionList(const Engine& engine);

}  // namespace zvmp
