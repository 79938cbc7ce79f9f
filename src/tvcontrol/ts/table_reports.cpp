/*
 * Translates table session events into guide changes and queued reports, which Flush runs in order
 * on its caller's thread. A changing program set also starts a deadline. Removed services are
 * looked up only when their report runs, so the flag that EndProgramSetChange hands over is not
 * set before Flush.
 */
#include "tvcontrol/ts/table_reports.h"

#include "platform/calendar.h"
#include "tvcontrol/ts/broadcast_rules.h"

namespace zvmp {
namespace {

// A program that the PAT lists may never get a PMT, and the signal may go.
constexpr Milliseconds kLongestProgramSetChange = 6000ms;

}  // namespace

// One pass is enough: a match from the session returns at once, and the first other match is kept
// as the fallback. The result is null only when no service has all three ids.
ComPtr<CTSTVService> FindTsService(const std::vector<ComPtr<CTSTVService>>& services, const si::EpgServiceIds& ids,
                                   uint32_t session_id) {
  ComPtr<CTSTVService> first;
  for (const auto& service : services) {
    if (service->Id1() != ids.transport_stream_id || service->Id2() != ids.original_network_id) continue;
    if (service->Number() != ids.service) continue;
    if (ValueOf(static_cast<CTVService&>(*service), &CTVService::GetLocatorContext) == session_id) return service;
    if (!first) first = service;
  }
  return first;
}

void TableReports::OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data) {
  using enum si::SiClientCode;
  switch (code) {
    case kServicesKnown:
    case kEventsIncomplete:
    case kEventsComplete:
    case kProgramSetChanged:
    case kPmtChanged:
    case kLogoReceived: return guide_.NoteChange();
    case kProgramSetChanging:
      // Each new change replaces the deadline, so the six seconds start again.
      program_set_change_.Set(platform::Deadline(kLongestProgramSetChange));
      return DeferEnvelope(ZVMP_EV_DTV_ProgramSetChanging);
    case kPmtPids:
    case kPmtPidsAdded: return RequestPids(std::get<si::PidSpan>(data), PidKind::kPmt);
    case kNitPid: return RequestPids(std::get<si::PidSpan>(data), PidKind::kNetwork);
    case kLocalTimeOffsetChanged: return DeferEnvelope(ZVMP_EV_DTV_TimeBaseChanged, 1);
    case kBroadcastTime:
      // A time that cannot be converted becomes 0 and is not reported.
      if (const FILETIME time = platform::SystemTimeToFileTime(std::get<SYSTEMTIME>(data)).value_or(0)) {
        DeferEnvelope(ZVMP_EV_DTV_BroadcastTime, UpperWordOf(time), LowerWordOf(time));
      }
      return;
    case kEmergencyInfo:
      // The emergency and the region are copied now, under the session's lock. The report does not
      // hold the multiplex, which may be gone when Flush runs.
      return Defer([this, emergency = multiplex.Session().EmergencyInfo(), country = multiplex.Session().Region()] {
        sinks_.Fire(ZVMP_EV_EAS_AlertReceived, ToParam(MakeEasEvent(emergency, country, source_type_).Get()));
      });
    case kServiceRemoved:
      return Defer(
          [this, ids = std::get<si::EpgServiceIds>(data), id = multiplex.Id()] { ReportRemovedService(ids, id); });
    default: return;
  }
}

void TableReports::RequestPids(si::PidSpan pids, PidKind kind) {
  for (const uint32_t pid : pids) DeferEnvelope(ZVMP_EV_DTV_IdList, pid, static_cast<uintptr_t>(kind));
}

void TableReports::Flush() {
  std::unique_lock lock(mutex_);
  // The queue is taken out under the lock but run without it, so a sink may cause new reports.
  // Those wait for the next Flush.
  const auto reports = std::exchange(deferred_, {});
  lock.unlock();
  for (const auto& report : reports) report();
}

bool TableReports::IsProgramSetChanging() const {
  const auto change = program_set_change_.Get();
  return change && !change->Passed();
}

std::optional<bool> TableReports::EndProgramSetChange() {
  // Exchange ends the change and tells whether there was one. A deadline that has passed still
  // counts, so a change that timed out is also ended here. Reading the flag resets it for the next
  // change.
  if (!program_set_change_.Exchange(std::nullopt)) return std::nullopt;
  return current_service_removed_.exchange(false);
}

void TableReports::Defer(std::function<void()> report) {
  const std::lock_guard lock(mutex_);
  deferred_.push_back(std::move(report));
}

void TableReports::DeferEnvelope(uint32_t code, uintptr_t p1, uintptr_t p2) {
  // Code and parameters are captured by value, since the caller has returned by the time this
  // runs.
  Defer([=, this] { sinks_.FireEnvelope(code, {p1, p2}); });
}

void TableReports::ReportRemovedService(const si::EpgServiceIds& ids, uint32_t session_id) {
  const auto found = FindTsService(guide_.ServicesOf<CTSTVService>(), ids, session_id);
  if (!found) return;
  ITVService* service = found->AsService();
  if (current_service_() == service) {
    // Set before the event fires, so a sink that ends the change from within it gets the right
    // answer. The general removal event follows for the current service too.
    current_service_removed_ = true;
    sinks_.FireEnvelope(ZVMP_EV_DTV_CurrentServiceRemoved);
  }
  sinks_.FireEnvelope(ZVMP_EV_DTV_ServiceRemoved, {.p1 = ToParam(service), .keep_alive = service});
}

}  // namespace zvmp
