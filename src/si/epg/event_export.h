#pragma once

#include "si/epg/epg_text.h"
#include "si/epg/service_events.h"
#include "si/epg/service_list.h"

namespace zvmp::si {

/// All besides the stored events that goes into their exported form.
struct ExportStyle {
  EpgTextDecoder texts;
  TimeShift shift;

  friend bool operator==(const ExportStyle&, const ExportStyle&) = default;
};

/// In order of start, the later arrival first. An event that is present or following is not listed again.
EpgEventList ExportEvents(const ServiceEvents& events, const ExportStyle& style);

}  // namespace zvmp::si
