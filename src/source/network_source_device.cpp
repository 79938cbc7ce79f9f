/*
 * Opens a URL as a scan by name and passes the received bytes to the client's stream callback.
 * OpenUrl starts the scan, its events return through OnScanEvent, and ReportOpened turns the last
 * one into the outcome for the client. Tune adds connection events around the base class's tuning,
 * and the byte position is also offered as properties through a table.
 */
#include "source/network_source_device.h"

#include "platform/text.h"

namespace zvmp::source {
namespace {

using Device = CHTTPSourceDevice;

// The extent has no setter, so it can only be read.
constexpr Property<Device> kByteProperties[] = {
    Property<Device>::Of<uint64_t, &Device::GetByteOffset, &Device::SetByteOffset>(DEVPROP_ByteOffset),
    Property<Device>::Of<uint64_t, &Device::GetByteExtent>(DEVPROP_ByteExtent),
};

}  // namespace

HRESULT Device::Tune(const TuneLocator* locator) {
  Sinks().Fire(ZVMP_EV_DTV_StreamConnecting);
  const HRESULT result = DeviceWith::Tune(locator);
  // A failed tune fires no second event, so a sink that saw the connecting event must not count on
  // a connected one.
  if (Succeeded(result)) Sinks().Fire(ZVMP_EV_DTV_StreamConnected);
  return result;
}

HRESULT Device::OpenUrl(const char16_t* url) {
  TuneParameters parameters = {.kind = TuneParameters::kName};
  // A null URL is treated as an empty one.
  CopyText(TextOrEmpty(url), parameters.name);
  return StartScan(parameters, TunerPropertyId::kUrlCallback);
}

void Device::OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) {
  const TunerScanInfo given = info != nullptr ? *info : TunerScanInfo();
  // What `detail` holds depends on the event: a percentage during progress, but a pointer to a
  // count at completion. The value is therefore used only in the progress case.
  const auto percentage = static_cast<uint32_t>(given.detail);
  switch (event) {
    case TunerScanEvent::kStarted: return ReportScan(DeviceScanEvent::kStarted);
    case TunerScanEvent::kStep: return;
    case TunerScanEvent::kProgress: return ReportScan(DeviceScanEvent::kStep, ScanValueOf(result), &percentage);
    case TunerScanEvent::kStopped: return ReportScan(DeviceScanEvent::kStopped, ScanValueOf(TunerResult::kStopped));
    case TunerScanEvent::kComplete: return ReportOpened(result, given);
  }
}

void Device::ReportOpened(TunerResult result, const TunerScanInfo& info) const {
  const bool named = info.parameters != nullptr && info.parameters->kind == TuneParameters::kName;
  const TuneLocator url = named ? TuneLocator::FromName(FieldText(info.parameters->name)) : TuneLocator();
  // The pointer is tested before it is read. A missing or zero count is reported as kFailed, even
  // if the driver's result was a success.
  const bool found = info.detail != 0 && *FromParam<const uint32_t>(info.detail) > 0;
  ReportScan(DeviceScanEvent::kEnded, ScanValueOf(found ? result : TunerResult::kFailed), &url);
}

int32_t Device::OnStreamData(const uint8_t* data, uint32_t size, bool) {
  const auto [function, context] = StreamCallback();
  // Without a callback the driver gets -1, not the count or status of a client.
  return function != nullptr ? function(context, data, size) : -1;
}

std::optional<HRESULT> Device::GetOwnProperty(const GUID& id, void* buffer, uint32_t* size) {
  return GetTableProperty(kByteProperties, *this, id, buffer, size, kSetRule);
}

std::optional<HRESULT> Device::SetOwnProperty(const GUID& id, const void* data, uint32_t size) {
  return SetTableProperty(kByteProperties, *this, id, data, size, kSetRule);
}

}  // namespace zvmp::source
