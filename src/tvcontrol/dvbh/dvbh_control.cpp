/*
 * Acquires the services of a DVB-H multiplex once the device's scan has found one. When that scan
 * ends well, the control goes idle and a second thread asks the device for the multiplex's IP
 * platforms. A platform either has an SDP text to read from the device or sends its guide through
 * IP filters, and the services found are added one by one. The tuner's thread and the acquisition
 * thread meet in the `EsgReception` that `reception_` holds. Whichever part finishes the scan must
 * set `scan->ended`, since others wait for it.
 */
#include "tvcontrol/dvbh/dvbh_control.h"

#include <array>

#include "framework/module_folder.h"
#include "guide/ip_components.h"
#include "zvmp/modules/tuner_driver.h"

namespace zvmp {
namespace {

// ETSI TS 102 471, 9.2.
constexpr std::string_view kBootstrapAddress = "224.0.23.14";
constexpr uint32_t kBootstrapPorts[] = {3937, 9214};

constexpr uint32_t kLargestSdpText = 10240;
constexpr uint32_t kScanModeOn = 1;

}  // namespace

HRESULT CDVBHControl::LaunchScan(Scan& scan, const Range& range) {
  // A scan to connect brings an all-zero range that `TakesRange` has not checked, so the step can
  // be 0 here.
  scan.status.Set({.step_count = StepCountOf(range.start, range.end, range.step),
                   .frequency = range.step != 0 ? range.start : 0,
                   .bandwidth = range.step});
  if (const auto device = Device()) device->SetValue(DEVPROP_ScanMode, kScanModeOn);
  return LaunchDeviceScan(scan, range);
}

void CDVBHControl::OnScanStep(Scan& scan, HRESULT result, const TuneLocator*) {
  scan.Report(ZVMP_EV_DTV_ScanStepDone, result);
}

// On success the new thread takes over the duty to report and to set `ended`. Otherwise both
// happen here, and a good result whose thread did not start becomes E_FAIL, so that ScanFailed
// never carries a success code.
void CDVBHControl::OnScanEnded(const ScanPtr& scan, HRESULT result, const TuneLocator* locator) {
  SetIdle();
  if (Succeeded(result) && StartEsgAcquisition(scan, locator != nullptr ? *locator : TuneLocator())) return;
  scan->Report(ZVMP_EV_DTV_ScanFailed, Failed(result) ? result : E_FAIL);
  scan->ended.Set();
}

bool CDVBHControl::StartEsgAcquisition(const ScanPtr& scan, const TuneLocator& multiplex) {
  playback_.Clear();
  // The run before may still be inside the sink that began this scan.
  acquisition_thread_.RequestStop();
  // The lambda shares the scan but has only a bare `this`, so it must retain the control first. If
  // that fails, it sends no event but still sets `ended`.
  return acquisition_thread_.Start("zv-esg", [this, scan, multiplex](platform::StopToken&) {
    const auto alive = TryRetain(this);
    if (alive) scan->Report(ZVMP_EV_DTV_ScanComplete, Guarded([&] { return AcquirePlatforms(*scan, multiplex); }));
    scan->ended.Set();
  });
}

HRESULT CDVBHControl::AcquirePlatforms(Scan& scan, TuneLocator multiplex) {
  const auto device = ip_device_.Get();
  if (!device) return E_FAIL;
  // An entry that the device leaves as it was reads as the platform with an SDP text.
  std::array<uint32_t, kMostPlatforms> ids;
  ids.fill(kSdpPlatformId);
  // Goes in as the room in `ids` and comes back as the device's count. The loop clamps it: an
  // answer of 12 still visits only 8 entries.
  uint32_t count = kMostPlatforms;
  if (const HRESULT result = device->GetIpPlatformIds(ids.data(), &count); Failed(result)) return result;

  for (const uint32_t id : std::span(ids).first(std::min(count, kMostPlatforms))) {
    if (scan.stop.IsSet()) break;
    multiplex.trailing_value = id;
    const std::u16string base_text = BaseLocatorText(multiplex);
    if (id == kSdpPlatformId) {
      // A failed SDP read ends the whole acquisition, while a guide that does not come only skips
      // its platform, without a step event.
      if (const HRESULT result = AcquireSdpPlatform(scan, *device, base_text); Failed(result)) return result;
    } else if (auto store = AcquireEsgPlatform(scan, id)) {
      AddEsgServices(scan, base_text, *store);
    } else {
      continue;
    }
    scan.Report(ZVMP_EV_DTV_ScanStepDone, S_OK);
  }
  return S_OK;
}

std::optional<EsgStore> CDVBHControl::AcquireEsgPlatform(Scan& scan, uint32_t platform_id) {
  const std::u16string folder = WorkFolder();
  const auto reception = std::make_shared<EsgReception>(folder.empty() ? ModuleFolder() : folder, platform_id);
  // Set before the filters open, because `OnIpData` drops what arrives while there is no
  // reception. It is cleared after they close, and a `Push` still running keeps its own reference.
  reception_.Set(reception);
  const bool complete = ReceiveGuide(scan, platform_id, *reception);
  reception_.Set(nullptr);
  return complete ? std::optional(reception->Services()) : std::nullopt;
}

bool CDVBHControl::ReceiveGuide(Scan& scan, uint32_t platform_id, EsgReception& reception) {
  const auto filter_for = [&](const esg::EsgAddress& address) {
    IpFilterRecord filter = GuideFilter(platform_id, address.text, address.port);
    // `Push` turns the filter back into an address by this flag, so it has to match the address
    // type.
    filter.is_ipv6 = address.type == esg::EsgAddressType::kIpv6;
    return filter;
  };
  // One limit for the whole guide, not renewed by progress: a filter change after 100 s leaves 20
  // s.
  const platform::Deadline deadline(kGuideTimeLimit);
  IpFilterSet filters(ip_device_);
  for (const uint32_t port : kBootstrapPorts) {
    if (!filters.Add(GuideFilter(platform_id, kBootstrapAddress, port))) return false;
  }
  while (WaitInScan(reception.progressed, scan, deadline)) {
    // Takes everything at once, since several reports may have set the auto-reset event before
    // this thread woke.
    const auto [filter_changes, complete] = reception.TakeProgress();
    if (complete) return true;
    for (const auto& [open, close] : filter_changes) {
      for (const esg::EsgAddress& address : open) filters.Add(filter_for(address));
      for (const esg::EsgAddress& address : close) filters.Remove(filter_for(address));
    }
  }
  return false;
}

HRESULT CDVBHControl::OnIpData(const IpFilterRecord& filter, ByteSpan datagram) {
  if (const auto reception = reception_.Get()) reception->Push(filter, datagram);
  return S_OK;
}

void CDVBHControl::AddEsgServices(Scan& scan, const std::u16string& base_text, EsgStore& store) {
  // A sink may stop the scan, and begin another, at any service.
  for (size_t index = 0; index < store.services.size() && !scan.stop.IsSet(); ++index) {
    const auto service = MakeObject<CDVBHTVService>();
    // A service that cannot be filled is skipped. The index still counts it, as it refers to the
    // store.
    if (Failed(service->FillFromStore(base_text.c_str(), &store, static_cast<int32_t>(index)))) continue;
    SetSdpStreamComponents(*service, store.services[index].info.streams, SdpDialect::kDvbh);
    AddScannedService(scan, *service);
  }
}

HRESULT CDVBHControl::AcquireSdpPlatform(Scan& scan, IDVBHSourceDevice& device, const std::u16string& base_text) {
  std::string text(kLargestSdpText, '\0');
  uint32_t size = kLargestSdpText;
  if (const HRESULT result = device.GetTunerBlock(text.data(), &size); Failed(result)) return result;
  const auto service = MakeObject<CSdpTVService>();
  EsgStore no_guide;
  // Without usable streams no service is added, but the result stays S_OK so that the next
  // platform gets its turn.
  if (Succeeded(service->FillFromStore(base_text.c_str(), &no_guide, 0)) &&
      SetSdpStreamComponents(*service, esg::ParseSdpStreams(text), SdpDialect::kDvbh)) {
    AddScannedService(scan, *service);
  }
  return S_OK;
}

void CDVBHControl::AddScannedService(Scan& scan, CTVService& service) {
  AddService(service.AsService());
  scan.ChangeStatus([](ScanStatus& status) { ++status.services_found; });
}

}  // namespace zvmp
