// Turns what an SI table session reports into the control's events.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/event_sink_list.h"
#include "guide/program_guide.h"
#include "guide/ts_service.h"
#include "tvcontrol/ts/multiplex.h"
#include "tvcontrol/ts/pid_filters.h"

namespace zvmp {

/// The service with these ids. When its multiplex is received on two frequencies there are two, and the one that
/// was read from this session comes first.
ComPtr<CTSTVService> FindTsService(const std::vector<ComPtr<CTSTVService>>& services, const si::EpgServiceIds& ids,
                                   uint32_t session_id);

/// A session reports under its lock, where no sink may be called. So the events wait here until `Flush`.
class TableReports {
 public:
  using CurrentService = std::function<ComPtr<ITVService>()>;

  TableReports(const CEventSinkList& sinks, CProgramGuide& guide, uint32_t source_type,
               CurrentService current_service)
      : sinks_(sinks), guide_(guide), source_type_(source_type), current_service_(std::move(current_service)) {}

  /// For the multiplex that the tuner is on.
  void OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data);
  /// Has the PIDs opened, on the notifier thread.
  void RequestPids(si::PidSpan pids, PidKind kind);
  void Flush();

  /// From a changed PAT until its tables are complete, or until they have been waited for long enough.
  bool IsProgramSetChanging() const;
  /// Nothing unless a change was under way; otherwise whether it took the current service away.
  std::optional<bool> EndProgramSetChange();

 private:
  void Defer(std::function<void()> report);
  void DeferEnvelope(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0);
  void ReportRemovedService(const si::EpgServiceIds& ids, uint32_t session_id);

  const CEventSinkList& sinks_;
  CProgramGuide& guide_;
  const uint32_t source_type_;
  const CurrentService current_service_;

  std::mutex mutex_;
  std::vector<std::function<void()>> deferred_;
  Shared<std::optional<platform::Deadline>> program_set_change_;
  std::atomic<bool> current_service_removed_ = false;
};

}  // namespace zvmp
