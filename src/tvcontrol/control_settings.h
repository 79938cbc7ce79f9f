// A control's table of settings.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/com_part.h"
#include "framework/setting_property.h"
#include "tvcontrol/source_control.h"

namespace zvmp {

/// Apply functions run with no lock held, so they may fire events and read settings.
class ControlSettings final : public ComPart<IControlSettings> {
 public:
  using ComPart::ComPart;
  using ApplyFunction = CSettingProperty::ApplyFunction;

  void AddRange(uint32_t id, int32_t minimum, int32_t maximum, int32_t fallback, ApplyFunction apply);
  /// The first value is the present one.
  void AddList(uint32_t id, std::span<const uint32_t> values, ApplyFunction apply);
  void AddPath(uint32_t id, ApplyFunction apply);
  void Clear();

  /// Nothing for an id that the table does not hold.
  std::optional<int32_t> Number(uint32_t id);
  std::optional<std::u16string> Text(uint32_t id);

  HRESULT GetSettingIds(uint32_t* count, uint32_t* ids) override;
  HRESULT GetSettingValueList(uint32_t id, uint32_t* count, uint32_t* values) override;
  HRESULT GetSettingRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* fallback) override;
  HRESULT GetSettingValue(uint32_t id, int32_t* value) override;
  HRESULT SetSettingValue(uint32_t id, int32_t value) override;
  HRESULT GetSettingString(uint32_t id, uint32_t* length, char16_t* text) override;
  HRESULT SetSettingString(uint32_t id, const char16_t* text) override;

 private:
  using Setting = std::shared_ptr<CSettingProperty>;

  void Add(uint32_t id, Setting setting);
  Setting Find(uint32_t id);
  /// Runs `use` under the lock. A text is never read as a number, nor a number as a text.
  template <typename Use>
  HRESULT With(uint32_t id, bool as_text, Use use);
  HRESULT StoreText(uint32_t id, const char16_t* text);

  std::mutex mutex_;
  std::map<uint32_t, Setting> settings_;
};

}  // namespace zvmp
