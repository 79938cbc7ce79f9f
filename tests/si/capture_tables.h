// What a capture lacks for a guide: plain tables in the place of those that were not recorded.
#pragma once

#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "support/captures.h"

namespace zvmp::test {

constexpr uint16_t kFirstMadeUpPid = 0x1200;

inline uint16_t PmtPidOf(const Capture& capture, const CapturedService& service) {
  // The address difference is the service's index, so the service at index 2 gets 0x1202 if it has
  // no PMT PID. `service` must therefore be an element of `capture.services` and not a copy of
  // one.
  return static_cast<uint16_t>(service.pmt_pid.value_or(kFirstMadeUpPid + (&service - capture.services.data())));
}

inline Bytes MissingTables(const Capture& capture) {
  namespace air = broadcast;
  const auto recorded = [&capture](const char* table) { return capture.distinct_sections.contains(table); };
  const bool has_pat = recorded("PAT");
  air::Multiplex stream;
  air::Pat pat{static_cast<uint16_t>(capture.transport_stream_id.value())};
  for (const auto& service : capture.services)
    pat.programs.push_back({static_cast<uint16_t>(service.service_id), PmtPidOf(capture, service)});
  if (!has_pat) stream.AddSection(air::kPatPid, Section(pat));
  air::Sdt sdt{pat.transport_stream_id};
  for (const air::Pat::Program& program : pat.programs) sdt.services.push_back({program.program_number});
  // A TVCT also lists the channels, so an SDT is made only when both are lacking.
  if (!recorded("SDT actual") && !recorded("TVCT")) stream.AddSection(air::kSdtPid, Section(sdt));
  for (const auto& service : capture.services) {
    // A service whose PCR PID is known gets no PMT. Neither does one to which a recorded PAT gave
    // no PMT PID, because that PAT would not lead a receiver to the made-up one.
    if (service.pcr_pid || (has_pat && !service.pmt_pid)) continue;
    stream.AddSection(PmtPidOf(capture, service),
                      Section(air::Pmt{.program_number = static_cast<uint16_t>(service.service_id),
                                       .streams = {{air::kAvcStream, 0x1300}}}));
  }
  return stream.Take();
}

}  // namespace zvmp::test
