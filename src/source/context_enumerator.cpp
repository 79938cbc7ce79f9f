#include "source/context_enumerator.h"

#include "framework/accessors.h"

namespace zvmp::source {

CEnumSourceContext::CEnumSourceContext(ComPtr<CSourceDeviceManager> manager, uint32_t mask)
    : ComExtension(u"Zelvan CEnumSourceContext"),
      manager_(std::move(manager)),
      mask_(mask),
      place_(StartOf(*manager_->Contexts())) {}

HRESULT CEnumSourceContext::Clone(IEnumSourceContext** out) {
  return Guarded([&] {
    const auto clone = MakeObject<CEnumSourceContext>(manager_, mask_);
    clone->place_ = place_;
    return StoreObject(out, clone);
  });
}

HRESULT CEnumSourceContext::Next(uint32_t count, ISourceContext** contexts, uint32_t* fetched) {
  if (contexts == nullptr) return E_POINTER;
  if (fetched == nullptr && count > 1) return E_INVALIDARG;
  const auto list = manager_->Contexts();
  if (list->edition != place_.edition) place_ = StartOf(*list);
  uint32_t delivered = 0;
  while (delivered < count && place_.position < place_.size) {
    const auto& context = list->contexts[place_.position++];
    if (Matches(*context)) StoreObject(&contexts[delivered++], context);
  }
  StoreOut(fetched, delivered);
  return delivered == count ? S_OK : S_FALSE;
}

HRESULT CEnumSourceContext::Reset() {
  place_ = StartOf(*manager_->Contexts());
  return S_OK;
}

HRESULT CEnumSourceContext::Skip(uint32_t count) {
  const auto list = manager_->Contexts();
  if (list->edition != place_.edition) return E_FAIL;
  for (size_t position = place_.position; position < place_.size; ++position) {
    if (Matches(*list->contexts[position]) && count-- == 0) return StoreOut(&place_.position, position);
  }
  return S_FALSE;
}

HRESULT CEnumSourceContext::GetCount(uint32_t* count) {
  if (count == nullptr) return E_POINTER;
  if (manager_->Contexts()->edition != place_.edition) return E_FAIL;
  return StoreOut(count, static_cast<uint32_t>(place_.size));
}

}  // namespace zvmp::source
