// One emergency alert.
#pragma once

#include <vector>

#include "framework/lock.h"
#include "platform/clock.h"
#include "tvcontrol/alerts/area_names.h"
#include "zvmp/alert.h"
#include "zvmp/com_object.h"

namespace zvmp {

// One alert behind two interfaces, which work on the same fields under the same lock. The simple
// setters and getters go through `Set` and `Get`, while those that handle several fields or a list
// take the lock themselves. Only `CheckDue` ties the fields together: it weighs start, duration
// and state, and updates `active_` and `started_`.
class CEasEvent final : public ComObject<IEasEvent, IEasAlert> {
 public:
  /// `country` is an ISO 3166 three-letter code, and picks the area names.
  explicit CEasEvent(std::string_view country) : ComExtension(u"Zelvan EAS Event Object"), area_names_(country) {}

  HRESULT SetId(uint32_t id) override { return Set(id_, id); }
  HRESULT SetActive(uint32_t active) override { return Set(active_, active); }
  HRESULT GetState(uint32_t* out) override { return Get(state_, out); }
  HRESULT SetSourceType(uint32_t source_type) override { return Set(source_type_, source_type); }
  HRESULT SetAuxValue(uint32_t value) override { return Set(aux_value_, value); }
  HRESULT SetAreaCodes(const uint32_t* codes, uint32_t count) override;
  HRESULT SetCategory(uint32_t category, uint32_t type) override;
  HRESULT SetLevel(uint32_t level) override { return Set(level_, level); }
  HRESULT SetHandled(uint32_t handled) override { return Set(handled_, handled); }
  HRESULT GetLanguageDescriptorCount(uint32_t* out) override;
  HRESULT GetLanguageDescriptor(uint32_t index, IEasLanguageDescriptor** out) override;
  HRESULT AddLanguageDescriptor(IUnknown* descriptor) override;
  HRESULT SetStartTime(const SYSTEMTIME* start, uint32_t duration) override;
  HRESULT GetStartTime(SYSTEMTIME* start, uint32_t* duration) override;
  HRESULT CheckDue(const SYSTEMTIME* now, uint32_t* due) override;

  HRESULT GetId(uint32_t* out) override { return Get(id_, out); }
  HRESULT SetState(uint32_t state) override { return Set(state_, state); }
  HRESULT GetActive(uint32_t* out) override { return Get(active_, out); }
  HRESULT GetSourceType(uint32_t* out) override { return Get(source_type_, out); }
  HRESULT GetAuxValue(uint32_t* out) override { return Get(aux_value_, out); }
  HRESULT GetAreaCodes(uint32_t* buffer, uint32_t* count) override;
  HRESULT GetAreaName(uint32_t area_code, char16_t* buffer, uint32_t* length) override;
  HRESULT GetCategory(uint32_t* category, uint32_t* type) override;
  HRESULT GetLevel(uint32_t* out) override { return Get(level_, out); }
  HRESULT GetHandled(uint32_t* out) override { return Get(handled_, out); }
  HRESULT EnumLanguageDescriptors(IEnumEasLanguageDescriptors** out) override;

 private:
  HRESULT Get(const uint32_t& field, uint32_t* out);
  HRESULT Set(uint32_t& field, uint32_t value);

  // Filled by the constructor and constant from then on, so it is read without the lock.
  const AreaNames area_names_;
  CriticalSection lock_;
  // A provisional value until `SetId`; two alerts made within the same tick begin with the same
  // one.
  uint32_t id_ = platform::TickCount();
  // Set by the first `CheckDue` that falls within the alert's time. Nothing sets it back, not even
  // a new start time.
  bool started_ = false;
  // Already 1 before the start. `CheckDue` writes 1 or 0 over whatever `SetActive` stored.
  uint32_t active_ = 1;
  // Changed by `SetState` alone; `CheckDue` merely reads it.
  uint32_t state_ = kEasStateNew;
  uint32_t source_type_ = 0;
  uint32_t aux_value_ = 0;
  std::vector<uint32_t> area_codes_;
  uint32_t category_ = 0;
  uint32_t type_ = 0;
  uint32_t level_ = 0;
  uint32_t handled_ = 0;
  // 0 while no valid start is set.
  FILETIME start_ = 0;
  // In seconds; 0 means that the alert has no end.
  uint32_t duration_ = 0;
  // Only ever grows, so an index below a count read earlier stays valid.
  std::vector<ComPtr<IEasLanguageDescriptor>> descriptors_;
};

}  // namespace zvmp
