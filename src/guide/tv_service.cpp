#include "guide/tv_service.h"

#include <set>

#include "framework/locator.h"
#include "framework/property_table.h"
#include "platform/text.h"

namespace zvmp {

std::optional<uint32_t> WordProperty(ITVService& service, const GUID& id) {
  uint32_t word = 0;
  uint32_t size = sizeof word;
  return Succeeded(service.GetProperty(id, &word, &size)) ? std::optional(word) : std::nullopt;
}

bool CTVService::StoreWord(uint32_t word, void* value, const uint32_t* size) {
  if (value == nullptr || size == nullptr || *size != sizeof word) return false;
  std::memcpy(value, &word, sizeof word);
  return true;
}

bool CTVService::TakeWord(std::atomic<uint32_t>& word, const void* value, uint32_t size) {
  const auto given = ReadValue<uint32_t>(value, size);
  if (given) word = *given;
  return given.has_value();
}

HRESULT CTVService::GetProperty(const GUID& id, void* value, uint32_t* size) {
  if (value == nullptr || size == nullptr) return E_INVALIDARG;
  return id == TVServiceStatus && StoreWord(status_, value, size) ? S_OK : E_NOTIMPL;
}

HRESULT CTVService::SetProperty(const GUID& id, const void* value, uint32_t size) {
  if (value == nullptr) return E_INVALIDARG;
  return id == TVServiceStatus && TakeWord(status_, value, size) ? S_OK : E_NOTIMPL;
}

HRESULT CTVService::Clone(ITVService** out) {
  const HRESULT result = StoreNew<CTVService>(out);
  if (Failed(result)) return result;
  auto& clone = static_cast<CTVService&>(**out);
  clone.id1_ = Id1();
  clone.id2_ = Id2();
  clone.number_ = Number();
  return S_OK;
}

HRESULT CTVService::IsSameService(ITVService* other, uint32_t* same) {
  if (other == nullptr || same == nullptr) return E_INVALIDARG;
  *same = 0;
  return Guarded([&] {
    const auto same_text = [other](const OptionalText& own, auto getter) {
      return own && own == TextOf(*other, getter);
    };
    *same = ServiceType() == ValueOf(*other, &ITVService::GetServiceType) &&
            Number() == ValueOf(*other, &ITVService::GetNumber) && same_text(Text2(), &ITVService::GetText2) &&
            same_text(Name(), &ITVService::GetName);
    return S_OK;
  });
}

// Texts.

OptionalText CTVService::Name() const {
  const CAutoLock lock(text_lock_);
  return name_;
}

OptionalText CTVService::Text2() const {
  const CAutoLock lock(text_lock_);
  return text2_;
}

HRESULT CTVService::GetText(const OptionalText& field, char16_t* buffer, uint32_t* length) const {
  const CAutoLock lock(text_lock_);
  return StoreOptionalText(field, buffer, length);
}

HRESULT CTVService::SetText(OptionalText& field, const char16_t* text, uint32_t length) {
  if (text != nullptr && length == 0) return E_INVALIDARG;
  const CAutoLock lock(text_lock_);
  return AssignText(field, text, length);
}

HRESULT CTVService::SetText3(const char16_t* text, uint32_t length) {
  const CAutoLock lock(text_lock_);
  return AssignText(text3_, text, length);
}

// Locators.

std::optional<TuneLocator> CTVService::LocatorAt(uint32_t index) const {
  const CAutoLock lock(text_lock_);
  return index < locators_.size() ? std::optional(locators_[index]) : std::nullopt;
}

uint32_t CTVService::LocatorCount() const {
  const CAutoLock lock(text_lock_);
  return static_cast<uint32_t>(locators_.size());
}

std::vector<TuneLocator> CTVService::Locators() const {
  const CAutoLock lock(text_lock_);
  return locators_;
}

HRESULT CTVService::GetLocator(TuneLocator* out) {
  if (out == nullptr) return E_INVALIDARG;
  const CAutoLock lock(text_lock_);
  return locators_.empty() ? E_FAIL : StoreOut(out, locators_.front());
}

HRESULT CTVService::GetLocatorContext(uint32_t* out) {
  const CAutoLock lock(text_lock_);
  if (locators_.empty() || locators_.front().trailing_value == 0) return E_FAIL;
  return StoreOut(out, locators_.front().trailing_value, E_FAIL);
}

bool CTVService::SetLocatorContext(uint32_t value) {
  const CAutoLock lock(text_lock_);
  if (!locators_.empty()) locators_.front().trailing_value = value;
  return !locators_.empty();
}

std::vector<TuneLocator>::iterator CTVService::FindLocator(const TuneLocator& locator) {
  return std::ranges::find_if(locators_,
                              [&](const TuneLocator& listed) { return LocatorPathEquals(listed, locator); });
}

HRESULT CTVService::AddLocator(const TuneLocator* locator) {
  if (locator == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    const CAutoLock lock(text_lock_);
    if (FindLocator(*locator) != locators_.end()) return S_FALSE;
    locators_.push_back(*locator);
    return S_OK;
  });
}

