// The services of CMMB. The rules of guide.h hold for them too, but here the name is the service's own and the
// second text its provider's. The locator text reads "CMMB://474000KHz/8000KHz/?id1/id2/number".
#pragma once

#include "zvmp/guide.h"

namespace zvmp {

inline constexpr GUID IID_ICMMBTVService = MakeGuid("FA855029-8F16-4369-AA92-499E1C1EAE40");
inline constexpr GUID IID_ICMMBTVServiceSetup = MakeGuid("075F47DA-49F0-49A5-B4C5-65C0F3480B3C");

/// The access state of a scrambled service that this receiver is entitled to.
inline constexpr uint32_t kAccessEntitled = 3;

struct ICMMBTVService : ServiceReading {
  static constexpr GUID kIid = IID_ICMMBTVService;

  /// The frequency and the bandwidth in kHz: 0 without a locator, and E_FAIL for one of another kind.
  virtual HRESULT GetFrequency(uint32_t* out) = 0;
  virtual HRESULT GetSecondFrequency(uint32_t* out) = 0;
  /// The network id above the multiplex id.
  virtual HRESULT GetId2(uint32_t* out) = 0;
  /// What the tuner knows the service by.
  virtual HRESULT GetHandle(uint32_t* out) = 0;
  /// Of the multiplex frames that carry it.
  virtual HRESULT GetFrameId(uint32_t* out) = 0;
  virtual HRESULT GetSpareValue(uint32_t* out) = 0;
  /// S_OK for the same place and number, and S_FALSE for a different service.
  virtual HRESULT IsDifferent(IUnknown* other) = 0;
};

struct ICMMBTVServiceSetup : ServiceSetup {
  static constexpr GUID kIid = IID_ICMMBTVServiceSetup;

  virtual HRESULT SetId2(uint32_t id) = 0;
  virtual HRESULT SetHandle(uint32_t handle) = 0;
  virtual HRESULT SetFrameId(uint32_t id) = 0;
  virtual HRESULT SetSpareValue(uint32_t value) = 0;
  /// E_UNEXPECTED for a service that is neither television nor radio.
  virtual HRESULT BuildComponents() = 0;
  /// From an `ICmmbEsgCtrl`.
  virtual HRESULT BuildPrograms(IUnknown* esg) = 0;
};

}  // namespace zvmp
