// From the streams of a PMT to a service's components.
#pragma once

#include "guide/component.h"
#include "si/epg/service_list.h"

namespace zvmp {

/// The component of a stream: not selected, and without the name that its place among the others gives it.
ComponentValues BuildComponent(const si::EpgStreamInfo& stream, uint32_t service_key, uint32_t pcr_pid);

/// Brings a list in step with the components that the broadcast now has, and answers whether a stream came, went or
/// changed. A component that stays keeps its object, its selection, its caption choice and the number in its name.
/// The first of a selection group is selected when the group is new or has lost its selected component.
bool SyncComponents(CComponents::List::Items& components, std::vector<ComponentValues> wanted);

}  // namespace zvmp
