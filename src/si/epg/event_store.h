// Turns the sections of the event tables into the events of their services.
#pragma once

#include "si/epg/records.h"
#include "si/sidecoder/dvb_descriptors.h"

namespace zvmp::si {

class EventStore {
 public:
  EventStore(EpgTables& tables, EpgLocale& locale, const EpgReporter& reporter)
      : tables_(tables), locale_(locale), reporter_(reporter) {}

  StoreResult StoreEIT(const IntactSection& section);
  /// These two take repetitions as well, which keeps the client refreshing its guide.
  StoreResult StoreAtscEIT(const IntactSection& section);
  StoreResult StoreETT(const IntactSection& section);

 private:
  void FollowTitleLanguages(const SiDescriptorList& descriptors);

  EpgTables& tables_;
  EpgLocale& locale_;
  const EpgReporter& reporter_;
};

/// The first short_event_descriptor of each language.
std::vector<const dvb::ShortEvent*> FindTitles(const SiDescriptorList& descriptors);

}  // namespace zvmp::si
