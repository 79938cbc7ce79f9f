// Tells the engine which of the current service's components are selected.
#pragma once

#include "player/settings.h"

namespace zvmp {

void ApplyAudioSelection(PlayerCore& core);

/// Fires `ZVMP_EV_DTV_ComponentsChanged` when that changes what is shown.
void ApplySubtitleSelection(PlayerCore& core, const Settings& settings);

}  // namespace zvmp
