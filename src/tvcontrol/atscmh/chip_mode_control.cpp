/*
 * Gathers the guide of each IP platform during a scan, one platform at a time. A channel that
 * locks goes from OnScanStep to AcquireGuidePlatforms, and FeedGuide then prepares the engine,
 * opens a filter and waits while OnIpData passes datagrams on. When the engine accepts the guide
 * as complete, AddPlatform records the platform and builds its services at once, because the
 * engine is prepared anew for the next one. The recorded platforms are what is saved, and loading
 * opens each of them at the engine again.
 */
#include "tvcontrol/atscmh/chip_mode_control.h"

#include <algorithm>

#include "platform/log.h"
#include "zvmp/modules/tuner_driver.h"

namespace zvmp {
namespace {

// The service signaling channel of ATSC A/153.
constexpr std::string_view kGuideAddress = "224.0.23.60";
constexpr uint32_t kGuidePort = 4937;

}  // namespace

HRESULT ChipModeControl::LaunchScan(Scan& scan, const Range& range) {
  ForgetPlatforms();
  // The device takes every channel of the range, whatever the step, and none of one that ends below its start.
  const bool has_steps = range.step != 0 && range.end >= range.start;
  // Channels 14 to 20 make 7 steps, whether the step is 1 or 5. A step of 0, or a range from 20 to
  // 14, makes one step and names no channel.
  scan.status.Set(has_steps ? ScanStatus{.step_count = range.end - range.start + 1, .channel = range.start}
                            : ScanStatus{.step_count = 1});
  return LaunchDeviceScan(scan, range);
}

void ChipModeControl::OnScanStep(Scan& scan, HRESULT result, const TuneLocator* locator) {
  if (locator == nullptr) return;
  scan.ChangeStatus([&](ScanStatus& status) {
    CountStep(status, result == S_OK);
    const bool by_frequency = locator->kind == LocatorKind::kFrequency;
    // Set to 0 for other kinds of locator, so that no frequency of an earlier step lingers. The
    // channel, in contrast, keeps its last value.
    status.frequency = by_frequency ? locator->FrequencyKhz() : 0;
    status.bandwidth = by_frequency ? locator->BandwidthKhz() : 0;
    if (locator->kind == LocatorKind::kChannel) status.channel = locator->Channel();
  });
  // Comes before the report, so that services_found already includes this channel when the sink
  // hears of the step.
  if (result == S_OK) AcquireGuidePlatforms(scan, *locator);
  scan.Report(ZVMP_EV_DTV_ScanStepDone, result);
}

void ChipModeControl::OnScanEnded(const ScanPtr& scan, HRESULT result, const TuneLocator*) {
  // Any success code, S_FALSE included, is reported as complete with S_OK.
  scan->Report(Failed(result) ? ZVMP_EV_DTV_ScanFailed : ZVMP_EV_DTV_ScanComplete, Failed(result) ? result : S_OK);
  // Set last, so that whoever waits for the end finds the final event already reported.
  scan->ended.Set();
}

void ChipModeControl::AcquireGuidePlatforms(Scan& scan, TuneLocator locator) {
  const auto device = ip_device_.Get();
  IpPlatformEntry platforms[kMostPlatforms];
  uint32_t count = kMostPlatforms;
  if (!device || Failed(device->GetIpPlatformList(platforms, &count))) return;

  // The device writes the count, so it is held to the size of the array.
  for (const auto& [id, name] : std::span(platforms, std::min(count, kMostPlatforms))) {
    // Once a stop is requested, the remaining platforms are passed over without opening a filter.
    if (id == kSdpPlatformId || scan.stop.IsSet()) continue;
    // The locator is this method's own copy, so each platform can put its id into it without
    // changing the caller's.
    locator.trailing_value = id;
    const ServiceGuideEntry entry = {std::u16string(FieldText(name)), MakeEpgFolder(), locator};
    const GuideOutcome outcome = FeedGuide(scan, entry);
    // A device that refuses a filter is not asked for the other platforms of this channel.
    if (outcome == GuideOutcome::kFilterRefused) return;
    if (outcome == GuideOutcome::kMissed) continue;
    const uint32_t added = AddPlatform(entry);
    scan.ChangeStatus([added](ScanStatus& status) { status.services_found += added; });
  }
}

ChipModeControl::GuideOutcome ChipModeControl::FeedGuide(Scan& scan, const ServiceGuideEntry& entry) {
  const auto feed = std::make_shared<Feed>();
  feed->entry = entry;
  {
    // Preparing the engine and switching the feed are one step to OnIpData, which takes the same
    // lock. The feed is in place before the filter opens, so the first datagram finds it.
    const std::lock_guard lock(feed_mutex_);
    // Before the first datagram, which the guide of the platform before would accept.
    PrepareEngine();
    feed_ = feed;
  }
  IpFilterSet filters(ip_device_);
  const bool opened = filters.Add(GuideFilter(entry.locator.trailing_value, kGuideAddress, kGuidePort));
  // A refused filter skips the wait. A wait that ends by the time limit or a stop counts as
  // missed.
  const bool complete = opened && WaitInScan(feed->complete, scan, platform::Deadline(kGuideTimeLimit));
  {
    const std::lock_guard lock(feed_mutex_);
    // From here on, late datagrams are turned away instead of reaching the engine.
    feed_ = nullptr;
  }
  return complete ? GuideOutcome::kComplete : opened ? GuideOutcome::kMissed : GuideOutcome::kFilterRefused;
}

HRESULT ChipModeControl::OnIpData(const IpFilterRecord& filter, ByteSpan datagram) {
  // Held through the call into the engine, so that it cannot be prepared for another platform
  // halfway through a datagram.
  const std::lock_guard lock(feed_mutex_);
  const std::shared_ptr<Feed> feed = feed_;
  if (!feed || filter.platform_id != feed->entry.locator.trailing_value) return E_NOTIMPL;
  feed->entry.Announce(*engine_.Get());
  const ServiceGuideDatagram parameter = {filter.platform_id, datagram.data(),
                                          static_cast<uint32_t>(datagram.size())};
  const ModuleResult answer =
      engine_.Get()->SetParameter(ServiceGuideParameter::kDatagram, &parameter, sizeof parameter);
  // Any other answer leaves the feed waiting for more datagrams.
  if (answer == ZVMP_OK) feed->complete.Set();
  return static_cast<HRESULT>(answer);
}

void ChipModeControl::PrepareEngine() {
  // The fetcher belongs to the guide the engine is about to drop, so it goes first, which also
  // ends an update loop still using it.
  fetcher_.Set(nullptr);
  engine_.Get()->Prepare(0);
}

uint32_t ChipModeControl::AddPlatform(const ServiceGuideEntry& entry) {
  auto platforms = platforms_.Get();
  platforms.push_back(entry);
  platforms_.Set(std::move(platforms));
  return BuildServicesFromRecords(entry.locator);
}

void ChipModeControl::ForgetPlatforms() {
  platforms_.Set({});
  fetcher_.Set(nullptr);
}

// All or nothing: with four platforms of which one cannot be restored, nothing is saved.
std::optional<Bytes> ChipModeControl::SerializeServices() {
  const auto platforms = platforms_.Get();
  // Without a work folder, the engine has kept no guide to read the services from again.
  if (const auto lost = std::ranges::find_if_not(platforms, &ServiceGuideEntry::CanRestore);
      lost != platforms.end()) {
    DebugLog(u"The channel list is not saved: the guide of platform %u could not be read back",
             lost->locator.trailing_value);
    return std::nullopt;
  }
  return WriteGuideEntries(platforms);
}

HRESULT ChipModeControl::DeserializeServices(ByteSpan payload) {
  ForgetPlatforms();
  bool restored = false;
  for (const ServiceGuideEntry& entry : ReadGuideEntries(payload)) {
    if (!entry.CanRestore() || engine_.Get() == nullptr) continue;
    std::unique_lock lock(feed_mutex_);
    PrepareEngine();
    entry.Announce(*engine_.Get());
    const bool opened = engine_.Get()->OpenPlatform(entry.locator.trailing_value) == ZVMP_OK;
    // AddPlatform reports services to sinks, which may call back into the control, so the lock is
    // released before it.
    lock.unlock();
    if (opened) AddPlatform(entry);
    // One opened guide is enough: if two of three entries fail, the load still succeeds.
    restored = restored || opened;
  }
  // A list of which no guide could be opened gives the host nothing, which is no success.
  return restored ? S_OK : E_FAIL;
}

HRESULT ChipModeControl::LoadChannelList(const char16_t* folder) {
  const HRESULT result = CATSCMHControl::LoadChannelList(folder);
  if (result == S_FALSE) ForgetPlatforms();
  return result;
}

HRESULT ChipModeControl::DeleteChannelList(const char16_t* folder) {
  const HRESULT result = CATSCMHControl::DeleteChannelList(folder);
  // After a failed deletion the platforms stay, in step with the services still listed.
  if (result == S_OK) ForgetPlatforms();
  return result;
}

}  // namespace zvmp
