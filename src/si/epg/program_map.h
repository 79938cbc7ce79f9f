#pragma once

#include "si/epg/records.h"
#include "si/sidecoder/dvb_descriptors.h"
#include "si/sidecoder/tables.h"

namespace zvmp::si {

/// Adds a PMT section's streams, and what its descriptors say of them and of the program.
void ApplyPmtSection(const SiPmtSection& pmt, EpgProgramMap& map, const EpgReporter& reporter);

std::vector<EpgRatingItem> MakeRatingItems(const std::vector<dvb::ParentalRating>& entries);

/// stream_content * 256 + component_type.
inline uint32_t ComponentWord(const dvb::Component& component) {
  return uint32_t{component.stream_content} << 8 | component.component_type;
}

}  // namespace zvmp::si
