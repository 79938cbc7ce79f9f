/*
 * Keeps the values of a component behind a mutex, and components in an ordered list. A component
 * gives out its type as a new object, so a change to that object counts only once SetType brings
 * it back. The list edits its items inside Modify and reads tags and categories through
 * IComponent, so its searches do not depend on the class of the items.
 */
#include "guide/component.h"

#include "platform/text.h"

namespace zvmp {
namespace {

ComponentTypeValues ReadType(IComponentType& type) {
  return {ValueOf(type, &IComponentType::GetCategory), ValueOf(type, &IComponentType::GetSubtype),
          ValueOf(type, &IComponentType::GetTypeGuid1), ValueOf(type, &IComponentType::GetTypeGuid2)};
}

std::optional<ComponentCategory> CategoryOf(const ComPtr<IComponent>& component) {
  const auto type = TypeOf(*component);
  return type ? std::optional(type->category) : std::nullopt;
}

}  // namespace

std::optional<ComponentTypeValues> TypeOf(IComponent& component) {
  const auto type = ObjectOf(component, &IComponent::GetType);
  return type ? std::optional(ReadType(*type)) : std::nullopt;
}

std::optional<ComponentCategory> SelectionGroup(ComponentCategory category) {
  using enum ComponentCategory;
  // Captions and subtitles share one group, so they compete for the same selection. The range test
  // below relies on the order of the enumerators; a category outside it has no group.
  if (category == kCaption) return kSubtitle;
  return category >= kVideo && category <= kSubtitle ? std::optional(category) : std::nullopt;
}

ComponentValues CComponent::Values() const {
  const std::lock_guard lock(mutex_);
  return values_;
}

// The member pointer lets one getter serve the uint32_t fields, with the lock taken in one place.
HRESULT CComponent::Get(uint32_t ComponentValues::* field, uint32_t* out) const {
  const std::lock_guard lock(mutex_);
  return StoreOut(out, values_.*field);
}

HRESULT CComponent::Set(uint32_t ComponentValues::* field, uint32_t value) {
  const std::lock_guard lock(mutex_);
  return Assign(values_.*field, value);
}

HRESULT CComponent::Clone(IComponent** out) {
  const std::lock_guard lock(mutex_);
  return StoreNew<CComponent>(out, values_);
}

HRESULT CComponent::GetName(char16_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return E_POINTER;
  const std::lock_guard lock(mutex_);
  // Without a name the call succeeds and leaves the buffer and the length untouched.
  if (!values_.name) return S_OK;
  // `*length` is the room here and must be used before the next statement overwrites it with the
  // length to report.
  CopyText(*values_.name, {buffer, *length});
  *length =
      values_.stated_name_length != 0 ? values_.stated_name_length : static_cast<uint32_t>(values_.name->size());
  return S_OK;
}

HRESULT CComponent::GetType(IComponentType** out) {
  const std::lock_guard lock(mutex_);
  return values_.type ? StoreNew<CComponentType>(out, *values_.type) : E_POINTER;
}

HRESULT CComponent::GetData(const uint8_t** data, int32_t* size) {
  if (data == nullptr || size == nullptr) return E_POINTER;
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    // The caller gets a bare pointer, so the block is copied to `lent_blocks_`, where it remains
    // when SetData replaces the value. An equal block is lent again, which keeps repeated calls
    // from adding copies.
    auto block = std::ranges::find(lent_blocks_, values_.data);
    if (block == lent_blocks_.end()) block = lent_blocks_.insert(block, values_.data);
    *data = block->empty() ? nullptr : block->data();
    *size = static_cast<int32_t>(block->size());
    return S_OK;
  });
}

HRESULT CComponent::SetName(const char16_t* text, int32_t length) {
  if (text == nullptr) return E_POINTER;
  if (length < 1) return E_INVALIDARG;
  const std::lock_guard lock(mutex_);
  // Kept beside the text, because GetName reports this number in place of the text's own size.
  values_.stated_name_length = static_cast<uint32_t>(length);
  return AssignText(values_.name, text, values_.stated_name_length);
}

HRESULT CComponent::SetType(IComponentType* type) {
  if (type == nullptr) return E_POINTER;
  // Read before locking, so that no call into the caller's object is made with the mutex held.
  const ComponentTypeValues copy = ReadType(*type);
  const std::lock_guard lock(mutex_);
  return Assign(values_.type, copy);
}

