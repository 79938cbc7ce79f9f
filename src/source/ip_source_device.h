// The devices of broadcasts that carry IP datagrams.
#pragma once

#include "source/source_device.h"
#include "source/unique_list.h"

namespace zvmp::source {

// Delivers data by filter, not as one stream for the whole device. A client tunes, adds records
// and gets datagrams through the callbacks in them, so adding a record needs an open session.
class CDVBHSourceDevice : public DeviceWith<CSourceDevice, IDVBHSourceDevice> {
 public:
  using DeviceWith::DeviceWith;

  HRESULT Close() override;
  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step) override;
  HRESULT Stop() override { return ResultOf(TunerMgr_StopTune(Session(), true)); }
  HRESULT AddIpFilter(const IpFilterRecord* record) override;
  // The record must equal the added one in callback and context too, not just in address.
  // Otherwise E_FAIL comes back and the stream is left alone.
  HRESULT RemoveIpFilter(const IpFilterRecord* record) override;
  HRESULT GetIpPlatformIds(uint32_t* ids, uint32_t* count) override;
  HRESULT GetTunerBlock(void* buffer, uint32_t* size) override;
  HRESULT GetIpPlatformList(IpPlatformEntry* entries, uint32_t* count) override;

 private:
  // Static and declared ahead of filters_, because the list takes it as a template argument.
  static bool IsSameFilter(const IpFilterRecord& a, const IpFilterRecord& b);

  // Empty, since the data comes through OnDatagram on the streams that AddIpFilter opens.
  TunerDataCallback DataPath() override { return {}; }
  void OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) override;

  HRESULT OpenStream(const IpStreamRequest& request);
  /// Records that differ only in their callbacks share a stream, whose datagrams go to the oldest.
  std::optional<IpFilterRecord> FilterOf(const IpStreamRequest& request) const;
  int32_t OnDatagram(const IpStreamRequest* request, uint32_t port, uint32_t form, const uint8_t* data,
                     uint32_t size);
  template <typename Entry, typename Convert>
  HRESULT GetPlatforms(Entry* entries, uint32_t* count, Convert convert);

  UniqueList<IpFilterRecord, IsSameFilter> filters_;
};

/// Scans channel numbers.
class CATSCMHSourceDevice final : public CDVBHSourceDevice {
 public:
  using CDVBHSourceDevice::CDVBHSourceDevice;

  HRESULT ScanRange(uint32_t first, uint32_t last, uint32_t) override;

 private:
  void OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) override;

  // Answers each request with 0 and leaves the buffer untouched.
  int32_t OnUrlRequest(char16_t*, uint32_t) { return 0; }
};

}  // namespace zvmp::source
