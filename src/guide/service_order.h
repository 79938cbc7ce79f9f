// The orders into which a guide sorts its services.
#pragma once

#include <vector>

#include "zvmp/guide.h"

namespace zvmp {

/// Reads each service's key once, so that a service which changes meanwhile cannot upset the sort. Services with
/// equal keys keep their order, as do all under a mode that is no `GuideSortMode`.
void SortServiceList(std::vector<ComPtr<ITVService>>& services, uint32_t mode, bool ascending);

}  // namespace zvmp
