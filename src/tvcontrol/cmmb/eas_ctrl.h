// Keeps a source's emergency alerts, and tells its client when each is due.
#pragma once

#include <optional>
#include <set>

#include "framework/lock.h"
#include "platform/thread.h"
#include "zvmp/alert.h"
#include "zvmp/com_object.h"

namespace zvmp {

struct IEASCtrl : IUnknown {
  static constexpr GUID kIid = MakeGuid("7B2F1699-E31B-4688-8D7F-B3EDA46F4287");

  /// Called on the monitor's thread, with no lock held.
  using Function = HRESULT(IEasAlert* alert, void* context);

  virtual HRESULT SetCallback(Function* function, void* context) = 0;
  /// S_FALSE for an id that is not queued; E_INVALIDARG for 0.
  virtual HRESULT FindEvent(uint32_t id, IEasAlert** out) = 0;
  /// Does nothing when the id is queued already.
  virtual HRESULT PostEvent(IEasAlert* alert) = 0;
  virtual HRESULT SetBroadcastTime(const SYSTEMTIME* time) = 0;
};

/// The ids of the alerts that the user has dealt with outlast it, in "./EasEvent.dat".
class CEASCtrl final : public ComObject<IEASCtrl> {
 public:
  CEASCtrl();

  /// Does nothing while the monitor runs, as it does from the start.
  void StartMonitor();
  platform::Thread& Monitor() { return monitor_; }
  /// The broadcast's clock, carried forward; the local time until there is one.
  SYSTEMTIME GetBroadcastNow() const;

  HRESULT SetCallback(Function* function, void* context) override;
  HRESULT FindEvent(uint32_t id, IEasAlert** out) override;
  HRESULT PostEvent(IEasAlert* alert) override;
  HRESULT SetBroadcastTime(const SYSTEMTIME* time) override;

 private:
  struct Reading {
    std::optional<FILETIME> time;
    Milliseconds taken_at{};
  };

  ~CEASCtrl() override;
  void MonitorEvents(platform::StopToken& stop);
  std::vector<ComPtr<IEasAlert>> Queued();
  void LoadHandledIds();
  HRESULT SaveHandledIds();

  CriticalSection queue_lock_;
  std::vector<ComPtr<IEasAlert>> queue_;
  std::set<uint32_t> handled_ids_;
  platform::Event received_;
  Shared<std::pair<Function*, void*>> client_;
  Shared<Reading> broadcast_time_;
  platform::Thread monitor_;
};

}  // namespace zvmp
