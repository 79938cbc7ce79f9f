// The devices of broadcasts that are transport streams.
#pragma once

#include <deque>

#include "source/source_device.h"

namespace zvmp::source {

// Derived devices share this scan, PID and property handling. The base class gets its data
// callback from DataPath and reports scan events through OnScanEvent.
class CTSBroadcastSourceDevice : public DeviceWith<CSourceDevice, ITSBroadcastSourceDevice> {
 public:
  using DeviceWith::DeviceWith;

  HRESULT ScanList(uint32_t count, const uint32_t* starts, const uint32_t* ends, const uint32_t* steps) override;
  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step) override {
    // The addresses of the parameters serve as lists of one. That is enough, since ScanList copies
    // the values into its own record before it starts the scan.
    return ScanList(1, &start, &end, &step);
  }
  HRESULT StopScan() override { return ResultOf(TunerMgr_StopTune(Session(), false)); }
  HRESULT AddPid(uint32_t pid) override;
  HRESULT RemovePid(uint32_t pid) override;

 private:
  /// The addresses of records that their callers keep alive.
  class RecordQueue {
   public:
    HRESULT Put(const void* record, uint32_t size);
    HRESULT Take(void* buffer, uint32_t* size);

   private:
    std::mutex mutex_;
    // Oldest first: Put appends at the back and Take removes from the front. The queue does not
    // own what the addresses point to.
    std::deque<const void*> records_;
  };

  static const Property<CTSBroadcastSourceDevice> kProperties[];

  TunerDataCallback DataPath() override { return Trampoline<&CTSBroadcastSourceDevice::OnStreamData>(); }
  void OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) override;
  std::optional<HRESULT> GetOwnProperty(const GUID& id, void* buffer, uint32_t* size) override;
  std::optional<HRESULT> SetOwnProperty(const GUID& id, const void* data, uint32_t size) override;

  int32_t OnStreamData(const uint8_t* data, uint32_t size, bool repeats);
  int32_t OnScanData(const uint8_t* data, uint32_t size, bool repeats);
  RecordQueue* QueueOf(const GUID& id);
  HRESULT GetTunerCallback(Callback<void()>* callback);
  HRESULT SetTunerCallback(Callback<void()> callback);
  HRESULT SetTunerPair(const void* data, uint32_t size);
  HRESULT GetCaInfo(DeviceCaInfo* info);

  // Used on two paths: after the stream callback for stream data, and alone for the tables of a
  // scan step.
  Shared<DeviceDataCallback> ts_data_callback_;
  Shared<Callback<void()>> tuner_callback_;
  RecordQueue queue_a_;
  RecordQueue queue_b_;
};

class CATSCSourceDevice final : public DeviceWith<CTSBroadcastSourceDevice, IATSCSourceDevice> {
  using Base = CTSBroadcastSourceDevice;

 public:
  using DeviceWith::DeviceWith;

  HRESULT ScanList(uint32_t count, const uint32_t* starts, const uint32_t* ends, const uint32_t* steps) override {
    // The qualified name is needed: a plain ScanList would call this same function again without
    // end.
    return Base::ScanList(count, starts, ends, steps);
  }
  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step) override {
    // The base version calls the virtual ScanList, so the call comes back through the override
    // above before it reaches Base::ScanList.
    return Base::ScanRange(start, end, step);
  }
  HRESULT StopScan() override { return Base::StopScan(); }
  HRESULT AddPid(uint32_t pid) override { return Base::AddPid(pid); }
  HRESULT RemovePid(uint32_t pid) override { return Base::RemovePid(pid); }

  // Takes channel numbers, which ChannelsOf turns into the same kind of record that ScanList fills
  // from ranges.
  HRESULT ScanChannels(uint32_t first, uint32_t last) override {
    TuneParameters channels = ChannelsOf(first, last);
    return StartScan(channels);
  }
};

}  // namespace zvmp::source
