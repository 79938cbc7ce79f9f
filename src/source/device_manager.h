// The source device manager.
#pragma once

#include <atomic>

#include "framework/lock.h"
#include "source/source_context.h"
#include "source/tuner/tuner_manager.h"

namespace zvmp::source {

/// The manager's contexts at one moment.
struct ContextList {
  std::vector<ComPtr<CSourceContext>> contexts;
  uint32_t edition = 0;  ///< Rises with every change, those of a start and a stop too.
};

class CSourceDeviceManager final : public ComObject<ISourceDeviceManager> {
 public:
  CSourceDeviceManager() : ComExtension(u"Zelvan SourceDeviceManager Class") {}
  ~CSourceDeviceManager() override { Stop(); }

  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Unadvise(cookie, sink); }
  HRESULT EnumSourceContexts(uint32_t type_mask, IEnumSourceContext** out) override;
  HRESULT FindSourceContext(const char16_t* locator_text, ISourceContext** out) override;
  HRESULT Start(uint32_t flags) override;
  HRESULT Stop() override;
  int32_t GetCount() override;
  ISourceContext* GetAt(uint32_t index) override;
  uint32_t GetChangeCount() override;

  std::shared_ptr<const ContextList> Contexts() const { return list_.Get(); }

 private:
  static void OnTunerChange(void* manager, DeviceChange change, const TunerDeviceInfo* device);
  static HRESULT OnCmmbTunerChange(const uint32_t* tuner_id, const CmmbTunerChange* change, void* manager);

  void RunPass();
  void EnumerateDevices();
  void AddDeviceContexts(const TunerDeviceInfo& device);
  void AddCmmbContexts();
  /// Appends those that are not listed yet.
  void Add(const std::vector<SourceDescription>& sources, const CmmbModules& cmmb = {});
  void ReportArrival();
  template <typename Predicate>
  void RemoveAndReport(Predicate matches);
  /// Replaces the list by a copy that `change` has been applied to.
  template <typename Change>
  void ChangeList(Change change);

  CEventSinkList sinks_;
  std::atomic<bool> started_ = false;
  std::atomic<uint32_t> change_count_ = 1;
  // Keeps a stop from overtaking the pass of a start. No sink is called under it.
  std::mutex pass_mutex_;
  CriticalSection change_lock_;
  Shared<std::shared_ptr<const ContextList>> list_{std::make_shared<ContextList>()};
  Shared<CmmbModules> cmmb_;
  platform::Thread enumeration_;
};

}  // namespace zvmp::source
