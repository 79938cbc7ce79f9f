/*
 * Holds the data of one alert behind a single lock and decides, each time `CheckDue` is polled,
 * whether the alert has something to announce. Times are kept as file times, with 0 for no usable
 * start. Language descriptors are given out by index or through an enumerator, which keeps a
 * reference to the alert and reads it through the same public methods.
 */
#include "tvcontrol/alerts/eas_event.h"

#include "framework/accessors.h"
#include "framework/time_span.h"
#include "platform/calendar.h"
#include "platform/text.h"

namespace zvmp {
namespace {

/// 0 for a time that does not exist.
FILETIME WholeSecondsOf(const SYSTEMTIME& time) {
  SYSTEMTIME whole;
  CopyDateTime(time, whole);
  return platform::SystemTimeToFileTime(whole).value_or(0);
}

// Walks the descriptors by index up to the count taken at the last `Reset`; later additions show
// only after another one. Its lock is taken before the alert's, never the other way round.
class CEnumEasLanguageDescriptors final : public ComObject<IEnumEasLanguageDescriptors> {
 public:
  explicit CEnumEasLanguageDescriptors(IEasEvent* alert)
      : ComExtension(u"Zelvan EAS Language Descriptor Enumulator Object"), alert_(alert) {
    Reset();
  }

  HRESULT Next(uint32_t count, IEasLanguageDescriptor** out, uint32_t* fetched) override {
    if (out == nullptr || count > 1) return E_INVALIDARG;
    StoreOut(fetched, 0);
    if (count == 0) return S_OK;
    const CAutoLock lock(lock_);
    if (position_ == count_) return S_FALSE;
    const HRESULT result = alert_->GetLanguageDescriptor(position_++, out);
    if (Succeeded(result)) StoreOut(fetched, 1);
    return result;
  }

  HRESULT Reset() override {
    const CAutoLock lock(lock_);
    position_ = 0;
    return alert_->GetLanguageDescriptorCount(&count_);
  }

  HRESULT Skip(uint32_t count) override {
    const CAutoLock lock(lock_);
    // `position_` never exceeds `count_`, so the subtraction cannot wrap, while a sum with a huge
    // `count` could. At 1 of 3, skipping 2 reaches the end; skipping 3 is refused and moves
    // nothing.
    if (count > count_ - position_) return E_INVALIDARG;
    position_ += count;
    return S_OK;
  }

  HRESULT GetCount(uint32_t* out) override {
    const CAutoLock lock(lock_);
    return StoreOut(out, count_, E_INVALIDARG);
  }

