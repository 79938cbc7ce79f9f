// The demo broadcasts (target zvmp_broadcast_media): one for each standard, as a folder that the file tuner plays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "broadcast/values.h"

namespace zvmp::broadcast {

/// `standard` is a name that zvtv knows. The guide lies around `now` (UTC), at which the broadcast's clock stands.
/// Answers the names of the files, such as "474000.ts", in order. Throws std::runtime_error for a standard without
/// a demo, and when the folder cannot be written.
std::vector<std::string> WriteDemo(std::string_view standard, const std::filesystem::path& folder, Time now);

}  // namespace zvmp::broadcast
