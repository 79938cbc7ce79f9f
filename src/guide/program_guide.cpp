/*
 * Keeps the list of services, tells the registered sinks of changes to it, and runs a monitor
 * thread that ticks at a fixed interval. Changes go through the ObjectList, and events are fired
 * after its lock is released, so a sink may call back into the guide. Adding and removing are
 * framed by an UpdateBegin and an UpdateEnd event. Services can hold each other through bundles,
 * so whatever leaves the list must also have its bundles dropped.
 */
#include "guide/program_guide.h"

#include "framework/locator.h"
#include "framework/property_table.h"
#include "guide/service_order.h"
#include "guide/tv_service.h"

namespace zvmp {
namespace {

void DropBundles(ITVService& service) {
  if (const auto setup = Query<ITVServiceSetup>(&service)) {
    setup->DropBundle1();
    setup->DropBundle2();
  }
}

// A locator that cannot be read counts as a different multiplex, so MergeServices then treats the
// service as new.
bool OnSameMultiplex(ITVService& a, ITVService& b) {
  TuneLocator first;
  TuneLocator second;
  return Succeeded(a.GetLocator(&first)) && Succeeded(b.GetLocator(&second)) && LocatorPathEquals(first, second);
}

template <typename T>
HRESULT StoreProperty(const T& property, void* value, const uint32_t* size) {
  // The size must match exactly, and it is only read, never written back.
  if (value == nullptr || size == nullptr || *size != sizeof property) return E_NOINTERFACE;
  std::memcpy(value, &property, sizeof property);
  return S_OK;
}

}  // namespace

CProgramGuide::CProgramGuide(HRESULT* result)
    : ComExtension(u"Zelvan CProgramGuide class"), monitor_(sinks_, platform::Now()) {
  SetCurrentTime(platform::LocalTime());
  const bool started = StartMonitor();
  if (result != nullptr) *result = started ? S_OK : E_FAIL;
}

CProgramGuide::~CProgramGuide() {
  // The thread stops first, so that no tick works on the guide while its list is emptied.
  StopMonitor();
  RemoveAllServices();
}

bool CProgramGuide::StartMonitor() {
  // Start may refuse because the thread already runs, which counts as success, so a repeated call
  // does no harm.
  return thread_.Start("zv-guide", [this](platform::StopToken& stop) { MonitorThreadProc(stop); }) ||
         thread_.IsRunning();
}

void CProgramGuide::MonitorThreadProc(platform::StopToken& stop) {
  // When a sink releases the last reference, the guide is destroyed here after the tick, and that requests the
  // stop.
  while (stop.SleepFor(GuideMonitor::kTickInterval)) {
    // Held for one tick only, so the sleeping thread does not keep the guide alive. Null means
    // that the last reference is gone, and the thread ends.
    const auto self = TryRetain(this);
    if (!self) return;
    Guarded([&] {
      monitor_.Tick(platform::Now(), stop);
      return S_OK;
    });
  }
}

HRESULT CProgramGuide::EnumServices(IEnumTVServices** out) {
  return StoreNew<CEnumTVServices>(out, this, services_);
}

// Does not look for duplicates: a service added twice is listed twice. ServiceAdd carries the
// count after the insertion, so 3 for the third service. Null fires no event and just answers the
// count.
int32_t CProgramGuide::AddTVService(ITVService* service) {
  if (service == nullptr) return GetCount();
  sinks_.Fire(ZVMP_EV_PGD_UpdateBegin);
  const int32_t count = services_.Insert(service);
  sinks_.Fire(ZVMP_EV_PGD_ServiceAdd, static_cast<uintptr_t>(count));
  sinks_.Fire(ZVMP_EV_PGD_UpdateEnd);
  return count;
}

int32_t CProgramGuide::RemoveService(ITVService* service) {
  sinks_.Fire(ZVMP_EV_PGD_UpdateBegin);
  const auto [removed, count] = services_.Remove(service);
  if (removed) {
    // Remove takes out one entry. If the service is listed again elsewhere, its partners must stay
    // linked; they are cut only with its last entry.
    if (FindServiceIndex(service) < 0) Unlink(*removed);
    sinks_.Fire(ZVMP_EV_PGD_ServiceRemove, static_cast<uintptr_t>(count));
  }
  sinks_.Fire(ZVMP_EV_PGD_UpdateEnd);
  return count;
}

// Partners hold each other, so without this a removed service would live on, and could still be reached.
void CProgramGuide::Unlink(ITVService& removed) {
  DropBundles(removed);
  services_.Modify([&](const Services& services) {
    for (const auto& service : services) {
      if (const auto partner = service.As<CTVService>()) partner->ForgetPartner(&removed);
    }
  });
}

HRESULT CProgramGuide::RemoveAllServices() {
  sinks_.Fire(ZVMP_EV_PGD_UpdateBegin);
  // The list is emptied in one step and the bundles are dropped from the old items outside the
  // lock. Those items are released when the loop ends, before the sinks hear of the removal.
  for (const auto& service : services_.Exchange({})) DropBundles(*service);
  sinks_.Fire(ZVMP_EV_PGD_ServiceRemove, 0);
  sinks_.Fire(ZVMP_EV_PGD_UpdateEnd);
  return S_OK;
}

// On entry the mask names the fields that must match; on success it names all that did. Asking for
// kMatchNumber alone can thus return kMatchNumber and kMatchId1 together. A mask of 0 accepts the
// first service that has ITSTVService. The caller must release the result; without a match the
// mask is unchanged.
ITVService* CProgramGuide::FindService(uint32_t id1, uint32_t id2, uint32_t number, uint32_t* mask) {
  if (mask == nullptr) return nullptr;
  for (int32_t index = 0; auto service = ServiceAt(index); ++index) {
    const auto ts = service.As<ITSTVService>();
    if (!ts) continue;
    const uint32_t matched = (ValueOf(*ts, &ITSTVService::GetId1) == id1 ? kMatchId1 : 0) |
                             (ValueOf(*ts, &ITSTVService::GetId2) == id2 ? kMatchId2 : 0) |
                             (ValueOf(*service, &ITVService::GetNumber) == number ? kMatchNumber : 0);
    if ((matched & *mask) != *mask) continue;
    *mask = matched;
    return service.Detach();
  }
  return nullptr;
}

uint32_t CProgramGuide::SortServices(uint32_t mode, uint32_t ascending) {
  Guarded([&] {
    services_.Modify([&](Services& services) { SortServiceList(services, mode, ascending != 0); });
    return S_OK;
  });
  sinks_.Fire(ZVMP_EV_PGD_ServiceSort, static_cast<uintptr_t>(GetCount()));
  return 1;
}

HRESULT CProgramGuide::MergeServices(IEnumTVServices* incoming) {
  if (incoming == nullptr) return E_POINTER;
  return Guarded([&] {
    incoming->Reset();
    // Compared with the list as it was, or the first service of a new multiplex would keep the others out.
    const Services present = Snapshot();
    for (const auto& service : RemainingItems(incoming)) {
      const auto setup = service.As<ITVServiceSetup>();
      // With an empty guide there is nothing to compare with, so the services keep the status they
      // came with.
      if (setup && !present.empty()) {
        const bool known =
            std::ranges::any_of(present, [&](const auto& other) { return OnSameMultiplex(*service, *other); });
        const uint32_t status = known ? kServiceStatusPresent : kServiceStatusNew;
        setup->SetProperty(TVServiceStatus, &status, sizeof status);
      }
      const auto status = WordProperty(*service, TVServiceStatus);
      // If the guide has multiplex A and two services of A and three of B come in, the three of B
      // are added. A service without a readable status is left out.
      if (status && status != kServiceStatusPresent) AddTVService(service.Get());
    }
    incoming->Reset();
    return S_OK;
  });
}

HRESULT CProgramGuide::SetCurrentService(ITVService* service) {
  if (service == nullptr) return E_INVALIDARG;
  monitor_.SetCurrentService(service);
  return S_OK;
}

HRESULT CProgramGuide::SetCurrentTime(SYSTEMTIME time) {
  // Stored together with the tick count of this moment, so that the age of the time can be told
  // later. The constructor starts it with the local time.
  broadcast_time_.Set({time, platform::TickCount()});
  return S_OK;
}

HRESULT CProgramGuide::GetProperty(const GUID& id, void* value, uint32_t* size) {
  if (id == GuideProgramCallback) return StoreProperty(monitor_.Check(), value, size);
  if (id == GuideProgramFilter) return StoreProperty(monitor_.Filter(), value, size);
  return E_NOINTERFACE;
}

HRESULT CProgramGuide::SetProperty(const GUID& id, const void* value, uint32_t size) {
  // A value of the wrong size reads as empty and so ends in the same error as an unknown property.
  if (const auto check = ReadValue<ProgramCheck>(value, size); check && id == GuideProgramCallback) {
    monitor_.SetCheck(*check);
    return S_OK;
  }
  if (const auto filter = ReadValue<ProgramFilter>(value, size); filter && id == GuideProgramFilter) {
    monitor_.SetFilter(*filter);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CProgramGuide::CreateServiceBundle(IEnumTVServices** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  const HRESULT result = Guarded([&] {
    // The bundle is built from a copy of the list, so later additions and removals do not change
    // it.
    const Services services = Snapshot();
    return services.empty()
               ? E_FAIL
               : StoreNew<CServiceBundle>(out, CServiceBundle::Services(services.begin(), services.end()));
  });
  // Any failure, an empty guide included, reaches the caller as E_FAIL.
  return Succeeded(result) ? S_OK : E_FAIL;
}

}  // namespace zvmp
