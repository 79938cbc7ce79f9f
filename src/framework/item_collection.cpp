/*
 * Makes value items and keeps an append-only list of objects under a lock. The list stores each
 * object's IUnknown identity and asks for the item interface only on fetching.
 */
#include "framework/item_collection.h"

namespace zvmp {

void* CValueItem::FindInterface(const GUID& iid) {
  return ComExtension::FindInterface(iid == IID_IValueItemAlias ? IID_IValueItem : iid);
}

HRESULT CreateValueItem(const GUID& iid, void** out) {
  return out == nullptr ? E_INVALIDARG : CreateInstance<CValueItem>(iid, out);
}

HRESULT CItemCollection::GetCount(uint32_t* out) {
  const CAutoLock lock(lock_);
  return StoreOut(out, static_cast<uint32_t>(items_.size()), E_INVALIDARG);
}

HRESULT CItemCollection::GetItem(uint32_t index, IValueItem** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  const CAutoLock lock(lock_);
  if (index >= items_.size()) return E_INVALIDARG;
  // Add takes any object, so one without the item interface fails only here, with its own
  // QueryInterface result.
  return items_[index]->QueryInterface(IID_IValueItemAlias, reinterpret_cast<void**>(out));
}

HRESULT CItemCollection::Add(IUnknown* item) {
  if (item == nullptr) return E_INVALIDARG;
  // Queried before the lock is taken, so the item's own code does not run under it.
  ComPtr<IUnknown> identity = Query<IUnknown>(item);
  if (!identity) return E_NOINTERFACE;
  return Guarded([&] {
    const CAutoLock lock(lock_);
    items_.push_back(std::move(identity));
    return S_OK;
  });
}

void* CItemCollection::FindInterface(const GUID& iid) {
  return ComExtension::FindInterface(iid == IID_IItemCollectionAlias ? IID_IItemCollection : iid);
}

}  // namespace zvmp
