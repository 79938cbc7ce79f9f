// Source contexts.
#pragma once

#include "framework/event_sink_list.h"
#include "source/cmmb_modules.h"
#include "source/command_worker.h"
#include "zvmp/com_object.h"
#include "zvmp/source_device.h"

namespace zvmp::source {

/// A CMMB context has the modules, and works with their tuner object where another has a source device.
class CSourceContext final : public ComObject<ISourceContext, ISourceContextControl> {
 public:
  explicit CSourceContext(SourceDescription source, CmmbModules cmmb = {});

  const SourceDescription& Description() const { return source_; }
  bool IsCmmb() const { return SourceKindOf(source_.type) == SOURCE_TYPE_CMMB; }

  // ISourceContext
  HRESULT GetName(char16_t* buffer, uint32_t* length) override;
  HRESULT GetFriendlyName(char16_t* buffer, uint32_t* length) override;
  HRESULT GetType(uint32_t* type) override;
  HRESULT GetStandard(char16_t* buffer, uint32_t* length) override;
  HRESULT GetInfo(SourceContextInfo* info) override;
  HRESULT Post5(uintptr_t cookie, IUnknown* device) override {
    return Post(SourceCommand::kPollQueueA, cookie, device);
  }
  HRESULT Post6(uintptr_t cookie, IUnknown* device) override {
    return Post(SourceCommand::kPollQueueB, cookie, device);
  }
  HRESULT Post7(uintptr_t cookie, IUnknown* device) override {
    return Post(SourceCommand::kStartData, cookie, device);
  }
  HRESULT Post8(uintptr_t cookie, IUnknown* device) override {
    return Post(SourceCommand::kStopData, cookie, device);
  }
  HRESULT OnCreateDevice(uintptr_t cookie) override;
  HRESULT OnTune(uintptr_t cookie, IUnknown* device) override;
  HRESULT OnReset(uintptr_t cookie, IUnknown* device) override;
  HRESULT OnCommand5(uintptr_t, IUnknown* device) override { return PollQueue(device, DEVPROP_RecordQueueA); }
  HRESULT OnCommand6(uintptr_t, IUnknown* device) override { return PollQueue(device, DEVPROP_RecordQueueB); }
  HRESULT OnCommand7(uintptr_t, IUnknown* device) override {
    return CallDevice(device, &ISourceDevice::SetDataCallback);
  }
  HRESULT OnCommand8(uintptr_t, IUnknown* device) override {
    return CallDevice(device, &ISourceDevice::ClearDataCallback);
  }
  HRESULT PostCommand(SourceCommand command, IUnknown* object, uintptr_t cookie, bool at_front) override;
  HRESULT CancelCommand(SourceCommand command, IUnknown* object) override {
    return worker_.Cancel(command, object) ? S_OK : S_FALSE;
  }
  HRESULT FlushCommands() override;
  HRESULT Fire(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t cookie) override {
    return sinks_.FireTo(cookie, code, p1, p2);
  }

  // ISourceContextControl
  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return sinks_.Unadvise(cookie, sink); }
  HRESULT Start(uintptr_t cookie) override;
  HRESULT Stop(uintptr_t cookie) override;
  HRESULT Tune(uintptr_t cookie, IUnknown* device) override { return Post(SourceCommand::kTune, cookie, device); }
  HRESULT CancelTune(IUnknown* device) override { return CancelCommand(SourceCommand::kTune, device); }
  HRESULT CreateSourceDevice(ISourceDevice** out) override;
  HRESULT GetCmmbTuner(ICmmbTuner** out) override;

 private:
  HRESULT Post(SourceCommand command, uintptr_t cookie, IUnknown* device) {
    return PostCommand(command, device, cookie, false);
  }
  void Run(const QueuedCommand& queued);
  HRESULT PollQueue(IUnknown* device, const GUID& queue) const;
  HRESULT CallDevice(IUnknown* device, HRESULT (ISourceDeviceCommon::*operation)()) const;
  HRESULT Report(uint32_t code, HRESULT result, uintptr_t cookie);

  const SourceDescription source_;
  const CmmbModules cmmb_;
  CEventSinkList sinks_;
  CommandWorker worker_;
};

}  // namespace zvmp::source
