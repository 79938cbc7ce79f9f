// The service of CMMB.
#pragma once

#include "guide/service_interfaces.h"
#include "guide/tv_service.h"
#include "zvmp/cmmb_service.h"

namespace zvmp {

// A CMMB service keeps two ids in each of the words that every service has: Id2 holds the network id above the
// multiplex id, and the number holds the frequency in MHz above the service id.
inline constexpr unsigned kCmmbUpperIdShift = 16;
// A number of 0x029A0065 holds service 0x65, with 0x029A, or 666 MHz, above it.
inline constexpr uint32_t kCmmbServiceIdMask = 0xFFFF;
// Narrower than the space below the shift: bits 8 to 15 of Id2 are left out when the multiplex id
// is read.
inline constexpr uint32_t kCmmbMultiplexIdMask = 0xFF;

// Network 0x12 and multiplex 3 give 0x00120003. Nothing is masked, so a multiplex id above 0xFFFF
// would run into the network id.
inline constexpr uint32_t CmmbId2Of(uint32_t network_id, uint32_t multiplex_id) {
  return network_id << kCmmbUpperIdShift | multiplex_id;
}

// Keeps the handle, frame id and spare value as separate atomics. The frequencies are not stored
// here but read from the first locator at each call, so they follow a change of locator.
class CCMMBTVService final
    : public WithServiceSetup<WithServiceReading<CTVService, ICMMBTVService>, ICMMBTVServiceSetup> {
 public:
  /// For `Query<CCMMBTVService>`, inside the library.
  static constexpr GUID kIid = MakeGuid("3E9D5A71-0C46-4B8F-A2D7-91F64C08B5E3");

  static HRESULT Create(ICMMBTVService** out) { return StoreNew<CCMMBTVService>(out); }

  uint32_t Handle() const { return handle_; }
  uint32_t FrameId() const { return frame_id_; }
  uint32_t FrequencyKhz() { return ValueOf(*this, &ICMMBTVService::GetFrequency); }
  uint32_t ServiceId() const { return Number() & kCmmbServiceIdMask; }

  HRESULT GetText3(char16_t* buffer, uint32_t* length) override;
  HRESULT Clone(ITVService**) override { return E_NOTIMPL; }
  HRESULT SetServiceType(uint32_t service_class) override;
  HRESULT GetLocatorContext(uint32_t*) override { return E_NOTIMPL; }

  HRESULT GetFrequency(uint32_t* out) override { return GetLocatorWord(0, out); }
  HRESULT GetSecondFrequency(uint32_t* out) override { return GetLocatorWord(1, out); }
  // The base is named because a plain GetId2 would call this override again without end; SetId2
  // does the same.
  HRESULT GetId2(uint32_t* out) override { return CTVService::GetId2(out); }
  HRESULT GetHandle(uint32_t* out) override { return StoreOut(out, handle_, E_INVALIDARG); }
  HRESULT GetFrameId(uint32_t* out) override { return StoreOut(out, frame_id_, E_INVALIDARG); }
  HRESULT GetSpareValue(uint32_t* out) override { return StoreOut(out, spare_value_, E_INVALIDARG); }
  HRESULT IsDifferent(IUnknown* other) override;

  HRESULT SetId2(uint32_t id) override { return CTVService::SetId2(id); }
  HRESULT SetHandle(uint32_t handle) override { return Assign(handle_, handle); }
  HRESULT SetFrameId(uint32_t id) override { return Assign(frame_id_, id); }
  HRESULT SetSpareValue(uint32_t value) override { return Assign(spare_value_, value); }
  HRESULT BuildComponents() override;
  HRESULT BuildPrograms(IUnknown* esg) override;

 private:
  void* FindInterface(const GUID& iid) override {
    // The pointer is to this very class, so the caller must cast it back to CCMMBTVService: with
    // several bases, a base may lie at another address.
    return iid == kIid ? this : WithServiceSetup::FindInterface(iid);
  }
  HRESULT GetLocatorWord(size_t index, uint32_t* out) const;

  std::atomic<uint32_t> handle_ = kNoId;
  std::atomic<uint32_t> frame_id_ = kNoId;
  std::atomic<uint32_t> spare_value_ = 0;
};

}  // namespace zvmp
