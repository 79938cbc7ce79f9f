// The list of services that a TV source control has found.
#pragma once

#include "guide/guide_monitor.h"
#include "guide/object_list.h"

namespace zvmp {

class CProgramGuide final : public ComObject<IProgramGuide> {
 public:
  using Services = ObjectList<ITVService>::Items;

  /// Starts the monitor. `*result` is E_FAIL when its thread cannot be made.
  explicit CProgramGuide(HRESULT* result = nullptr);

  /// The services as they are now.
  Services Snapshot() const { return services_.Snapshot(); }
  /// Those of them that are a `T`: `ServicesOf<CTSTVService>()`.
  template <typename T>
  std::vector<ComPtr<T>> ServicesOf() const {
    std::vector<ComPtr<T>> found;
    for (const auto& service : Snapshot()) {
      if (auto typed = service.As<T>()) found.push_back(std::move(typed));
    }
    return found;
  }
  ComPtr<ITVService> ServiceAt(int32_t index) const { return services_.At(index); }

  /// Says that the broadcast's tables have changed; it takes no lock. At most about once a second the monitor then
  /// sends the envelope `ZVMP_EV_DTV_TimeBaseChanged`, on which the control refreshes its services.
  void NoteChange() { monitor_.NoteChange(); }
  /// Afterwards the monitor raises nothing and calls no check. It waits for a tick that is under way, unless called
  /// from one, so the caller holds no lock that a sink or the check takes.
  void StopMonitor() { thread_.Stop(); }
  /// For after a stop; true also when the monitor already runs.
  bool StartMonitor();

  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Unadvise(cookie, sink); }
  HRESULT EnumServices(IEnumTVServices** out) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  uint32_t GetChangeStamp() override { return 1; }
  int32_t GetCount() override { return services_.Count(); }
  ITVService* GetService(int32_t index) override { return ServiceAt(index).Detach(); }
  int32_t FindServiceIndex(ITVService* service) override { return services_.IndexOf(service); }
  int32_t AddTVService(ITVService* service) override;
  int32_t AddService(IUnknown* object) override { return AddTVService(Query<ITVService>(object).Get()); }
  int32_t RemoveService(ITVService* service) override;
  HRESULT RemoveAllServices() override;
  ITVService* FindService(uint32_t id1, uint32_t id2, uint32_t number, uint32_t* mask) override;
  uint32_t SortServices(uint32_t mode, uint32_t ascending) override;
  HRESULT MergeServices(IEnumTVServices* incoming) override;
  HRESULT SetCurrentService(ITVService* service) override;
  HRESULT SetCurrentTime(SYSTEMTIME time) override;
  HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) override;
  HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) override;
  HRESULT CreateServiceBundle(IEnumTVServices** out) override;

 private:
  struct BroadcastTime {
    SYSTEMTIME time;
    uint32_t tick_count = 0;
  };

  ~CProgramGuide() override;
  void MonitorThreadProc(platform::StopToken& stop);
  void Unlink(ITVService& removed);

  CEventSinkList sinks_;
  ObjectList<ITVService> services_;
  Shared<BroadcastTime> broadcast_time_;
  GuideMonitor monitor_;
  platform::Thread thread_;
};

}  // namespace zvmp
