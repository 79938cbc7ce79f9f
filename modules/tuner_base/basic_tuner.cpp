/*
 * Keeps the state that tuner drivers share: the running state, the data switch, the host's
 * callbacks and the place tuned to. A driver resolves a request with NameOf, then reports the
 * outcome through SetTuned or SetUntuned, from which Signal and GetProperty answer. The callbacks
 * and the place are guarded by mutex_, which is released before a callback runs.
 */
#include "tuner_base/basic_tuner.h"

#include "platform/text.h"

namespace zvmp {
namespace {

constexpr uint32_t kPerfectQuality = 100;

struct OneMeasurement {
  uint32_t count = 1;
  TunerSignal signal;
};

}  // namespace

TunerResult BasicTuner::Open(const TunerDeviceRecord*, TunerStandard standard) {
  standard_ = standard;
  state_ = TunerState::kRunning;
  return TunerResult::kOk;
}

// The tuned place is kept. NetTuner calls this before it cancels its connection, so that a connect
// that starts later finds the tuner idle and gives up.
TunerResult BasicTuner::Stop() {
  state_ = TunerState::kIdle;
  return TunerResult::kOk;
}

TunerResult BasicTuner::EnableData() {
  data_on_ = true;
  return TunerResult::kOk;
}

TunerResult BasicTuner::DisableData() {
  data_on_ = false;
  return TunerResult::kOk;
}

TunerResult BasicTuner::SetProperty(const TunerProperty* property) {
  const std::lock_guard lock(mutex_);
  switch (property->id) {
    case TunerPropertyId::kEventCallback: on_event_ = property->AsCallback<TunerEventCallback>(); break;
    case TunerPropertyId::kNameCallback: on_name_ = property->AsCallback<TunerNameCallback>(); break;
    case TunerPropertyId::kUrlCallback: on_url_ = property->AsCallback<TunerNameCallback>(); break;
    case TunerPropertyId::kRepeatBlocks: repeat_blocks_ = static_cast<uint32_t>(property->first); break;
    case TunerPropertyId::kScanMode: scan_mode_ = static_cast<uint32_t>(property->first); break;
    default: return TunerResult::kUnsupported;
  }
  return TunerResult::kOk;
}

TunerResult BasicTuner::GetProperty(TunerProperty* property) {
  switch (property->id) {
    case TunerPropertyId::kRepeatBlocks: return property->Answer(repeat_blocks_.load());
    case TunerPropertyId::kScanMode: return property->Answer(scan_mode_.load());
    // Signal takes mutex_ itself through IsTuned, so a lock around the whole switch would take it
    // twice.
    case TunerPropertyId::kSignal: return property->Answer(Signal());
    case TunerPropertyId::kMeasurements: return property->Answer(OneMeasurement{.signal = Signal()});
    case TunerPropertyId::kTunedPlace: {
      const std::lock_guard lock(mutex_);
      return property->Answer(place_.value_or(TunedPlace()));
    }
    default: return TunerResult::kUnsupported;
  }
}

TunerSignal BasicTuner::Signal() const {
  // Quality is not measured: a tuned stream reports 100, an untuned one an unknown error rate.
  if (!IsTuned()) return {.error_rate = TunerSignal::kUnknownRate};
  return {.tuned = 1, .lock = TunerSignal::kLocked, .quality = kPerfectQuality, .second_quality = kPerfectQuality};
}

void BasicTuner::SetTuned(const TuneRequest& request) {
  TunedPlace place;
  if (request.extra_kind == TuneExtraKind::kName) {
    place.kind = LocatorKind::kName;
    CopyText(TextOrEmpty(reinterpret_cast<const char16_t*>(request.extra)), place.name);
  } else if (request.extra_kind == TuneExtraKind::kChannel) {
    place = {.kind = LocatorKind::kChannel, .words = {static_cast<uint32_t>(request.extra), 0}};
  } else {
    place = {.words = {request.frequency_hz, request.bandwidth_hz}};
  }
  const std::lock_guard lock(mutex_);
  place_ = place;
}

void BasicTuner::SetUntuned() {
  const std::lock_guard lock(mutex_);
  place_.reset();
}

bool BasicTuner::IsTuned() const {
  const std::lock_guard lock(mutex_);
  return place_.has_value();
}

void BasicTuner::Raise(TunerEvent event, uint32_t word, const void* pointer) const {
  std::unique_lock lock(mutex_);
  // Copied under the lock and called without it, so that the host may set or read properties from
  // within its callback.
  const TunerEventCallback callback = on_event_;
  lock.unlock();
  if (callback) callback.function(callback.context, event, word, pointer);
}

std::u16string BasicTuner::NameOf(const TuneRequest& request) const {
  auto* const name = reinterpret_cast<char16_t*>(request.extra);
  if (request.extra_kind != TuneExtraKind::kName || name == nullptr) return {};
  // A name already in the request wins; the host is asked only when the buffer is empty.
  if (name[0] != u'\0') return name;
  std::unique_lock lock(mutex_);
  const TunerNameCallback callback = (CapOf(standard_) & (kCapHttp | kCapMms)) != 0 ? on_url_ : on_name_;
  lock.unlock();
  char16_t answer[kMaxLocatorText] = {};
  if (!callback || callback.function(callback.context, answer, kMaxLocatorText) != 1) return {};
  // The answer is also written into the request's own buffer, where a later SetTuned reads it.
  // That buffer must therefore be writable and hold kMaxLocatorText characters.
  CopyText(FieldText(answer), {name, kMaxLocatorText});
  return name;
}

TunerResult BasicTuner::AnswerSeekable(const TunerProperty& property, bool seekable) {
  return TunerProperty::Of(property.id, property.First<uint32_t>()).Answer(uint32_t{seekable});
}

int32_t ReportDevices(std::span<const TunerDeviceRecord> devices, TunerDeviceRecord* records, int32_t capacity,
                      uint32_t record_size) {
  // The record size must match exactly, since whole records are copied into the caller's array.
  if (records == nullptr || capacity < 0 || record_size != sizeof(TunerDeviceRecord)) return -1;
  // A short array gets the first records only: with two devices and a capacity of 1, one is copied
  // and 1 returned.
  const int32_t count = std::min(capacity, static_cast<int32_t>(devices.size()));
  std::copy_n(devices.begin(), count, records);
  return count;
}

}  // namespace zvmp
