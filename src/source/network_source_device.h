// The devices of network streams.
#pragma once

#include "source/source_device.h"
#include "source/unique_list.h"

namespace zvmp::source {

// Adds opening by URL, a byte position and a list of entries to the common device. Data arrives as
// a plain byte stream, so the client's stream callback must be set for it to go anywhere.
class CHTTPSourceDevice : public DeviceWith<CSourceDevice, IHTTPSourceDevice> {
 public:
  using DeviceWith::DeviceWith;

  HRESULT Tune(const TuneLocator* locator) override;
  HRESULT OpenUrl(const char16_t* url) override;
  HRESULT Stop() override { return ResultOf(TunerMgr_StopTune(Session(), true)); }
  HRESULT AddEntry(const NetworkEntry* entry) override { return entry ? entries_.Add(*entry) : E_INVALIDARG; }
  HRESULT RemoveEntry(const NetworkEntry* entry) override { return entry ? entries_.Remove(*entry) : E_INVALIDARG; }
  HRESULT GetByteExtent(uint64_t* size) override { return GetFromTuner(TunerPropertyId::kByteExtent, size); }
  HRESULT GetByteOffset(uint64_t* offset) override { return GetFromTuner(TunerPropertyId::kByteOffset, offset); }
  // Passes the address of its own parameter, which exists only until this method returns.
  HRESULT SetByteOffset(uint64_t offset) override {
    return ResultOf(TunerSet(TunerProperty::Of(TunerPropertyId::kByteOffset, &offset)));
  }

 private:
  // Entries are equal when their bytes are, so one can be removed with a copy of what was added.
  // Declared ahead of entries_, whose type needs it.
  static bool IsSameEntry(const NetworkEntry& a, const NetworkEntry& b) {
    return std::ranges::equal(a.bytes, b.bytes);
  }

  // Routes the session's data to OnStreamData, which looks up the client's callback anew for each
  // block.
  TunerDataCallback DataPath() override { return Trampoline<&CHTTPSourceDevice::OnStreamData>(); }
  void OnScanEvent(TunerScanEvent event, TunerResult result, const TunerScanInfo* info) override;
  std::optional<HRESULT> GetOwnProperty(const GUID& id, void* buffer, uint32_t* size) override;
  std::optional<HRESULT> SetOwnProperty(const GUID& id, const void* data, uint32_t size) override;

  int32_t OnStreamData(const uint8_t* data, uint32_t size, bool repeats);
  void ReportOpened(TunerResult result, const TunerScanInfo& info) const;

  UniqueList<NetworkEntry, IsSameEntry> entries_;
};

/// Has none of the properties that position a stream.
class CMMSSourceDevice final : public DeviceWith<CHTTPSourceDevice, IMMSSourceDevice> {
  using Base = CHTTPSourceDevice;

 public:
  using DeviceWith::DeviceWith;

  // This and the next three forward to the HTTP class. One override here covers every base that
  // declares the function, so a call through either interface ends in the same code.
  HRESULT OpenUrl(const char16_t* url) override { return Base::OpenUrl(url); }
  HRESULT Stop() override { return Base::Stop(); }
  HRESULT AddEntry(const NetworkEntry* entry) override { return Base::AddEntry(entry); }
  HRESULT RemoveEntry(const NetworkEntry* entry) override { return Base::RemoveEntry(entry); }

 private:
  // Claims the seek position with S_OK without doing anything, and leaves any other property
  // unclaimed. DEVPROP_ByteOffset, for example, gives an empty result here.
  static std::optional<HRESULT> IgnoreSeeking(const GUID& id) {
    return id == DEVPROP_SeekPosition ? std::optional(S_OK) : std::nullopt;
  }

  // Replaces the HTTP version, so the table with the byte offset and extent isn't consulted. A
  // read of the seek position succeeds but leaves the buffer and size as they were.
  std::optional<HRESULT> GetOwnProperty(const GUID& id, void*, uint32_t*) override { return IgnoreSeeking(id); }
  std::optional<HRESULT> SetOwnProperty(const GUID& id, const void*, uint32_t) override {
    return IgnoreSeeking(id);
  }
};

}  // namespace zvmp::source
