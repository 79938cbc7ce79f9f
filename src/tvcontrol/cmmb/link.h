// What the members of the CMMB control share.
#pragma once

#include "framework/event_sink_list.h"
#include "framework/lock.h"
#include "framework/module_folder.h"
#include "guide/cmmb_service.h"
#include "guide/program_guide.h"
#include "platform/module.h"
#include "zvmp/modules/cmmb.h"

namespace zvmp {

/// An object of a module's factory; null without the module.
template <typename Interface>
ComPtr<Interface> CreateFromModule(const platform::Module& module, const char* factory) {
  const auto create = module.Find<HRESULT(const GUID&, void**)>(factory);
  void* made = nullptr;
  if (create == nullptr || Failed(create(Interface::kIid, &made))) return nullptr;
  return ComPtr<Interface>::Adopt(static_cast<Interface*>(made));
}

struct CmmbLink {
  /// Null while the control is being destroyed. Every callback of a module holds it.
  const std::function<ComPtr<IUnknown>()> retain;
  const std::function<ComPtr<CCMMBTVService>()> current_service;
  const CEventSinkList& sinks;
  CProgramGuide& guide;
  platform::Event& closing;

  const platform::Module sample_module = platform::Module::Load(ModuleFolder() + kCmmbSampleModule);
  /// Null without the module.
  const ComPtr<ICmmbMediaSampleControl> samples =
      CreateFromModule<ICmmbMediaSampleControl>(sample_module, "CoCreateCmmbMediaSampleControl");
  Shared<ComPtr<ICmmbTuner>> tuner;

  HRESULT Feed(ICmmbMediaSample* sample) const { return samples ? samples->Feed(sample) : S_FALSE; }

  /// The body of a module's callback.
  template <typename Body>
  HRESULT Enter(Body&& body) const {
    const auto alive = retain();
    return alive ? Guarded(body) : S_FALSE;
  }
};

}  // namespace zvmp
