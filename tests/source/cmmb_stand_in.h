// What a test shares with the stand-in for the CMMB modules.
#pragma once

#include <vector>

#include "zvmp/modules/cmmb.h"

namespace zvmp::test {

struct CmmbState {
  std::vector<uint32_t> ids;
  Callback<CmmbTunerChangeFunction> on_change;
  uint32_t asked_for = 0;
  uint32_t tuned_to = 0;
};

ZVMP_EXPORT void SetCmmbState(CmmbState* shared);

}  // namespace zvmp::test
