/*
 * Loads the BML engine when a service first needs it and keeps it for later ones. A presentation
 * starts with the service's identity and the PIDs of its carousels, then gets the cached PMT,
 * while PushStream feeds it the blocks that are read. The engine reports back through the static
 * callbacks, and idle_ tells the destructor when it has finished.
 */
#include "tvcontrol/isdbt/bml_host.h"

#include "framework/containers.h"
#include "framework/module_folder.h"

namespace zvmp {
namespace {

constexpr Milliseconds kIdleWait = 2000ms;
// The thread that reported the engine idle is still running the module's code.
constexpr Milliseconds kUnloadPause = 200ms;

constexpr uint32_t kServedRequests[] = {2, 12};
constexpr uint32_t kAllServedFrom = 20;

}  // namespace

BmlHost::~BmlHost() {
  // The module goes with the members, after this body, so the engine is released first and gets up
  // to 2000 ms to report that it is idle.
  if (!owned_engine_) return;
  owned_engine_.Reset();
  idle_.Wait(kIdleWait);
  platform::Event().Wait(kUnloadPause);
}

IBmlEngine* BmlHost::LoadBmlEngine() {
  const std::lock_guard lock(loading_);
  if (owned_engine_) return owned_engine_.Get();
  if (!module_) module_ = platform::Module::Load(ModuleFolder() + kBmlEngineModuleName);
  // An engine that has not been started has nothing to finish, so the destructor need not wait for
  // it.
  idle_.Set();
  if (auto* create = module_.Find<decltype(CreateZvBMLEngine)>("CreateZvBMLEngine")) {
    owned_engine_ = ComPtr<IBmlEngine>::Adopt(create());
  }
  return engine_ = owned_engine_.Get();
}

void BmlHost::StartBmlPresentation(CTSTVService& service, const platform::Event& abort) {
  const auto carousels = service.Components(ComponentCategory::kDsmcc);
  IBmlEngine* const engine = carousels.empty() ? nullptr : LoadBmlEngine();
  if (engine == nullptr || Failed(StartBmlEngine(*engine, service, carousels, abort))) return;
  idle_.Reset();

  uint32_t section_number = 0;
  Bytes pmt;
  if (const auto session = service.Session()) session->ReadCachedSection(service.Number(), section_number, pmt);
  if (!pmt.empty()) engine->PushData(pmt.data(), static_cast<uint32_t>(pmt.size()), BmlData::kPmtSection);
  engine->SetMode(kBmlModePresent);
}

HRESULT BmlHost::StartBmlEngine(IBmlEngine& engine, CTSTVService& service,
                                const std::vector<ComPtr<CComponent>>& carousels, const platform::Event& abort) {
  BmlEngineInit init;
  sinks_.Fire(ZVMP_EV_DTV_BmlEngineStart, ToParam(&init));
  const std::u16string folder = ModuleFolder();
  init.original_network_id = service.Id2();
  init.transport_stream_id = service.Id1();
  init.service_key = service.Number();
  init.on_capability = BmlCapabilityCallback;
  init.on_event = BmlEventCallback;
  init.context = this;
  // Points into the local string, which lasts just until this method returns.
  init.module_folder = folder.c_str();
  for (const auto& carousel : carousels) {
    // The count stays within the array: past kMaxComponents, a carousel takes the last place.
    init.component_count = std::min(init.component_count + 1, BmlEngineInit::kMaxComponents);
    init.component_pids[init.component_count - 1] = carousel->Values().pid;
  }
  // The player may have stopped while it looked for its window.
  return abort.IsSet() ? E_FAIL : engine.Start(&init);
}

void BmlHost::PushStream(ByteSpan block) const {
  // One load of the atomic serves both the test and the call.
  if (IBmlEngine* const engine = engine_) {
    engine->PushData(block.data(), static_cast<uint32_t>(block.size()), BmlData::kTransportStream);
  }
}

void BmlHost::Stop() const {
  if (IBmlEngine* const engine = engine_) engine->Stop();
}

HRESULT BmlHost::BmlCapabilityCallback(void* context, uint32_t request) {
  if (context == nullptr) return E_POINTER;
  // Requests 2, 12, 20 and 21 are served; 3 and 19 are not.
  return request >= kAllServedFrom || ContainsValue(kServedRequests, request) ? S_OK : E_FAIL;
}

HRESULT BmlHost::BmlEventCallback(void* context, uint32_t code, uint32_t) {
  if (context == nullptr) return E_POINTER;
  if (code == kBmlEventIdle) static_cast<BmlHost*>(context)->idle_.Set();
  return S_OK;
}

}  // namespace zvmp
