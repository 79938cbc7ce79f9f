#include "source/source_context.h"

#include "framework/accessors.h"
#include "source/context_rules.h"

namespace zvmp::source {
namespace {

constexpr SourceContextInfo kContextInfo = {.version_major = 1, .version_minor = 2};

HRESULT TuneDevice(IUnknown* object) {
  const auto device = Query<ISourceDevice>(object);
  if (!device) return E_NOINTERFACE;
  TuneLocator locator;
  const HRESULT result = device->GetValue(DEVPROP_Locator, &locator);
  return Succeeded(result) ? device->Tune(&locator) : result;
}

HRESULT TuneCmmb(IUnknown* object) {
  const auto tuner = Query<ICmmbTuner>(object);
  const auto selection = tuner.As<ICmmbTuneSource>();
  if (!selection) return E_NOINTERFACE;
  uint32_t service = 0;
  if (const HRESULT result = selection->GetSelectedService(&service); Failed(result)) return result;
  return service != 0 ? tuner->Tune(service) : S_OK;
}

}  // namespace

CSourceContext::CSourceContext(SourceDescription source, CmmbModules cmmb)
    : ComExtension(cmmb.tuners ? u"Zelvan CMMB CSourceContext" : u"Zelvan CSourceContext"),
      source_(std::move(source)),
      cmmb_(std::move(cmmb)),
      worker_([this] { return ComPtr<ISourceContext>(TryRetain(this)); },
              [this](const QueuedCommand& queued) { Run(queued); }) {}

HRESULT CSourceContext::GetName(char16_t* buffer, uint32_t* length) {
  return StoreText(source_.name, buffer, length);
}

HRESULT CSourceContext::GetFriendlyName(char16_t* buffer, uint32_t* length) {
  return StoreText(source_.friendly_name, buffer, length);
}

HRESULT CSourceContext::GetType(uint32_t* type) { return StoreOut(type, source_.type); }

HRESULT CSourceContext::GetStandard(char16_t* buffer, uint32_t* length) {
  return StoreText(source_.standard, buffer, length);
}

HRESULT CSourceContext::GetInfo(SourceContextInfo* info) {
  return info != nullptr && info->size != sizeof *info ? E_INVALIDARG : StoreOut(info, kContextInfo);
}

HRESULT CSourceContext::Start(uintptr_t cookie) {
  return Guarded(
      [&] { return worker_.Start(cookie) ? Post(SourceCommand::kCreateDevice, cookie, nullptr) : E_FAIL; });
}

HRESULT CSourceContext::Stop(uintptr_t cookie) {
  return Guarded([&] { return worker_.Stop(cookie) ? S_OK : S_FALSE; });
}

HRESULT CSourceContext::PostCommand(SourceCommand command, IUnknown* object, uintptr_t cookie, bool at_front) {
  return Guarded([&] {
    worker_.Post({command, object, cookie}, at_front);
    return S_OK;
  });
}

HRESULT CSourceContext::FlushCommands() {
  return Guarded([&] {
    worker_.Flush();
    return S_OK;
  });
}

void CSourceContext::Run(const QueuedCommand& queued) {
  const auto& [command, object, cookie] = queued;
  switch (command) {
    case SourceCommand::kCreateDevice: OnCreateDevice(cookie); break;
    case SourceCommand::kTune: OnTune(cookie, object.Get()); break;
    case SourceCommand::kReset: OnReset(cookie, object.Get()); break;
    case SourceCommand::kPollQueueA: OnCommand5(cookie, object.Get()); break;
    case SourceCommand::kPollQueueB: OnCommand6(cookie, object.Get()); break;
    case SourceCommand::kStartData: OnCommand7(cookie, object.Get()); break;
    case SourceCommand::kStopData: OnCommand8(cookie, object.Get()); break;
    case SourceCommand::kQuit: break;
  }
}

HRESULT CSourceContext::CreateSourceDevice(ISourceDevice** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  return Guarded([&] {
    ComPtr<ISourceDevice> device;
    HRESULT result = MakeSourceDevice(source_, device);
    if (Succeeded(result)) result = device->Open();
    if (Failed(result)) return result;
    device->SetAccessMode(DeviceAccess::kBest);
    if ((source_.flags & kContextRepeatsBlocks) != 0 && Failed(device->SetContextFlag(1))) return E_FAIL;
    return StoreObject(out, std::move(device));
  });
}

HRESULT CSourceContext::GetCmmbTuner(ICmmbTuner** out) {
  if (!cmmb_.tuners) return E_POINTER;
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  ComPtr<IUnknown> object;
  if (const HRESULT result = cmmb_.tuners->GetTuner(CmmbTunerIdOf(source_.name), object.Put()); Failed(result)) {
    return result;
  }
  *out = object.As<ICmmbTuner>().Detach();
  return *out != nullptr ? S_OK : E_NOINTERFACE;
}

HRESULT CSourceContext::OnCreateDevice(uintptr_t cookie) {
  ComPtr<ISourceDevice> device;
  ComPtr<ICmmbTuner> tuner;
  const HRESULT result = IsCmmb() ? GetCmmbTuner(tuner.Put()) : CreateSourceDevice(device.Put());
  // A local file needs no device. The client of a network stream waits for one, and has to hear that none comes.
  const bool expects_none =
      result == E_NOINTERFACE && !IsCmmb() && SourceDeliveryOf(source_.type) != SOURCE_DELIVERY_NETWORK;
  const ICmmbCAController* ca = cmmb_.ca.Get();
  if (!expects_none) {
    Fire(ZVMP_EV_SRC_DeviceCreated, tuner ? ToParam(tuner.Get()) : ToParam(device.Get()), ToParam(&ca), cookie);
  }
  return device || tuner ? S_OK : E_FAIL;
}

HRESULT CSourceContext::OnTune(uintptr_t cookie, IUnknown* device) {
  if (device == nullptr) return E_POINTER;
  return Report(ZVMP_EV_SRC_TuneDone, IsCmmb() ? TuneCmmb(device) : TuneDevice(device), cookie);
}

HRESULT CSourceContext::OnReset(uintptr_t cookie, IUnknown* device) {
  if (device == nullptr) return E_POINTER;
  return Report(ZVMP_EV_SRC_ResetDone, CallDevice(device, &ISourceDevice::Reset), cookie);
}

HRESULT CSourceContext::Report(uint32_t code, HRESULT result, uintptr_t cookie) {
  Fire(code, ResultToParam(result), 0, cookie);
  return result;
}

HRESULT CSourceContext::PollQueue(IUnknown* object, const GUID& queue) const {
  if (object == nullptr) return E_POINTER;
  uint32_t size = sizeof(DeviceQueueRecord);
  // Without a buffer, so that no record is taken: these commands have nobody to give one to.
  if (const auto device = Query<ITSBroadcastSourceDevice>(object); device && !IsCmmb()) {
    device->GetProperty(queue, nullptr, &size);
  }
  return E_NOTIMPL;
}

HRESULT CSourceContext::CallDevice(IUnknown* object, HRESULT (ISourceDeviceCommon::*operation)()) const {
  if (object == nullptr) return E_POINTER;
  const auto device = Query<ISourceDevice>(object);
  return device && !IsCmmb() ? ((*device).*operation)() : E_NOTIMPL;
}

}  // namespace zvmp::source

namespace zvmp {

HRESULT CoCreateZVSourceContext(ISourceContext** out, const char16_t* name, const char16_t* friendly_name,
                                const char16_t* standard, uint32_t source_type, uint32_t flags) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (name == nullptr || friendly_name == nullptr || standard == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    const source::SourceDescription described = {name, friendly_name, standard, source_type, flags};
    return StoreObject(out, MakeObject<source::CSourceContext>(described));
  });
}

}  // namespace zvmp
