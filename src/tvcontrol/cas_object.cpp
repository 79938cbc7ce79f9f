#include "tvcontrol/cas_object.h"

#include "framework/accessors.h"
#include "platform/text.h"

namespace zvmp {
namespace {

struct StatusName {
  uint32_t code;
  std::u16string_view name;
};

constexpr std::u16string_view kNameOfAnyOther = u"CA_STATUS_FAIL";
constexpr StatusName kStatusNames[] = {
    {CA_STATUS_OK, u"CA_STATUS_OK"},
    {CA_STATUS_HW_ERROR, u"CA_STATUS_HW_ERROR"},
    {CA_STATUS_NO_AUTHORIZATION, u"CA_STATUS_NO_AUTHORIZATION"},
    {CA_STATUS_NO_MATCHED_CAS, u"CA_STATUS_NO_MATCHED_CAS"},
    {CA_STATUS_FORBIDDEN, u"CA_STATUS_FORBIDDEN"},
};

bool IsExtendedInterface(const GUID& iid) { return iid == ICAStatusEx::kIid || iid == ICAStatusExSetup::kIid; }

}  // namespace

void* CCasObject::FindInterface(const GUID& iid) {
  if (iid == ICAStatus::kIid) return static_cast<ICAStatus*>(this);
  if (iid == ICAStatusSetup::kIid) return static_cast<ICAStatusSetup*>(this);
  return IsExtendedInterface(iid) && !extended_ ? nullptr : ComExtension::FindInterface(iid);
}

HRESULT CCasObject::GetStatus(uint32_t* code, char16_t* name, uint32_t size) {
  if (code == nullptr) return E_INVALIDARG;
  *code = status_;
  if (name == nullptr) return S_OK;

  std::fill_n(name, size, u'\0');
  const auto* row = std::ranges::find(kStatusNames, *code, &StatusName::code);
  const std::u16string_view text =
      row != std::end(kStatusNames) && row->name.size() < size ? row->name : kNameOfAnyOther;
  if (text.size() < size) CopyText(text, {name, size});
  return S_OK;
}

HRESULT CCasObject::SetStatus(uint32_t code, uint32_t* changed) {
  return StoreOut(changed, status_.exchange(code) != code, S_OK);
}

HRESULT CCasObject::Lend(const Field& field, const char16_t** out) {
  const std::lock_guard lock(mutex_);
  return Guarded([&] { return StoreOut(out, lent_texts_.insert(field.text).first->c_str(), E_INVALIDARG); });
}

HRESULT CCasObject::Store(Field& field, const char16_t* text, uint32_t length) {
  if (text == nullptr || length > field.longest_given) return E_INVALIDARG;
  uint32_t used = 0;
  while (used < std::min(length, field.longest_kept) && text[used] != u'\0') ++used;
  const std::lock_guard lock(mutex_);
  return Guarded([&] {
    field.text.assign(text, used);
    return S_OK;
  });
}

HRESULT CreateCasObject(const GUID& iid, ICAStatus** out) {
  if (out == nullptr) return E_INVALIDARG;
  return CreateInstance<CCasObject>(ICAStatus::kIid, reinterpret_cast<void**>(out), IsExtendedInterface(iid));
}

}  // namespace zvmp
