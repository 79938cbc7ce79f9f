// Snapshots, recordings and pauses of a service that plays.
#pragma once

#include "receiver.h"

namespace zvtv {

/// Each prints what it has written.
void TakeSnapshot(Player& player);
void Record(Player& player, const Options& options);

/// Holds the broadcast, plays on behind it, and returns to it.
void PauseAndResume(Player& player, const Options& options);

}  // namespace zvtv
