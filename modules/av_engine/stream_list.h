// Describes streams to the player.
#pragma once

#include <optional>

#include "libav.h"
#include "media_time.h"
#include "zvmp/modules/engine.h"

namespace zvmp::av {

/// Nothing for a stream that is neither audio, video nor subtitles.
std::optional<EngineStreamKind> KindOf(const AVStream& stream);

/// From what probing found. The stream has a kind.
EngineStream Describe(const AVStream& stream, MediaTime duration);

/// Adds what only decoding tells.
void Complete(EngineStream& entry, const AVCodecContext& decoder);

}  // namespace zvmp::av
