// What a component of a service carries.
#pragma once

#include <cstdint>

namespace zvmp {

enum class ComponentCategory : int32_t {
  kUnknown = -1,
  kOther = 0,
  kVideo = 1,
  kAudio = 2,
  kText = 3,
  kSubtitle = 4,
  kCaption = 5,
  kSuperimpose = 6,
  kDsmcc = 7,
  kData = 8,
};

}  // namespace zvmp