 private:
  const ComPtr<IEasEvent> alert_;
  CriticalSection lock_;
  uint32_t position_ = 0;
  uint32_t count_ = 0;
};

}  // namespace

HRESULT CEasEvent::SetAreaCodes(const uint32_t* codes, uint32_t count) {
  if (codes == nullptr || count == 0) return E_INVALIDARG;
  return Guarded([&] {
    const CAutoLock lock(lock_);
    area_codes_.assign(codes, codes + count);
    return S_OK;
  });
}

// Meant for two calls: a null buffer asks for the number, and the second call must pass exactly
// that number. With 3 codes, both 2 and 4 are refused.
HRESULT CEasEvent::GetAreaCodes(uint32_t* buffer, uint32_t* count) {
  if (count == nullptr) return E_INVALIDARG;
  const CAutoLock lock(lock_);
  if (buffer == nullptr) return StoreOut(count, static_cast<uint32_t>(area_codes_.size()));
  if (*count != area_codes_.size()) return E_INVALIDARG;
  if (area_codes_.empty()) return E_POINTER;
  std::ranges::copy(area_codes_, buffer);
  return S_OK;
}

// `length` brings the room in characters and takes back the name's length without its terminator.
// A name of 6 needs room for 7; with 6 the answer is S_FALSE, the buffer is untouched and `length`
// says 6. No lock is needed, as the names do not change after construction.
HRESULT CEasEvent::GetAreaName(uint32_t area_code, char16_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return E_POINTER;
  const std::u16string* name = area_names_.Find(area_code);
  if (name == nullptr) return E_FAIL;
  const uint32_t room = std::exchange(*length, static_cast<uint32_t>(name->size()));
  if (room <= name->size()) return S_FALSE;
  CopyText(*name, {buffer, room});
  return S_OK;
}

HRESULT CEasEvent::SetCategory(uint32_t category, uint32_t type) {
  const CAutoLock lock(lock_);
  category_ = category;
  type_ = type;
  return S_OK;
}

HRESULT CEasEvent::GetCategory(uint32_t* category, uint32_t* type) {
  if (category == nullptr || type == nullptr) return E_INVALIDARG;
  const CAutoLock lock(lock_);
  *category = category_;
  *type = type_;
  return S_OK;
}

HRESULT CEasEvent::GetLanguageDescriptorCount(uint32_t* out) {
  const CAutoLock lock(lock_);
  return StoreOut(out, static_cast<uint32_t>(descriptors_.size()), E_INVALIDARG);
}

HRESULT CEasEvent::GetLanguageDescriptor(uint32_t index, IEasLanguageDescriptor** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  const CAutoLock lock(lock_);
  return index < descriptors_.size() ? StoreObject(out, descriptors_[index]) : E_INVALIDARG;
}

HRESULT CEasEvent::AddLanguageDescriptor(IUnknown* descriptor) {
  if (descriptor == nullptr) return E_INVALIDARG;
  // Queried before the lock is taken, so the caller's object does not run under it.
  ComPtr<IEasLanguageDescriptor> reader = Query<IEasLanguageDescriptor>(descriptor);
  if (!reader) return E_NOINTERFACE;
  return Guarded([&] {
    const CAutoLock lock(lock_);
    descriptors_.push_back(std::move(reader));
    return S_OK;
  });
}

HRESULT CEasEvent::EnumLanguageDescriptors(IEnumEasLanguageDescriptors** out) {
  if (out == nullptr) return E_INVALIDARG;
  return CreateInstance<CEnumEasLanguageDescriptors>(IID_IEnumEasLanguageDescriptors, reinterpret_cast<void**>(out),
                                                     this);
}

HRESULT CEasEvent::SetStartTime(const SYSTEMTIME* start, uint32_t duration) {
  if (start == nullptr) return E_INVALIDARG;
  const CAutoLock lock(lock_);
  // A time that does not exist is stored as 0 and still answered with S_OK; `CheckDue` then fails
  // with E_FAIL.
  start_ = WholeSecondsOf(*start);
  duration_ = duration;
  return S_OK;
}

HRESULT CEasEvent::GetStartTime(SYSTEMTIME* start, uint32_t* duration) {
  if (start == nullptr || duration == nullptr) return E_INVALIDARG;
  const CAutoLock lock(lock_);
  *start = {};
  CopyDateTime(platform::FileTimeToSystemTime(start_).value_or(SYSTEMTIME{}), *start);
  *duration = duration_;
  return S_OK;
}

HRESULT CEasEvent::CheckDue(const SYSTEMTIME* now, uint32_t* due) {
  if (now == nullptr || due == nullptr) return E_INVALIDARG;
  *due = 0;
  const CAutoLock lock(lock_);
  if (start_ == 0) return E_FAIL;
  const FILETIME time = WholeSecondsOf(*now);
  if (time < start_) return S_FALSE;

  // The end itself still belongs to the alert: from 12:00:00 with 60 seconds, 12:01:00 is inside
  // and 12:01:01 is past it. The end is announced once, and only if an earlier check saw the alert
  // running.
  if (duration_ != 0 && time > platform::AddToFileTime(start_, std::chrono::seconds(duration_))) {
    if (!started_ || active_ == 0) return S_FALSE;
    active_ = 0;
  } else {
    // The first check inside the time is due whatever the state. Later ones are due again on every
    // call unless the state is one of these two.
    if (started_ && (state_ == kEasStateNew || state_ == kEasStateDealtWith)) return S_FALSE;
    started_ = true;
    active_ = 1;
  }
  *due = 1;
  return S_OK;
}

// Takes the field by reference so that its value is read only once the lock is held.
HRESULT CEasEvent::Get(const uint32_t& field, uint32_t* out) {
  const CAutoLock lock(lock_);
  return StoreOut(out, field, E_INVALIDARG);
}

HRESULT CEasEvent::Set(uint32_t& field, uint32_t value) {
  const CAutoLock lock(lock_);
  field = value;
  return S_OK;
}

}  // namespace zvmp
