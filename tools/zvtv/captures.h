// Snapshots, recordings and pauses of a service that plays.
#pragma once

#include "receiver.h"

namespace zvtv {

/// Each prints what it has written.
/// `folder` is where the snapshot goes.
void TakeSnapshot(Player& player, const std::filesystem::path& folder);
void Record(Player& player, const Options& options);

/// Holds the broadcast, plays on behind it, and returns to it.
void PauseAndResume(Player& player, const Options& options);

}  // namespace zvtv
