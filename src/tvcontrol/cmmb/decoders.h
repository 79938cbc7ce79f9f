// The demultiplexer and the guide decoder, and where their findings go.
#pragma once

#include "tvcontrol/cmmb/eas_ctrl.h"
#include "tvcontrol/cmmb/link.h"

namespace zvmp {

/// Each calls the other through its callbacks, so one lock guards both. The events that they cause are fired once
/// it has been left.
class CmmbDecoders {
 public:
  CmmbDecoders(CmmbLink& link, IEASCtrl& alerts, uint32_t source_type)
      : link_(link), alerts_(alerts), source_type_(source_type) {}

  /// E_POINTER without the module.
  HRESULT CreateDemux();
  /// S_FALSE without the module, as the guide can be done without.
  HRESULT CreateEsgControl();
  HRESULT Write(const uint8_t* data, uint32_t size, bool after_break);
  /// `otherwise` when there is no guide decoder.
  HRESULT WithEsg(const std::function<HRESULT(ICmmbEsgCtrl&)>& use, HRESULT otherwise = S_FALSE);
  HRESULT LoadPrograms(CCMMBTVService& service);

 private:
  template <typename Work>
  HRESULT Locked(Work work);
  template <auto kHandler, typename... Arguments>
  static HRESULT Entry(void* context, Arguments... arguments);

  HRESULT OnDemuxData(uint32_t code, void* data, uint32_t size);
  HRESULT OnDemuxRequest(uint32_t code, void* data, uint32_t size);
  HRESULT OnDemuxOther(uint32_t, void*, uint32_t) { return E_NOTIMPL; }
  HRESULT OnEsgRequest(uintptr_t first, uintptr_t second);
  HRESULT OnEsgEvent(uint32_t code, void* data, const uint32_t* size);
  HRESULT OnMultiplex(const CmmbMultiplexRecord& multiplex, HRESULT otherwise);
  HRESULT UpdateServicePrograms(const CmmbMultiplexKey& multiplex);
  HRESULT CommandTuner(uint32_t code, const void* data, size_t size);

  CmmbLink& link_;
  IEASCtrl& alerts_;
  const uint32_t source_type_;
  const platform::Module demux_module_ = platform::Module::Load(ModuleFolder() + kCmmbDemuxModule);
  const platform::Module esg_module_ = platform::Module::Load(ModuleFolder() + kCmmbEsgModule);

  CriticalSection lock_;
  uint32_t depth_ = 0;
  std::vector<std::function<void()>> events_;
  ComPtr<ICmmbDemux> demux_;
  ComPtr<ICmmbEsgCtrl> esg_;
};

}  // namespace zvmp
