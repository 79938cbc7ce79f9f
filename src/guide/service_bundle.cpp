/*
 * Keeps a vector of services together with a cursor that walks over it, so that one object is both
 * the list and its enumerator. Its methods take one lock before they touch either. The cursor
 * holds a count of its own and never sees the vector, so each insertion or removal has to change
 * both.
 */
#include "guide/service_bundle.h"

namespace zvmp {

// The cursor takes its count from the member, since the parameter has been moved from by then.
// This relies on `services_` being declared before `cursor_`.
CServiceBundle::CServiceBundle(Services services, uint32_t position)
    : ComExtension(u"CServiceBundle Class"),
      services_(std::move(services)),
      cursor_{static_cast<uint32_t>(services_.size()), position} {}

HRESULT CServiceBundle::Clone(IEnumTVServices** out) {
  const CAutoLock lock(lock_);
  // Copies the list of pointers, not the services, so later additions to one bundle do not show in
  // the other.
  return StoreNew<CServiceBundle>(out, services_, cursor_.position);
}

HRESULT CServiceBundle::Next(uint32_t wanted, ITVService** items, uint32_t* fetched) {
  if (items == nullptr || (fetched == nullptr && wanted > 1)) return E_INVALIDARG;
  // Cleared first, so that slots which are not filled read as null.
  std::fill_n(items, wanted, nullptr);
  const CAutoLock lock(lock_);
  // The list holds plain `IUnknown` pointers, so each item is asked for its interface here.
  // `Detach` hands the reference to the caller.
  return cursor_.Next(wanted, items, fetched, [this](uint32_t index, ITVService** out) {
    *out = services_[index].As<ITVService>().Detach();
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  });
}

HRESULT CServiceBundle::Reset() {
  const CAutoLock lock(lock_);
  return Assign(cursor_.position, 0u);
}

HRESULT CServiceBundle::Skip(uint32_t count) {
  const CAutoLock lock(lock_);
  return cursor_.Skip(count);
}

HRESULT CServiceBundle::GetCount(uint32_t* out) {
  const CAutoLock lock(lock_);
  return StoreOut(out, cursor_.count);
}

HRESULT CServiceBundle::Add(IUnknown* service, int32_t* index) {
  if (service == nullptr || index == nullptr) return E_POINTER;
  return Guarded([&] {
    const CAutoLock lock(lock_);
    services_.emplace_back(service);
    // The old count is the new item's index: with three services it answers 3 and counts 4. An
    // `emplace_back` that throws leaves the count unchanged.
    return StoreOut(index, static_cast<int32_t>(cursor_.count++));
  });
}

HRESULT CServiceBundle::Remove(int32_t index) {
  const CAutoLock lock(lock_);
  if (index < 0 || index >= std::ssize(services_)) return E_INVALIDARG;
  services_.erase(services_.begin() + index);
  --cursor_.count;
  return S_OK;
}

}  // namespace zvmp
