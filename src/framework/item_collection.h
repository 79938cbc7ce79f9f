// The objects behind IValueItem and IItemCollection.
#pragma once

#include <array>
#include <vector>

#include "framework/accessors.h"
#include "framework/lock.h"
#include "zvmp/com_object.h"
#include "zvmp/item_collection.h"

namespace zvmp {

/// Has no lock: it is filled before it is handed on.
class CValueItem final : public ComObject<IValueItem> {
 public:
  HRESULT Get0(uint32_t* out) override { return StoreOut(out, values_[0], E_INVALIDARG); }
  HRESULT Get1(uint32_t* out) override { return StoreOut(out, values_[1], E_INVALIDARG); }
  HRESULT Get2(uint32_t* out) override { return StoreOut(out, values_[2], E_INVALIDARG); }
  HRESULT Get3(uint32_t* out) override { return StoreOut(out, values_[3], E_INVALIDARG); }
  // The address of a member is never null, so the setters, unlike the getters, name no error for
  // that case.
  HRESULT Set0(uint32_t value) override { return StoreOut(&values_[0], value); }
  HRESULT Set1(uint32_t value) override { return StoreOut(&values_[1], value); }
  HRESULT Set2(uint32_t value) override { return StoreOut(&values_[2], value); }
  HRESULT Set3(uint32_t value) override { return StoreOut(&values_[3], value); }

 private:
  void* FindInterface(const GUID& iid) override;

  // The first two values start as not measured and the last two as 0, so an unset value can be
  // told apart only in the first two.
  std::array<uint32_t, 4> values_ = {kValueNotMeasured, kValueNotMeasured, 0, 0};
};

HRESULT CreateValueItem(const GUID& iid, void** out);

// No method removes or reorders entries, so an index that was once below the count keeps naming
// the same object.
class CItemCollection final : public ComObject<IItemCollection> {
 public:
  HRESULT GetCount(uint32_t* out) override;
  HRESULT GetItem(uint32_t index, IValueItem** out) override;
  HRESULT Add(IUnknown* item) override;

 private:
  void* FindInterface(const GUID& iid) override;

  CriticalSection lock_;
  // One reference per Add, held until the collection goes. An object added twice is listed twice.
  std::vector<ComPtr<IUnknown>> items_;
};

}  // namespace zvmp