HRESULT CComponent::SetData(const void* data, int32_t size) {
  if (data == nullptr || size < 1) return E_POINTER;
  const ByteSpan block(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  const std::lock_guard lock(mutex_);
  return Guarded([&] { return Assign(values_.data, ToBytes(block)); });
}

HRESULT CComponent::IsEqual(IComponent* other, uint32_t* equal) {
  if (other == nullptr || equal == nullptr) return E_INVALIDARG;
  // Each getter takes the lock itself, so it must not be held here. Names and data are not
  // compared, and a component without a type equals nothing, itself included.
  const auto same = [&](auto getter) { return ValueOf(*this, getter) == ValueOf(*other, getter); };
  const auto type = TypeOf(*this);
  *equal = same(&IComponent::GetTag) && same(&IComponent::GetPid) && same(&IComponent::GetPcrPid) &&
           same(&IComponent::GetServiceKey) && type && type == TypeOf(*other);
  return S_OK;
}

HRESULT CComponent::CopyFrom(IComponent* source) {
  const auto component = Query<CComponent>(source);
  if (!component) return E_INVALIDARG;
  return Guarded([&] {
    // Copied before this object's mutex is taken, so that two are never held at once. Otherwise
    // two components copying from each other could deadlock, and one copying from itself would
    // lock its mutex twice.
    ComponentValues copy = component->Values();
    const std::lock_guard lock(mutex_);
    values_ = std::move(copy);
    return S_OK;
  });
}

HRESULT CComponents::Add(IComponent* component, int32_t* index) {
  if (component == nullptr || index == nullptr) return E_POINTER;
  return Modify([&](List::Items& items) {
    items.emplace_back(component);
    return StoreOut(index, static_cast<int32_t>(items.size() - 1));
  });
}

HRESULT CComponents::Clone(IComponents** out) {
  return Modify([&](const List::Items& items) { return StoreNew<CComponents>(out, items); });
}

HRESULT CComponents::EnumComponents(IEnumComponents** out) { return StoreNew<CEnumComponents>(out, this, list_); }

HRESULT CComponents::GetItem(int32_t index, IComponent** out) {
  if (out == nullptr) return E_POINTER;
  const auto component = list_.At(index);
  return component ? StoreObject(out, component) : E_INVALIDARG;
}

HRESULT CComponents::InsertAt(int32_t index, IComponent* component) {
  if (component == nullptr) return E_POINTER;
  return Modify([&](List::Items& items) {
    // An index equal to the size is allowed and appends, whereas RemoveAt needs an existing item.
    if (index < 0 || index > std::ssize(items)) return E_INVALIDARG;
    items.emplace(items.begin() + index, component);
    return S_OK;
  });
}

HRESULT CComponents::RemoveAt(int32_t index) {
  return Modify([&](List::Items& items) {
    if (index < 0 || index >= std::ssize(items)) return E_INVALIDARG;
    items.erase(items.begin() + index);
    return S_OK;
  });
}

HRESULT CComponents::EnumCategory(ComponentCategory category, IEnumComponents** out) {
  // Relies on kData being the last category.
  if (out == nullptr || category > ComponentCategory::kData) return E_INVALIDARG;
  *out = nullptr;
  return Guarded([&] {
    List::Items items = list_.Snapshot();
    // Works on a snapshot, so the list itself keeps its items. A component without a type takes on
    // the wanted category here and is therefore kept for any category asked for.
    std::erase_if(items, [&](const auto& item) { return CategoryOf(item).value_or(category) != category; });
    const HRESULT result = MakeObject<CComponents>(items)->EnumComponents(out);
    // An empty result still hands out an enumerator; S_FALSE only tells the caller that it has
    // nothing to give.
    return Succeeded(result) && items.empty() ? S_FALSE : result;
  });
}

HRESULT CComponents::FindByTag(uint32_t tag, IComponent** out, int32_t* index) {
  if (out == nullptr || index == nullptr) return E_INVALIDARG;
  return Modify([&](const List::Items& items) {
    // The first match wins when several components have the same tag.
    const auto found =
        std::ranges::find(items, tag, [](const auto& item) { return ValueOf(*item, &IComponent::GetTag); });
    if (found == items.end()) return E_FAIL;
    *index = static_cast<int32_t>(found - items.begin());
    return StoreObject(out, *found);
  });
}

HRESULT CComponents::RemoveCategory(ComponentCategory category) {
  if (category > ComponentCategory::kData) return E_INVALIDARG;
  return Modify([&](List::Items& items) {
    // Here a component without a type matches no category and stays, unlike in EnumCategory.
    std::erase_if(items, [&](const auto& item) { return CategoryOf(item) == category; });
    return S_OK;
  });
}

}  // namespace zvmp
