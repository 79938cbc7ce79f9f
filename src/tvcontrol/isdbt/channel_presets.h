// The file that lists a region's 1-Seg services, so that a receiver needs no scan. See docs/file-formats.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zvmp {

struct ChannelPreset {
  std::u16string locator_text;
  std::u16string name;
  uint32_t country = 0;
  uint32_t remote_key = 0;
};

/// From the module folder; nothing when the file is missing or malformed.
std::optional<std::vector<ChannelPreset>> ReadChannelPresets(int32_t country, uint32_t region);

}  // namespace zvmp
