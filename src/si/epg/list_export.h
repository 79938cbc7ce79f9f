// Copies the services and their events out of the tables.
#pragma once

#include "si/epg/event_export.h"
#include "si/epg/progress.h"

namespace zvmp::si {

class ListExporter {
 public:
  explicit ListExporter(EpgTables& tables) : tables_(tables) {}

  /// Leaves the list's state to the caller.
  EpgServiceList Export(const ExportStyle& style, EpgServiceOrder order);

 private:
  EpgTsInfo DescribeStream() const;
  EpgServiceNode MakeServiceNode(uint16_t program_number, const EpgProgramRecord& program);
  void DescribeService(uint16_t id, const EpgServiceRecord& service, EpgServiceInfo& info) const;
  EpgLogo CopyLogo(const isdb::LogoTransmission& logo) const;

  EpgTables& tables_;
  // What was last exported, by service, to be used again for as long as neither it nor the style changes.
  ExportStyle style_;
  std::map<uint16_t, std::shared_ptr<const EpgEventList>> events_;
};

}  // namespace zvmp::si
