// The enumerators of the player's two lists.
#pragma once

#include <memory>
#include <vector>

#include "framework/lock.h"
#include "guide/enumerator.h"
#include "zvmp/player.h"

namespace zvmp {

/// A list that outlives the player for as long as an enumerator needs it.
template <typename Item>
using SharedList = Shared<std::vector<ComPtr<Item>>>;

/// Walks a copy of a list, which it takes when it is made and at `Reset`.
template <typename Interface>
class CopyEnumerator final : public ComObject<Interface> {
 public:
  using Item = typename Interface::Item;

  CopyEnumerator(const char16_t* description, std::shared_ptr<const SharedList<Item>> list)
      : ComObject<Interface>(description), list_(std::move(list)) {
    TakeCopy();
  }
  CopyEnumerator(const CopyEnumerator& other)
      : ComObject<Interface>(other.ClassDescription()),
        list_(other.list_),
        items_(other.items_),
        cursor_(other.cursor_) {}

  HRESULT Clone(Interface** out) override { return StoreNew<CopyEnumerator>(out, *this); }
  HRESULT Next(uint32_t wanted, Item** items, uint32_t* fetched) override {
    const HRESULT result = cursor_.Next(
        wanted, items, fetched, [this](uint32_t index, Item** out) { return StoreObject(out, items_[index]); });
    if (result == S_FALSE) std::fill(items + (fetched != nullptr ? *fetched : 0), items + wanted, nullptr);
    return result;
  }
  HRESULT Reset() override {
    return Guarded([this] { return TakeCopy(); });
  }
  HRESULT Skip(uint32_t count) override { return cursor_.Skip(count); }
  HRESULT GetCount(uint32_t* out) override { return StoreOut(out, cursor_.count); }

 private:
  HRESULT TakeCopy() {
    items_ = list_->Get();
    return Assign(cursor_, ListCursor{.count = static_cast<uint32_t>(items_.size())});
  }

  const std::shared_ptr<const SharedList<Item>> list_;
  std::vector<ComPtr<Item>> items_;
  ListCursor cursor_;
};

using CEnumMediaComponents = CopyEnumerator<IEnumMediaComponents>;
using CEnumObjects = CopyEnumerator<IEnumObjects>;

}  // namespace zvmp
