/*
 * Ties the guide engine to the connection and turns its records into listed services. Connect
 * starts the engine before the base connects, and OnDisconnected stops it.
 * BuildServicesFromRecords publishes a fetcher in fetcher_ and adds a service for each new record;
 * later schedule and content events refresh those services through the same fetcher. Replacing
 * fetcher_ makes a loop over the old one end at its next record.
 */
#include "tvcontrol/atscmh/atscmh_control.h"

#include "framework/containers.h"
#include "guide/ip_components.h"
#include "platform/log.h"
#include "tvcontrol/atscmh/chip_mode_control.h"
#include "tvcontrol/atscmh/engine_mode_control.h"

namespace zvmp {

ComPtr<DigitalTVControl> MakeAtscMhControl(const ControlSetup& setup) {
  static constexpr std::u16string_view kChipDrivenTuners[] = {u"ATSC-MH-siano", u"ATSC-MH-hpg"};
  // A context without a name is treated as one with an empty name, and a name outside the list
  // gets the engine mode.
  if (ContainsValue(kChipDrivenTuners, TextOf(*setup.context, &ISourceContext::GetName).value_or(u"")))
    return MakeObject<ChipModeControl>(setup);
  return MakeObject<EngineModeControl>(setup);
}

HRESULT CATSCMHControl::Connect(const char16_t* text) {
  const auto on_event = [this](const GuideEngine::Report& report) {
    // An event can arrive while the last reference is going away. The reference taken here keeps
    // the control alive until the event is handled; without one, the event is dropped.
    const auto alive = TryRetain(this);
    Guarded([&] {
      if (alive) OnEngineEvent(report);
      return S_OK;
    });
  };
  if (Failed(Guarded([&] { return engine_.Start(on_event) ? S_OK : E_FAIL; }))) return E_FAIL;
  const HRESULT result = IpDatacastControl::Connect(text);
  // The engine was started first, so a connection that fails has to stop it again.
  if (Failed(result)) engine_.Stop();
  return result;
}

void CATSCMHControl::OnDisconnected() {
  engine_.Stop();
  fetcher_.Set(nullptr);
}

HRESULT CATSCMHControl::SaveChannelList(const char16_t* folder) {
  return engine_.Get() != nullptr ? IpDatacastControl::SaveChannelList(folder) : E_FAIL;
}

HRESULT CATSCMHControl::StopService() {
  // The engine is told first, while CurrentService still names the service that the base is about
  // to stop.
  StopServiceOnEngine(CurrentService().Get());
  return IpDatacastControl::StopService();
}

void CATSCMHControl::StopServiceOnEngine(ITVService* service) {
  if (const auto ours = Query<CTVService>(service); ours && engine_.Get() != nullptr)
    engine_.Get()->StopService(ours->Id1(), ours->Number());
}

void CATSCMHControl::OnEngineEvent(const GuideEngine::Report& report) {
  if (report.event == ServiceGuideEvent::kScheduleChanged || report.event == ServiceGuideEvent::kContentChanged)
    UpdateProgramsFromRecords();
}

uint32_t CATSCMHControl::BuildServicesFromRecords(const std::optional<TuneLocator>& locator) {
  // Needs a loaded engine, since the pointer is dereferenced unchecked.
  const auto fetcher = std::make_shared<CEsgRecordFetcher>(*engine_.Get(), locator);
  // Published before the loop, which compares against it to notice that a sink has replaced or
  // cleared it.
  fetcher_.Set(fetcher);
  const std::u16string base_text = locator ? BaseLocatorText(*locator) : u"";
  uint32_t added = 0;
  // A sink may close the control, or have it read another guide, at any service.
  for (size_t index = 0; index < fetcher->Records().size() && fetcher == fetcher_.Get(); ++index) {
    const ServiceGuideRecord& record = fetcher->Records()[index];
    // Makes a repeated build harmless: with five records of which two are listed, three services
    // are added.
    if (FindService(*fetcher, record)) continue;
    const auto service = MakeObject<CATSCMHTVService>();
    const char16_t* const text = locator ? base_text.c_str() : nullptr;
    // Ends the build, but the services added so far stay listed and counted.
    if (Failed(service->FillFromStore(text, fetcher.get(), static_cast<int32_t>(index)))) break;
    if (locator && locator->kind == LocatorKind::kChannel) service->SetChannel(locator->Channel());
    if (locator) SetRecordStreamComponents(*service, record);
    AddService(service->AsService());
    ++added;
  }
  return added;
}

ComPtr<CTVService> CATSCMHControl::FindService(const CEsgRecordFetcher& fetcher,
                                               const ServiceGuideRecord& record) const {
  for (const auto& service : guide_->ServicesOf<CTVService>()) {
    if (fetcher.Describes(record, *service)) return service;
  }
  return nullptr;
}

void CATSCMHControl::UpdateProgramsFromRecords() {
  // This reference keeps the records valid even if fetcher_ is replaced during the loop.
  const auto fetcher = fetcher_.Get();
  for (size_t index = 0; fetcher && index < fetcher->Records().size() && fetcher == fetcher_.Get(); ++index) {
    const auto service = FindService(*fetcher, fetcher->Records()[index]);
    uint32_t flags = 0;
    // A record without a listed service is passed over; updates never add one.
    if (!service || Failed(service->RefreshFromStore(fetcher.get(), static_cast<int32_t>(index), &flags, 1)))
      continue;
    UpdateService(flags, *service->AsService());
    DebugText(u"[ATSC-MH] ZVMP_EV_PGD_ProgramUpdate\n");
  }
}

}  // namespace zvmp
