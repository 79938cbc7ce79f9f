// What a context knows of its source, and hands to the devices that it makes.
#pragma once

#include <cstdint>
#include <string>

namespace zvmp::source {

struct SourceDescription {
  std::u16string name;  ///< For a tuner device, its path.
  std::u16string friendly_name;
  std::u16string standard;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t capabilities = 0;
};

}  // namespace zvmp::source
