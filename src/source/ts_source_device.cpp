/*
 * Puts a device for transport streams on top of a tuner session: scans and PID requests go down as
 * tuner calls, and the tuner's data comes back to the client's callbacks. Stream data passes
 * through OnStreamData, first to the stream callback and then to ts_data_callback_; during a scan
 * step OnScanData serves the latter alone. A property id is tried against the two record queues
 * first, then, when setting, against the tuner pair, and last against the table of rows.
 */
#include "source/ts_source_device.h"

#include <array>

#include "framework/accessors.h"

namespace zvmp::source {
namespace {

using Device = CTSBroadcastSourceDevice;
using Row = Property<Device>;

// UINT32_MAX is the caller's way to ask for the whole stream; other numbers pass unchanged, so
// 0x100 stays 0x100.
uint32_t TunerPidOf(uint32_t pid) { return pid == UINT32_MAX ? kWholeStreamPid : pid; }

}  // namespace

constexpr Row Device::kProperties[] = {
    Row::Field<&Device::ts_data_callback_>(DEVPROP_TSDataCallback),
    Row::Of<Callback<void()>, &Device::GetTunerCallback, &Device::SetTunerCallback>(DEVPROP_TunerCallback),
    Row::Of<DeviceCaInfo, &Device::GetCaInfo>(DEVPROP_CaInfo),
};

// The session is checked before the arguments, so a device without one answers E_FAIL even to a
// null list.
HRESULT Device::ScanList(uint32_t count, const uint32_t* starts, const uint32_t* ends, const uint32_t* steps) {
  if (Session() == TunerSessionId::kNone) return E_FAIL;
  if (count == 0 || starts == nullptr || ends == nullptr || steps == nullptr) return E_INVALIDARG;
  // The tuner's record holds so many; a scan of the first ones only would pass for the whole.
  if (count > TuneParameters::kMaxRanges) return E_INVALIDARG;
  TuneParameters parameters = {.ranges = {count}};
  for (uint32_t i = 0; i < parameters.ranges.count; ++i) {
    // One bad range rejects the whole list, and as StartScan comes after the loop, the tuner has
    // not been touched by then.
    if (!Holds(starts[i], ends[i])) return E_INVALIDARG;
    parameters.ranges.items[i] = RangeOf(starts[i], ends[i], steps[i]);
  }
  return StartScan(parameters);
}

HRESULT Device::AddPid(uint32_t pid) { return ResultOf(TunerMgr_AddPid(Session(), TunerPidOf(pid))); }

HRESULT Device::RemovePid(uint32_t pid) { return ResultOf(TunerMgr_RemovePid(Session(), TunerPidOf(pid))); }

void Device::OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) {
  if (event != TunerScanEvent::kStep) return ReportScanPlainly(event);
  // The client reads the multiplex's tables while it is told of the step.
  const TuneLocator locator = StepLocatorOf(info);
  // Set before the report and cleared after it, so that tables which arrive while the client
  // handles the step reach it through OnScanData.
  TunerMgr_SetDataCallback(Session(), Trampoline<&Device::OnScanData>());
  ReportScan(DeviceScanEvent::kStep, ScanValueOf(result), &locator);
  ClearDataCallback();
}

int32_t Device::OnStreamData(const uint8_t* data, uint32_t size, bool) {
  const auto [stream, context] = StreamCallback();
  const int32_t taken = stream != nullptr ? stream(context, data, size) : 0;
  // The stream callback may have closed the device.
  if (taken > 0 && Session() != TunerSessionId::kNone) {
    // The second callback sees just what the first one took: of 1880 bytes with 940 taken it gets
    // the first 940, and an answer of 4000 is cut to 1880. The test for a positive count also
    // keeps a negative answer from becoming a huge size in the cast.
    Invoke(ts_data_callback_, data, std::min(size, static_cast<uint32_t>(taken)));
  }
  return taken;
}

// Without a callback the answer is -1, not 0, because DataFeed::Offer reads 0 as a refusal that it
// may repeat.
int32_t Device::OnScanData(const uint8_t* data, uint32_t size, bool) {
  const auto [function, context] = ts_data_callback_.Get();
  return function != nullptr ? function(context, data, size) : -1;
}

std::optional<HRESULT> Device::GetOwnProperty(const GUID& id, void* buffer, uint32_t* size) {
  if (RecordQueue* queue = QueueOf(id)) return queue->Take(buffer, size);
  return GetTableProperty(kProperties, *this, id, buffer, size, kGetRule);
}

std::optional<HRESULT> Device::SetOwnProperty(const GUID& id, const void* data, uint32_t size) {
  if (RecordQueue* queue = QueueOf(id)) return queue->Put(data, size);
  if (id == DEVPROP_TunerPair) return SetTunerPair(data, size);
  return SetTableProperty(kProperties, *this, id, data, size, kSetCallbackRule);
}

Device::RecordQueue* Device::QueueOf(const GUID& id) {
  return id == DEVPROP_RecordQueueA ? &queue_a_ : id == DEVPROP_RecordQueueB ? &queue_b_ : nullptr;
}

HRESULT Device::GetTunerCallback(Callback<void()>* callback) { return StoreOut(callback, tuner_callback_.Get()); }

// The callback is also kept here, so GetTunerCallback answers without asking the tuner. The
// tuner's own answer does not change the result.
HRESULT Device::SetTunerCallback(Callback<void()> callback) {
  tuner_callback_.Set(callback);
  TunerSet(TunerProperty::Of(TunerPropertyId::kHostCallback, &callback));
  return S_OK;
}

HRESULT Device::SetTunerPair(const void* data, uint32_t size) {
  const auto pair = ReadValue<std::array<uintptr_t, 2>>(data, size);
  if (!pair) return E_INVALIDARG;
  TunerSet(TunerProperty::Of(TunerPropertyId::kHostPair, &*pair));
  return S_OK;
}

// A tuner that does not know the property gives S_FALSE, which is a success code, so callers must
// compare with S_OK before they use `info`.
HRESULT Device::GetCaInfo(DeviceCaInfo* info) {
  const TunerResult result = TunerGet(TunerProperty::Of(TunerPropertyId::kCaInfo, info));
  return result == TunerResult::kUnsupported ? S_FALSE : ResultOf(result);
}

// Stores the address and copies nothing, so the record must stay valid and unchanged until Take
// has copied it. The size is still checked against the full record, because Take will read that
// much.
HRESULT Device::RecordQueue::Put(const void* record, uint32_t size) {
  if (!kSetRule.Accepts(size, sizeof(DeviceQueueRecord))) return kSetRule.otherwise;
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    records_.push_back(record);
    return S_OK;
  });
}

HRESULT Device::RecordQueue::Take(void* buffer, uint32_t* size) {
  if (!kGetRule.Accepts(*size, sizeof(DeviceQueueRecord))) return kGetRule.otherwise;
  const std::lock_guard lock(mutex_);
  // An empty queue is reported by a size of 0 with the buffer left as it was. After Put of A and
  // B, three calls give A, B and then size 0.
  if (records_.empty()) return StoreOut(size, 0);
  std::memcpy(buffer, records_.front(), sizeof(DeviceQueueRecord));
  records_.pop_front();
  return StoreOut(size, sizeof(DeviceQueueRecord));
}

}  // namespace zvmp::source
