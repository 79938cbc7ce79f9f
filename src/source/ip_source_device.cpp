/*
 * Receives broadcasts that carry IP datagrams. Clients add filter records, records for the same
 * address share one driver stream, and OnDatagram hands what arrives to the callback of the record
 * that FilterOf finds. The list filters_ therefore decides both when a stream is opened and who
 * gets its data. Scans go out through StartScan and come back as events to OnScanEvent, and the
 * second class changes only the scanning.
 */
#include "source/ip_source_device.h"

#include "platform/text.h"

namespace zvmp::source {
namespace {

// By the driver's form of a datagram.
constexpr uint32_t kDatagramKinds[] = {kDatagramUdpPayload, 1, 2, 7};

// Leaves out the callback and context, so records that differ only in those give the same request
// and thus the same stream.
IpStreamRequest RequestFor(const IpFilterRecord& record) {
  IpStreamRequest request = {.kind = record.is_ipv6 != 0 ? IpStreamRequest::kIpv6 : IpStreamRequest::kIpv4,
                             .platform_id = record.platform_id,
                             .port = record.port};
  CopyText(FieldText(record.address), request.address);
  return request;
}

// What a complete scan looked at.
TuneLocator SearchedBy(const TunerScanInfo* info) {
  if (info == nullptr || info->parameters == nullptr) return {};
  const TuneParameters& scan = *info->parameters;
  if (scan.kind == TuneParameters::kName) return TuneLocator::FromName(FieldText(scan.name));
  if (scan.kind != TuneParameters::kRanges) return {};
  TuneLocator range = {LocatorKind::kPlatform};
  // Only the first range is reported, in kilohertz: a start of 474000000 Hz becomes 474000.
  range.SetWord(0, scan.ranges.items[0].start_hz / kHertzPerKilohertz);
  range.SetWord(1, scan.ranges.items[0].end_hz / kHertzPerKilohertz);
  return range;
}

}  // namespace

// Stricter than FilterOf: callback and context count as well, and the case of the address matters.
// Two clients can thus list the same address, each with its own record.
bool CDVBHSourceDevice::IsSameFilter(const IpFilterRecord& a, const IpFilterRecord& b) {
  const auto fields = [](const IpFilterRecord& r) {
    return std::tuple(r.platform_id, r.is_ipv6, FieldText(r.address), r.port, r.callback, r.context, r.reserved);
  };
  return fields(a) == fields(b);
}

HRESULT CDVBHSourceDevice::Close() {
  const HRESULT result = DeviceWith::Close();
  // Cleared after the base class has closed the device, and also when that failed, so that a
  // datagram arriving during the closing still finds its record.
  filters_.Clear();
  return result;
}

HRESULT CDVBHSourceDevice::ScanRange(uint32_t start, uint32_t end, uint32_t step) {
  if (!Holds(start, end)) return E_INVALIDARG;
  TuneParameters parameters = {.ranges = {1, {RangeOf(start, end, step)}}};
  return StartScan(parameters);
}

void CDVBHSourceDevice::OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) {
  if (event == TunerScanEvent::kStep) {
    // A step carries the value for kNotRunning whatever result the driver gave, and has no
    // locator.
    ReportScan(DeviceScanEvent::kStep, ScanValueOf(TunerResult::kNotRunning));
  } else if (event == TunerScanEvent::kComplete) {
    const TuneLocator searched = SearchedBy(info);
    // The locator is a local variable, so its address is good only until this call returns.
    ReportScan(DeviceScanEvent::kEnded, ScanValueOf(result), &searched);
  } else {
    ReportScanPlainly(event);
  }
}

HRESULT CDVBHSourceDevice::AddIpFilter(const IpFilterRecord* record) {
  if (record == nullptr) return E_INVALIDARG;
  if (Session() == TunerSessionId::kNone) return E_FAIL;
  const IpStreamRequest request = RequestFor(*record);
  // Asked before the record is added, because afterwards the record would find itself and no
  // stream would ever be opened.
  const bool is_open = FilterOf(request).has_value();
  // Listed first, since a datagram may come before the stream's opening has returned.
  if (const HRESULT listed = filters_.Add(*record); listed != S_OK || is_open) return listed;
  const HRESULT result = OpenStream(request);
  // Taken back, or the next attempt would find this record, believe the stream open and not open
  // it.
  if (Failed(result)) filters_.Remove(*record);
  return result;
}

HRESULT CDVBHSourceDevice::RemoveIpFilter(const IpFilterRecord* record) {
  if (record == nullptr) return E_INVALIDARG;
  const IpStreamRequest request = RequestFor(*record);
  // Unlisted before the stream is closed, so that datagrams arriving meanwhile no longer find this
  // record.
  if (Failed(filters_.Remove(*record))) return E_FAIL;
  // Closed even when another record wants it too, because closing is what waits for this one's callback.
  const HRESULT result = ResultOf(TunerMgr_CloseIpStream(Session(), &request));
  // With records A and B on one address, removing A closes the stream and opens it again for B.
  // The returned result speaks of the closing alone.
  if (const auto heir = FilterOf(request)) OpenStream(RequestFor(*heir));
  return result;
}

