// Turns the sections of the tables that describe programs, services and networks into records.
#pragma once

#include "si/epg/progress.h"
#include "si/sidecoder/atsc_tables.h"
#include "si/sidecoder/tables.h"

namespace zvmp::si {

class TableStore {
 public:
  TableStore(EpgTables& tables, AcquisitionProgress& progress, const EpgReporter& reporter)
      : tables_(tables), progress_(progress), reporter_(reporter) {}

  StoreResult StorePAT(const IntactSection& section);
  StoreResult StorePMT(const IntactSection& section);
  StoreResult StoreNIT(const IntactSection& section);
  StoreResult StoreSDT(const IntactSection& section);
  StoreResult StoreBIT(const IntactSection& section);
  StoreResult StoreCDT(const IntactSection& section);
  StoreResult StoreMGT(const IntactSection& section);
  StoreResult StoreVCT(const IntactSection& section);

 private:
  struct ProgramList {
    std::vector<uint16_t> numbers;
    std::vector<uint32_t> pmt_pids;
  };

  void SetCurrentStream(uint16_t transport_stream_id);
  void ConfirmCurrentStream(uint16_t transport_stream_id);
  EpgTsRecord& CurrentStream() { return tables_.stream ? *tables_.stream : tables_.stream.emplace(); }

  void AddPatEntry(const SiPatEntry& entry);
  void CompletePat();
  bool RemoveDroppedPrograms();
  void ReportEmergencies(const SiDescriptorList& descriptors) const;

  void ListNetworkStream(EpgNetworkRecord& network, uint16_t transport_stream_id);
  void DescribeCurrentStream(const SiNitSection& nit);
  void ApplyStreamDescriptor(const SiDescriptorNode& descriptor);

  EpgServiceRecord* ListService(uint16_t id, const EpgReporter& limits);
  void LinkProgram(uint16_t program_number, uint16_t service_id, const EpgReporter& limits);
  void AddSdtService(const SiSdtService& entry);
  void AddVirtualChannel(const SiVctChannel& channel);

  EpgTables& tables_;
  AcquisitionProgress& progress_;
  const EpgReporter& reporter_;

  // A NIT of one stream only suggests which is the current one. Until that stream's own tables confirm it, the
  // NIT's sections are kept, by network_id and section_number, to be read again.
  bool stream_confirmed_ = false;
  std::map<std::pair<uint16_t, uint8_t>, Bytes> early_nit_sections_;
  std::set<uint16_t> listed_streams_;

  ProgramList collected_;                          // Of the PAT version that is being received.
  std::set<uint16_t> announced_programs_;          // Of any version, until they are dropped.
  std::optional<std::vector<uint32_t>> pmt_pids_;  // Of the last complete version.
  bool programs_added_ = false;
};

}  // namespace zvmp::si
