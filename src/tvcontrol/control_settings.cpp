/*
 * Keeps settings by id and gives access to them as numbers or texts. With finds a setting, checks
 * its kind and runs the access under the lock; the setters then call Apply after the lock is
 * released. Find hands out shared ownership, so a setting in use survives Clear.
 */
#include "tvcontrol/control_settings.h"

#include "platform/text.h"

namespace zvmp {
namespace {

// GetSettingIds looks no further than this, so a setting added under a higher id would work but
// not be listed.
constexpr uint32_t kLastSettingId = 29;
constexpr bool kAsText = true;
constexpr bool kAsNumber = false;

}  // namespace

template <typename Use>
HRESULT ControlSettings::With(uint32_t id, bool as_text, Use use) {
  // Find locks mutex_ itself, and a std::mutex can't be taken twice by one thread, so it has to
  // run before the lock below.
  const Setting setting = Find(id);
  if (!setting) return E_NOTIMPL;
  if ((setting->GetKind() == CSettingProperty::Kind::kString) != as_text) return E_INVALIDARG;
  const std::lock_guard lock(mutex_);
  return use(*setting);
}

void ControlSettings::AddRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t fallback,
                               ApplyFunction apply) {
  const auto setting = std::make_shared<CIntRangeProperty>(std::move(apply));
  setting->SetRange(minimum, maximum, fallback);
  Add(id, setting);
}

void ControlSettings::AddList(uint32_t id, std::span<const uint32_t> values, ApplyFunction apply) {
  const auto setting = std::make_shared<CValueListProperty>(std::move(apply));
  // The list must not be empty, since front() needs a first value.
  setting->SetValues(values, values.front());
  Add(id, setting);
}

void ControlSettings::AddPath(uint32_t id, ApplyFunction apply) {
  const auto setting = std::make_shared<CStringProperty>(std::move(apply));
  setting->SetMaxLength(kMaxPath);
  Add(id, setting);
}

void ControlSettings::Clear() {
  const std::lock_guard lock(mutex_);
  settings_.clear();
}

// Gives nothing for a setting that holds a text, too.
std::optional<int32_t> ControlSettings::Number(uint32_t id) {
  int32_t value = 0;
  return Succeeded(GetSettingValue(id, &value)) ? std::optional(value) : std::nullopt;
}

std::optional<std::u16string> ControlSettings::Text(uint32_t id) {
  char16_t text[kMaxPath] = {};
  uint32_t length = kMaxPath;
  if (Failed(GetSettingString(id, &length, text))) return std::nullopt;
  return text;
}

HRESULT ControlSettings::GetSettingIds(uint32_t* count, uint32_t* ids) {
  if (count == nullptr || ids == nullptr) return E_POINTER;
  // The count comes in as the array's room and goes out as the number of ids written.
  const uint32_t room = std::exchange(*count, 0);
  const std::lock_guard lock(mutex_);
  for (uint32_t id = 0; id <= kLastSettingId; ++id) {
    // S_FALSE means that the array was full before the last possible id had been looked at: two
    // settings with ids 3 and 7 and room for two end here.
    if (*count == room) return S_FALSE;
    if (settings_.contains(id)) ids[(*count)++] = id;
  }
  return S_OK;
}

// A setting's list and range never change, so these two need no lock.
HRESULT ControlSettings::GetSettingValueList(uint32_t id, uint32_t* count, uint32_t* values) {
  if (count == nullptr || values == nullptr) return E_POINTER;
  const Setting setting = Find(id);
  auto room = static_cast<int32_t>(*count);
  return setting ? setting->GetValueList(room, values, &room) : E_NOINTERFACE;
}

HRESULT ControlSettings::GetSettingRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* fallback) {
  if (minimum == nullptr || maximum == nullptr || fallback == nullptr) return E_POINTER;
  const Setting setting = Find(id);
  return setting ? setting->GetRange(minimum, maximum, fallback) : E_NOINTERFACE;
}

HRESULT ControlSettings::GetSettingValue(uint32_t id, int32_t* value) {
  if (value == nullptr) return E_POINTER;
  return With(id, kAsNumber, [&](CSettingProperty& setting) { return setting.GetValue(value, sizeof *value); });
}

HRESULT ControlSettings::SetSettingValue(uint32_t id, int32_t value) {
  const HRESULT result =
      With(id, kAsNumber, [&](CSettingProperty& setting) { return setting.SetValue(&value, sizeof value); });
  if (Failed(result)) return result;
  // Looked up again, since the table may have been cleared after the value was stored. What Apply
  // answers is not passed on.
  if (const Setting setting = Find(id)) setting->Apply();
  return S_OK;
}

HRESULT ControlSettings::GetSettingString(uint32_t id, uint32_t* length, char16_t* text) {
  if (length == nullptr) return E_POINTER;
  return With(id, kAsText, [&](CSettingProperty& setting) {
    // The length comes in as room for the closing null too, and goes out without it, or as 0 on
    // failure.
    const HRESULT result = setting.GetValue(text, *length);
    *length = Succeeded(result) ? static_cast<uint32_t>(TextOrEmpty(text).size()) : 0;
    return result;
  });
}

// Stores the text first, so that an apply function that reads the setting finds the new value. If
// that function refuses, the previous text is put back without being applied again.
HRESULT ControlSettings::SetSettingString(uint32_t id, const char16_t* text) {
  const Setting setting = Find(id);
  const std::u16string previous = Text(id).value_or(u"");
  HRESULT result = StoreText(id, text);
  if (Failed(result)) return result;
  result = setting->Apply();
  if (Failed(result)) StoreText(id, previous.c_str());
  return result;
}

void ControlSettings::Add(uint32_t id, Setting setting) {
  const std::lock_guard lock(mutex_);
  // An id that is added twice keeps the later setting.
  settings_[id] = std::move(setting);
}

ControlSettings::Setting ControlSettings::Find(uint32_t id) {
  const std::lock_guard lock(mutex_);
  const auto found = settings_.find(id);
  return found != settings_.end() ? found->second : nullptr;
}

HRESULT ControlSettings::StoreText(uint32_t id, const char16_t* text) {
  // Counts the closing null: "abc" has size 4, and a null text is measured as an empty one of size
  // 1.
  const auto size = static_cast<uint32_t>(TextOrEmpty(text).size() + 1);
  return With(id, kAsText, [&](CSettingProperty& setting) { return setting.SetValue(text, size); });
}

}  // namespace zvmp
