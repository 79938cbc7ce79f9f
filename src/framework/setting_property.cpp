/*
 * Keeps a number or a text that is passed as an untyped pointer and a size, and checks what
 * SetValue is given before keeping it. The two number kinds share one getter and one setter, which
 * asks the virtual Allows whether the value fits. The owner gives the constraint first: until then
 * a range accepts only 0, a list accepts nothing and a text is refused.
 */
#include "framework/setting_property.h"

#include <algorithm>

#include "framework/accessors.h"
#include "framework/property_table.h"
#include "platform/text.h"

namespace zvmp {

HRESULT CNumberProperty::GetValue(void* out, uint32_t size) const {
  if (out == nullptr || size != sizeof value_) return E_INVALIDARG;
  std::memcpy(out, &value_, sizeof value_);
  return S_OK;
}

HRESULT CNumberProperty::SetValue(const void* value, uint32_t size) {
  const auto number = ReadValue<int32_t>(value, size);
  if (!number) return E_INVALIDARG;
  if (!Allows(*number)) return E_FAIL;
  value_ = *number;
  changed_ = true;
  return S_OK;
}

HRESULT CIntRangeProperty::SetRange(int32_t minimum, int32_t maximum, int32_t fallback) {
  if (fallback < minimum || fallback > maximum) return E_INVALIDARG;
  minimum_ = minimum;
  maximum_ = maximum;
  fallback_ = fallback;
  // Before anything was set, the fallback is taken even if the initial 0 would fit. If 5 was set,
  // a new range of 0 to 10 keeps it, while 6 to 10 with fallback 8 gives 8.
  if (!changed_ || !Allows(value_)) value_ = fallback;
  return S_OK;
}

HRESULT CIntRangeProperty::GetRange(int32_t* minimum, int32_t* maximum, int32_t* fallback) const {
  if (minimum == nullptr || maximum == nullptr || fallback == nullptr) return E_INVALIDARG;
  *minimum = minimum_;
  *maximum = maximum_;
  *fallback = fallback_;
  return S_OK;
}

HRESULT CValueListProperty::SetValues(std::span<const uint32_t> values, uint32_t current) {
  if (values.data() == nullptr) return E_INVALIDARG;
  values_.assign(values.begin(), values.end());
  value_ = static_cast<int32_t>(current);
  changed_ = true;
  return S_OK;
}

HRESULT CValueListProperty::GetValueList(int32_t capacity, uint32_t* values, int32_t* count) const {
  if (values == nullptr || count == nullptr || *count < 1) return E_INVALIDARG;
  const int32_t room = *count;
  *count = static_cast<int32_t>(values_.size());
  // The whole room is cleared, so entries after the copied ones read 0. With capacity 8, room 4
  // and a list of 6, four values are copied, `*count` becomes 6 and the answer is S_FALSE.
  std::fill_n(values, room, 0);
  std::copy_n(values_.begin(), std::clamp(capacity, 0, std::min(room, *count)), values);
  return room < *count ? S_FALSE : S_OK;
}

bool CValueListProperty::Allows(int32_t value) const {
  return std::ranges::find(values_, static_cast<uint32_t>(value)) != values_.end();
}

HRESULT CStringProperty::SetMaxLength(uint32_t max_length) {
  text_.clear();
  max_length_ = max_length;
  // A flag of its own, because a maximum of 0 can also be set.
  usable_ = true;
  return S_OK;
}

HRESULT CStringProperty::GetMaxLength(uint32_t* out) const { return StoreOut(out, max_length_, E_INVALIDARG); }

HRESULT CStringProperty::GetValue(void* out, uint32_t size) const {
  if (out == nullptr) return E_INVALIDARG;
  if (!usable_) return E_FAIL;
  // The terminator needs a place too: a text of 5 characters needs a size of 6.
  if (size <= text_.size()) return E_OUTOFMEMORY;
  CopyText(text_, {static_cast<char16_t*>(out), size});
  return S_OK;
}

HRESULT CStringProperty::SetValue(const void* value, uint32_t size) {
  if (value == nullptr) return E_INVALIDARG;
  if (!usable_ || size > max_length_) return E_FAIL;
  text_.clear();
  for (const auto* c = static_cast<const char16_t*>(value); text_.size() < max_length_ && *c != u'\0'; ++c)
    text_ += *c;
  return S_OK;
}

}  // namespace zvmp
