// A standard's own control interface.
#pragma once

#include "tvcontrol/digital_tv_control.h"

namespace zvmp {

/// The base of a control that adds `Interface`, which begins with `ITVControlCommon`, to the control class `Base`.
/// Each of those operations has one body for both interfaces, so a class below overrides it once.
template <typename Base, typename Interface>
class ControlExtension : public ComExtension<Base, Interface> {
 public:
  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override { return Base::Advise(cookie, sink); }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return Base::Unadvise(cookie, sink); }
  HRESULT Connect(const char16_t* text) override { return Base::Connect(text); }
  HRESULT Disconnect() override { return Base::Disconnect(); }
  HRESULT GetProgramGuide(IProgramGuide** out) override { return Base::GetProgramGuide(out); }
  HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) override {
    return Base::GetProperty(id, buffer, size);
  }
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override {
    return Base::SetProperty(id, data, size);
  }
  HRESULT SelectAudioComponent(ITVService* service, IComponent* component) override {
    return Base::SelectAudioComponent(service, component);
  }
  HRESULT GetAudioComponents(ITVService* service, IEnumComponents** out) override {
    return Base::GetAudioComponents(service, out);
  }
  HRESULT SelectSubtitleComponent(ITVService* service, IComponent* component) override {
    return Base::SelectSubtitleComponent(service, component);
  }
  HRESULT GetSubtitleComponents(ITVService* service, IEnumComponents** out) override {
    return Base::GetSubtitleComponents(service, out);
  }
  HRESULT GetCAInterface(ICAStatus** out) override { return Base::GetCAInterface(out); }

 protected:
  template <typename... Arguments>
  explicit ControlExtension(const Arguments&... arguments) : ComExtension<Base, Interface>(arguments...) {}
};

}  // namespace zvmp
