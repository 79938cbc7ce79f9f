// The enumerators of services, programs, schedules and components.
#pragma once

#include "guide/object_list.h"
#include "guide/values.h"
#include "zvmp/guide.h"

namespace zvmp {

/// A position among `count` items.
struct ListCursor {
  uint32_t count = 0;
  uint32_t position = 0;

  uint32_t Left() const { return count - std::min(position, count); }

  HRESULT Skip(uint32_t items) {
    if (items > Left()) return S_FALSE;
    position += items;
    return S_OK;
  }

  /// `IEnumerator::Next` over `HRESULT fetch(index, Item**)`. A fetch that fails takes back what the call handed
  /// out.
  template <typename Item, typename Fetch>
  HRESULT Next(uint32_t wanted, Item** items, uint32_t* fetched, Fetch&& fetch) {
    if (items == nullptr) return E_POINTER;
    if (fetched == nullptr && wanted > 1) return E_INVALIDARG;
    HRESULT result = S_OK;
    uint32_t delivered = 0;
    while (delivered < wanted && Left() > 0) {
      result = fetch(position++, &items[delivered]);
      if (Failed(result)) break;
      ++delivered;
    }
    while (Failed(result) && delivered > 0) ComPtr<Item>::Adopt(std::exchange(items[--delivered], nullptr));
    if (fetched != nullptr) *fetched = delivered;
    return Failed(result) ? result : delivered == wanted ? S_OK : S_FALSE;
  }
};

template <typename Interface>
inline constexpr const char16_t* kEnumeratorDescription = nullptr;
template <>
inline constexpr const char16_t* kEnumeratorDescription<IEnumTVServices> = u"Zelvan CEnumTVServices Class";
template <>
inline constexpr const char16_t* kEnumeratorDescription<IEnumTVPrograms> = u"Zelvan CEnumTVPrograms Class";
template <>
inline constexpr const char16_t* kEnumeratorDescription<IEnumTVSchedules> = u"Zelvan CEnumTVSchedules Class";
template <>
inline constexpr const char16_t* kEnumeratorDescription<IEnumComponents> = u"CEnumComponents class";

/// Walks a list by index, and keeps the list's owner alive. The owners' stamps never change, so it learns a new
/// length at `Reset` only.
template <typename Interface>
class ListEnumerator final : public ComObject<Interface> {
 public:
  using Item = typename Interface::Item;

  ListEnumerator(IUnknown* owner, const ObjectList<Item>& list, std::optional<ListCursor> cursor = std::nullopt)
      : ComObject<Interface>(kEnumeratorDescription<Interface>),
        owner_(owner),
        list_(list),
        cursor_(cursor.value_or(Start())) {}

  HRESULT Clone(Interface** out) override { return StoreNew<ListEnumerator>(out, owner_.Get(), list_, cursor_); }
  HRESULT Next(uint32_t wanted, Item** items, uint32_t* fetched) override {
    return cursor_.Next(wanted, items, fetched, [this](uint32_t index, Item** out) {
      *out = list_.At(index).Detach();
      return *out != nullptr ? S_OK : E_FAIL;
    });
  }
  HRESULT Reset() override { return Assign(cursor_, Start()); }
  HRESULT Skip(uint32_t count) override { return cursor_.Skip(count); }
  HRESULT GetCount(uint32_t* out) override { return StoreOut(out, cursor_.count); }

 private:
  ListCursor Start() const { return {.count = static_cast<uint32_t>(list_.Count())}; }

  const ComPtr<IUnknown> owner_;
  const ObjectList<Item>& list_;
  ListCursor cursor_;
};

using CEnumTVServices = ListEnumerator<IEnumTVServices>;
using CEnumTVPrograms = ListEnumerator<IEnumTVPrograms>;
using CEnumTVSchedules = ListEnumerator<IEnumTVSchedules>;
using CEnumComponents = ListEnumerator<IEnumComponents>;

/// The next item; null at the end, and for a null enumerator.
template <typename Enumerator>
ComPtr<typename Enumerator::Item> NextItem(Enumerator* enumerator) {
  ComPtr<typename Enumerator::Item> item;
  if (enumerator != nullptr) enumerator->Next(1, item.Put(), nullptr);
  return item;
}

/// All that an enumerator, which may be null, has left.
template <typename Enumerator>
std::vector<ComPtr<typename Enumerator::Item>> RemainingItems(Enumerator* enumerator) {
  std::vector<ComPtr<typename Enumerator::Item>> items;
  while (auto item = NextItem(enumerator)) items.push_back(std::move(item));
  return items;
}

}  // namespace zvmp
