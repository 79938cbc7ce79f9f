// From the events of a transport stream to a service's programs.
#pragma once

#include "guide/program.h"
#include "si/epg/service_list.h"

namespace zvmp {

struct StoredEvent {
  const si::EpgEventInfo& info;
};

/// A program with one schedule. Without an event it is a placeholder, named by `index`.
ComPtr<CTVProgram> BuildProgram(const StoredEvent* event, uint32_t service_key, int32_t index);

/// Puts each of `added`, which are in order of start, before the first of `listed` that starts later.
std::vector<ComPtr<ITVProgram>> MergeByStart(const std::vector<ComPtr<ITVProgram>>& listed,
                                             const std::vector<ComPtr<ITVProgram>>& added);

}  // namespace zvmp
