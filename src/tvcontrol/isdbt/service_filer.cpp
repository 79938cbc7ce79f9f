/*
 * Files each found service in the guide as a new entry, a further frequency of an equal one, or a
 * duplicate in another's bundle. Around an append scan, `SaveServices` copies the guide with its
 * links and multiplexes, and `MergeSavedServices` later puts back what the scan did not file. One
 * snapshot is held at a time, under `mutex_`.
 */
#include "tvcontrol/isdbt/service_filer.h"

#include "framework/containers.h"

namespace zvmp {
namespace {

constexpr uint32_t kLocalServiceOrder = 1;

bool IsSame(ITVService& a, ITVService& b) {
  uint32_t same = 0;
  return Succeeded(a.IsSameService(&b, &same)) && same != 0;
}

}  // namespace

int32_t ServiceFiler::AddService(CIsdbtTVService& service) {
  if (static_cast<uint32_t>(ValueOf(service, &CIsdbtTVService::GetAreaCode)) == region_) {
    service.SetProperty(ISDBTServiceOrder, &kLocalServiceOrder, sizeof kLocalServiceOrder);
  }
  const std::optional<TuneLocator> place = service.FirstLocator();
  if (!place || place->kind != LocatorKind::kFrequency) return guide_.AddTVService(service.AsService());

  if (const auto equal = FindEqualService(service)) {
    // A service received on two frequencies thus stays one entry with two locators.
    equal->AddLocator(&*place);
    return guide_.GetCount();
  }
  for (const auto& filed : guide_.ServicesOf<CTVService>()) {
    const uint32_t relation = service.RelationTo(*filed->AsService());
    // A duplicate lives in the bundle of the filed service and gets no entry of its own.
    if (relation == kRelationSameContent) {
      filed->AddToBundle2(service.AsService());
      return guide_.GetCount();
    }
    // Partners are linked both ways and the loop goes on, since the new form still gets its own
    // entry.
    if (relation == kRelationSegmentPartner) {
      filed->AddToBundle1(service.AsService());
      service.AddToBundle1(filed->AsService());
    }
  }
  return guide_.AddTVService(service.AsService());
}

ComPtr<CTVService> ServiceFiler::FindEqualService(CTVService& service) const {
  for (const auto& filed : guide_.ServicesOf<CTVService>()) {
    if (IsSame(*filed->AsService(), *service.AsService())) return filed;
    for (const auto& duplicate : filed->SameContentServices()) {
      if (IsSame(*duplicate, *service.AsService())) return duplicate.As<CTVService>();
    }
  }
  return nullptr;
}

bool ServiceFiler::SaveServices() {
  Saved saved = {.multiplexes = multiplexes_.All()};
  for (const auto& service : guide_.ServicesOf<CTVService>()) {
    saved.services.push_back({service, service->SegmentPartners(), service->SameContentServices()});
  }
  const std::lock_guard lock(mutex_);
  // The earlier snapshot is kept, as its merge is still due.
  if (saved_) return false;
  saved_ = std::move(saved);
  return true;
}

void ServiceFiler::MergeSavedServices() {
  std::unique_lock lock(mutex_);
  // Taken out under the lock, so a second call finds nothing and the merge runs unlocked.
  std::optional<Saved> saved = std::exchange(saved_, std::nullopt);
  lock.unlock();
  if (!saved) return;

  const auto is_filed = [this](ITVService* service) { return guide_.FindServiceIndex(service) >= 0; };
  // A scan that was refused has not taken them out.
  std::erase_if(saved->services, [&](const SavedService& entry) { return is_filed(entry.service->AsService()); });
  CServiceBundle::Services incoming;
  for (const SavedService& entry : saved->services) incoming.emplace_back(entry.service->AsService());
  guide_.MergeServices(MakeObject<CServiceBundle>(std::move(incoming)).Get());

  for (const auto& [service, partners, duplicates] : saved->services) {
    // Links and multiplexes return only for services that the merge let in.
    if (!is_filed(service->AsService())) continue;
    RestoreMultiplexesOf(*service, *saved);
    for (const auto& partner : partners) {
      // A partner has its own entry, so it is linked only if that is in the guide. Duplicates
      // below have none and need no such test.
      if (is_filed(partner.Get())) service->AddToBundle1(partner.Get());
    }
    for (const auto& duplicate : duplicates) {
      service->AddToBundle2(duplicate.Get());
      if (const auto ours = duplicate.As<CTVService>()) RestoreMultiplexesOf(*ours, *saved);
    }
  }
}

void ServiceFiler::RestoreMultiplexesOf(CTVService& service, const Saved& saved) {
  for (const TuneLocator& place : service.Locators()) {
    // A locator's trailing value is the id of its multiplex. One already listed is not added
    // again, so services may share it.
    const MultiplexPtr* multiplex = FindRow(saved.multiplexes, &Multiplex::Id, place.trailing_value);
    if (multiplex != nullptr && !multiplexes_.Find(place.trailing_value)) multiplexes_.Add(*multiplex);
  }
}

}  // namespace zvmp
