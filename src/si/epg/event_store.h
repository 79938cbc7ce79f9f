// Turns the sections of the event tables into the events of their services.
#pragma once

#include <functional>

#include "si/epg/records.h"
#include "si/sidecoder/dvb_descriptors.h"

namespace zvmp::si {

class EventStore {
 public:
  EventStore(EpgTables& tables, EpgLocale& locale, const EpgReporter& reporter)
      : tables_(tables), locale_(locale), reporter_(reporter) {}

  /// `kept` tells the EIT tables that the standard keeps.
  StoreResult StoreEIT(const IntactSection& section, const std::function<bool(uint8_t table_id)>& kept);
  /// Whether the bytes repeat a DVB or ISDB event section that was stored, which `StoreEIT` would not take. A
  /// repeat so told costs no CRC; a damaged one is dropped all the same.
  bool IsRepeatedEIT(ByteSpan bytes);
  /// These two take repetitions as well, which keeps the client refreshing its guide.
  StoreResult StoreAtscEIT(const IntactSection& section);
  StoreResult StoreETT(const IntactSection& section);

 private:
  void FollowTitleLanguages(ByteSpan descriptor_loop);

  EpgTables& tables_;
  EpgLocale& locale_;
  const EpgReporter& reporter_;
  std::vector<dvb::ShortEventText> titles_;
};

/// The first short_event_descriptor of each language in a descriptor loop; none when the loop is malformed. It
/// fills `titles` anew, so that one vector serves many loops.
void FindTitles(ByteSpan descriptor_loop, std::vector<dvb::ShortEventText>& titles);

}  // namespace zvmp::si