HRESULT CTVService::SetPrimaryLocator(const TuneLocator* locator) {
  if (locator == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    const CAutoLock lock(text_lock_);
    auto listed = FindLocator(*locator);
    if (listed == locators_.end()) listed = locators_.insert(listed, *locator);
    std::rotate(locators_.begin(), listed, listed + 1);
    return S_OK;
  });
}

void CTVService::RemoveAllLocators() {
  const CAutoLock lock(text_lock_);
  locators_.clear();
}

HRESULT CTVService::SetLocatorText(const char16_t* text, uint32_t, uint32_t) {
  return Guarded([&] {
    const std::u16string path = ParseLocator(TextOrEmpty(text)).path;
    if (path.empty()) return S_OK;
    const TuneLocator locator = ParseLocatorPath(path);
    SetPrimaryLocator(&locator);
    return SetText3(text, UINT32_MAX);
  });
}

// The logo.

HRESULT CTVService::GetLogo(IServiceLogo** out) {
  if (out == nullptr) return E_POINTER;
  const CAutoLock lock(text_lock_);
  return logo_ ? StoreObject(out, logo_) : E_FAIL;
}

bool CTVService::UpdateLogo(const ComPtr<CServiceLogo>& logo) {
  const CAutoLock lock(text_lock_);
  if (!logo_) {
    logo_ = logo;
    return true;
  }
  // `Compare` never finds empty logos equal, which would report a change at every refresh.
  const auto empty = [](IServiceLogo& any) { return ValueOf(any, &IServiceLogo::GetSize) == 0; };
  if (logo_->Compare(logo.Get()) == S_OK || (empty(*logo_) && empty(*logo))) return false;
  return Succeeded(logo_->CopyFrom(logo.Get()));
}

// Programs and components.

HRESULT CTVService::EnumPrograms(IEnumTVPrograms** out) {
  return StoreNew<CEnumTVPrograms>(out, AsService(), programs_);
}

void CTVService::ReplacePrograms(Programs programs) {
  for (const auto& old : programs_.Exchange(std::move(programs))) old->SetChanged(1);
}

std::vector<ComPtr<CComponent>> CTVService::Components(std::optional<ComponentCategory> category) const {
  std::vector<ComPtr<CComponent>> components;
  for (const auto& item : components_->Items().Snapshot()) {
    auto component = item.As<CComponent>();
    if (component && (!category || component->Values().Category() == category))
      components.push_back(std::move(component));
  }
  return components;
}

HRESULT CTVService::MarkDefaultComponents() {
  return Guarded([&] {
    std::set<ComponentCategory> served;
    for (const auto& component : components_->Items().Snapshot()) {
      const auto type = TypeOf(*component);
      const auto group = type ? SelectionGroup(type->category) : std::nullopt;
      if (group) component->SetSelection(served.insert(*group).second ? kComponentSelected : kComponentNotSelected);
    }
    return S_OK;
  });
}

// Bundles. A partner is released outside the lock, since that may destroy it.

HRESULT CTVService::GetBundle(IEnumTVServices** out) {
  const CAutoLock lock(text_lock_);
  return bundle2_.empty() ? E_POINTER : StoreNew<CServiceBundle>(out, bundle2_);
}

HRESULT CTVService::CopyBundle1(IEnumTVServices** out) const {
  const CAutoLock lock(text_lock_);
  return bundle1_.empty() ? StoreObject(out, nullptr) : StoreNew<CServiceBundle>(out, bundle1_);
}

std::vector<ComPtr<ITVService>> CTVService::BundleServices(const Bundle& bundle) const {
  std::vector<ComPtr<ITVService>> services;
  const CAutoLock lock(text_lock_);
  for (const auto& entry : bundle) {
    if (auto service = entry.As<ITVService>()) services.push_back(std::move(service));
  }
  return services;
}

HRESULT CTVService::AddToBundle(Bundle& bundle, IUnknown* service) {
  if (service == nullptr) return E_POINTER;
  return Guarded([&] {
    const CAutoLock lock(text_lock_);
    bundle.emplace_back(service);
    return S_OK;
  });
}

HRESULT CTVService::DropBundle(Bundle& bundle) {
  Bundle dropped;
  const CAutoLock lock(text_lock_);
  dropped.swap(bundle);
  return S_OK;
}

void CTVService::ForgetPartner(ITVService* partner) {
  const ComPtr<ITVService> kept(partner);
  const CAutoLock lock(text_lock_);
  for (Bundle* bundle : {&bundle1_, &bundle2_}) {
    std::erase_if(*bundle, [&](const ComPtr<IUnknown>& entry) { return entry.As<ITVService>() == kept; });
  }
}

}  // namespace zvmp
