// Components, their types and their collection.
#pragma once

#include <list>

#include "guide/enumerator.h"
#include "platform/bytes.h"

namespace zvmp {

struct ComponentTypeValues {
  ComponentCategory category = ComponentCategory::kUnknown;
  GUID subtype;
  GUID guid1;
  GUID guid2;

  friend bool operator==(const ComponentTypeValues&, const ComponentTypeValues&) = default;
};

class CComponentType final : public ComObject<IComponentType> {
 public:
  explicit CComponentType(const ComponentTypeValues& values = {})
      : ComExtension(u"CComponentType Class"), values_(values) {}

  HRESULT Clone(IComponentType** out) override { return StoreNew<CComponentType>(out, values_); }
  HRESULT GetCategory(ComponentCategory* out) override { return StoreOut(out, values_.category); }
  HRESULT GetTypeGuid1(GUID* out) override { return StoreOut(out, values_.guid1); }
  HRESULT GetTypeGuid2(GUID* out) override { return StoreOut(out, values_.guid2); }
  HRESULT GetSubtype(GUID* out) override { return StoreOut(out, values_.subtype); }
  HRESULT SetCategory(ComponentCategory category) override { return Assign(values_.category, category); }
  HRESULT SetTypeGuid1(const GUID* guid) override { return guid ? Assign(values_.guid1, *guid) : E_POINTER; }
  HRESULT SetTypeGuid2(const GUID* guid) override { return guid ? Assign(values_.guid2, *guid) : E_POINTER; }
  HRESULT SetSubtype(const GUID* guid) override { return guid ? Assign(values_.subtype, *guid) : E_POINTER; }

 private:
  ComponentTypeValues values_;
};

/// The type of any component; nothing when it has none.
std::optional<ComponentTypeValues> TypeOf(IComponent& component);

/// All that a component holds.
struct ComponentValues {
  std::optional<ComponentTypeValues> type;
  uint32_t selection = kComponentSelectionUnset;
  uint32_t tag = 0;
  uint32_t pid = kNoId;
  uint32_t pcr_pid = kNoId;
  uint32_t service_key = kNoId;
  uint32_t language = 0;
  OptionalText name;
  /// What `GetName` reports in place of the name's own length, when not 0.
  uint32_t stated_name_length = 0;
  /// The n of a name such as "Audio NOn (eng)"; 0 for other names.
  uint32_t name_number = 0;
  Bytes data;

  ComponentCategory Category() const { return type ? type->category : ComponentCategory::kUnknown; }
  bool Selected() const { return selection == kComponentSelected; }

  friend bool operator==(const ComponentValues&, const ComponentValues&) = default;
};

/// A record as a component's data block.
template <typename Record>
Bytes ToDataBlock(const Record& record) {
  static_assert(std::has_unique_object_representations_v<Record>);
  return ToBytes({reinterpret_cast<const uint8_t*>(&record), sizeof record});
}

/// Has a lock, because refreshes and the controls rewrite it while others read.
class CComponent final : public ComObject<IComponent> {
 public:
  /// For `Query<CComponent>`, inside the library.
  static constexpr GUID kIid = MakeGuid("75E80EA6-E1D9-4C8E-ADF2-C9883E2F6D71");

  explicit CComponent(ComponentValues values = {})
      : ComExtension(u"CComponent Class"), values_(std::move(values)) {}

  ComponentValues Values() const;
  /// Changes several values in one step. `change` runs under the lock, and calls nothing that locks.
  template <typename Change>
  auto Modify(Change&& change) {
    const std::lock_guard lock(mutex_);
    return change(values_);
  }

  HRESULT Clone(IComponent** out) override;
  HRESULT GetLanguage(uint32_t* out) override { return Get(&ComponentValues::language, out); }
  HRESULT GetName(char16_t* buffer, uint32_t* length) override;
  HRESULT GetSelection(uint32_t* out) override { return Get(&ComponentValues::selection, out); }
  HRESULT SetSelection(uint32_t selection) override { return Set(&ComponentValues::selection, selection); }
  HRESULT GetType(IComponentType** out) override;
  HRESULT GetPcrPid(uint32_t* out) override { return Get(&ComponentValues::pcr_pid, out); }
  HRESULT GetPid(uint32_t* out) override { return Get(&ComponentValues::pid, out); }
  HRESULT GetServiceKey(uint32_t* out) override { return Get(&ComponentValues::service_key, out); }
  HRESULT GetData(const uint8_t** data, int32_t* size) override;
  HRESULT GetTag(uint32_t* out) override { return Get(&ComponentValues::tag, out); }
  HRESULT SetLanguage(uint32_t language) override { return Set(&ComponentValues::language, language); }
  HRESULT SetName(const char16_t* text, int32_t length) override;
  HRESULT SetType(IComponentType* type) override;
  HRESULT SetPcrPid(uint32_t pid) override { return Set(&ComponentValues::pcr_pid, pid); }
  HRESULT SetPid(uint32_t pid) override { return Set(&ComponentValues::pid, pid); }
  HRESULT SetServiceKey(uint32_t key) override { return Set(&ComponentValues::service_key, key); }
  HRESULT SetData(const void* data, int32_t size) override;
  HRESULT SetTag(uint32_t tag) override { return Set(&ComponentValues::tag, tag); }
  HRESULT IsEqual(IComponent* other, uint32_t* equal) override;
  HRESULT CopyFrom(IComponent* source) override;

 private:
  void* FindInterface(const GUID& iid) override { return iid == kIid ? this : ComExtension::FindInterface(iid); }
  HRESULT Get(uint32_t ComponentValues::* field, uint32_t* out) const;
  HRESULT Set(uint32_t ComponentValues::* field, uint32_t value);

  mutable std::mutex mutex_;
  ComponentValues values_;
  std::list<Bytes> lent_blocks_;  // Every different block that `GetData` has handed out.
};

class CComponents final : public ComObject<IComponents> {
 public:
  using List = ObjectList<IComponent>;

  explicit CComponents(List::Items items = {}) : ComExtension(u"CComponents Class"), list_(std::move(items)) {}

  List& Items() { return list_; }

  HRESULT Add(IComponent* component, int32_t* index) override;
  HRESULT Clone(IComponents** out) override;
  HRESULT EnumComponents(IEnumComponents** out) override;
  HRESULT GetCount(int32_t* out) override { return StoreOut(out, list_.Count()); }
  HRESULT GetItem(int32_t index, IComponent** out) override;
  HRESULT InsertAt(int32_t index, IComponent* component) override;
  HRESULT RemoveAt(int32_t index) override;
  HRESULT EnumCategory(ComponentCategory category, IEnumComponents** out) override;
  HRESULT FindByTag(uint32_t tag, IComponent** out, int32_t* index) override;
  HRESULT RemoveCategory(ComponentCategory category) override;

 private:
  /// Runs `HRESULT change(List::Items&)` under the list's lock.
  template <typename Change>
  HRESULT Modify(Change&& change) {
    return Guarded([&] { return list_.Modify(change); });
  }

  List list_;
};

/// The categories among which one component is selected share a group: subtitles and captions are one. Nothing for
/// a category that is not chosen from.
std::optional<ComponentCategory> SelectionGroup(ComponentCategory category);

}  // namespace zvmp