HRESULT CDVBHSourceDevice::OpenStream(const IpStreamRequest& request) {
  return ResultOf(TunerMgr_OpenIpStream(Session(), &request, Trampoline<&CDVBHSourceDevice::OnDatagram>()));
}

// Compares what identifies a stream: the port, platform, address family and address, the last
// without regard to case. Any nonzero is_ipv6 means IPv6.
std::optional<IpFilterRecord> CDVBHSourceDevice::FilterOf(const IpStreamRequest& request) const {
  return filters_.Find([&](const IpFilterRecord& record) {
    return record.port == request.port && record.platform_id == request.platform_id &&
           (record.is_ipv6 != 0) == (request.kind == IpStreamRequest::kIpv6) &&
           EqualsNoCase(FieldText(record.address), FieldText(request.address));
  });
}

int32_t CDVBHSourceDevice::OnDatagram(const IpStreamRequest* request, uint32_t, uint32_t form, const uint8_t* data,
                                      uint32_t size) {
  const auto filter = FilterOf(*request);
  if (!filter || filter->callback == nullptr) return 0;
  // The driver's form is an index into the table: form 3 gives 7, and form 4 or above gives 0.
  const uint32_t kind = form < std::size(kDatagramKinds) ? kDatagramKinds[form] : 0;
  // The callback gets the address of a local copy, which stays good even if the client removes the
  // filter from within the callback.
  return filter->callback(&*filter, kind, data, size, filter->context);
}

template <typename Entry, typename Convert>
HRESULT CDVBHSourceDevice::GetPlatforms(Entry* entries, uint32_t* count, Convert convert) {
  // On entry `count` is the room in `entries`, on success the number the driver found. With room
  // for 4 and 6 found, 4 entries are written, `count` becomes 6 and the result is S_FALSE. If the
  // driver fails, `count` stays as it was.
  if (entries == nullptr || count == nullptr) return E_POINTER;
  if (*count == 0) return E_INVALIDARG;
  return Guarded([&] {
    std::vector<TunerPlatform> platforms(*count);
    uint32_t found = *count;
    if (TunerGet(TunerProperty::Of(TunerPropertyId::kPlatforms, platforms.data(), &found)) != TunerResult::kOk) {
      return E_FAIL;
    }
    // The driver may report more than there was room for, so the smaller number limits what is
    // copied to the caller.
    platforms.resize(std::min(found, *count));
    std::ranges::transform(platforms, entries, convert);
    *count = found;
    return found > platforms.size() ? S_FALSE : S_OK;
  });
}

HRESULT CDVBHSourceDevice::GetIpPlatformIds(uint32_t* ids, uint32_t* count) {
  // A pointer to a data member serves as the conversion, since the transform invokes it on each
  // platform to read that member.
  return GetPlatforms(ids, count, &TunerPlatform::id);
}

HRESULT CDVBHSourceDevice::GetIpPlatformList(IpPlatformEntry* entries, uint32_t* count) {
  return GetPlatforms(entries, count, [](const TunerPlatform& platform) {
    IpPlatformEntry entry = {platform.id};
    CopyText(ToUtf16(FieldText(platform.name)), entry.name);
    return entry;
  });
}

HRESULT CDVBHSourceDevice::GetTunerBlock(void* buffer, uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return E_POINTER;
  if (*size == 0) return E_INVALIDARG;
  // The size is passed by value, so the caller's variable isn't updated.
  return ResultOf(TunerGet({TunerPropertyId::kSdpText, ToParam(buffer), *size}));
}

HRESULT CATSCMHSourceDevice::ScanRange(uint32_t first, uint32_t last, uint32_t) {
  // Set before the scan starts, so that it is in place for requests made during the scan. The
  // bounds are channel numbers here, and the step width is ignored.
  TunerSet(TunerProperty::Of(TunerPropertyId::kUrlCallback, Trampoline<&CATSCMHSourceDevice::OnUrlRequest>()));
  TuneParameters channels = ChannelsOf(first, last);
  return StartScan(channels);
}

void CATSCMHSourceDevice::OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) {
  // Unlike in the base class, a step carries the driver's result and a locator, while the end of a
  // scan is reported without the place searched.
  if (event != TunerScanEvent::kStep) return ReportScanPlainly(event);
  const TuneLocator locator = StepLocatorOf(info);
  ReportScan(DeviceScanEvent::kStep, ScanValueOf(result), &locator);
}

}  // namespace zvmp::source
