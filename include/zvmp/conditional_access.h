// The state of a source's conditional-access system. A null out argument gives E_INVALIDARG.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr GUID IID_ICAStatus = MakeGuid("F5ACD2AF-209E-4B43-9EC6-2D13A4FEEDED");
inline constexpr GUID IID_ICAStatusEx = MakeGuid("7566B28D-7156-4320-853B-4CB9E18E6C48");

inline constexpr uint32_t CA_STATUS_OK = 0;
inline constexpr uint32_t CA_STATUS_FAIL = 0x80000000;
inline constexpr uint32_t CA_STATUS_HW_ERROR = 0x80000001;
inline constexpr uint32_t CA_STATUS_NO_AUTHORIZATION = 0x80000002;
inline constexpr uint32_t CA_STATUS_NO_MATCHED_CAS = 0x80000003;
inline constexpr uint32_t CA_STATUS_FORBIDDEN = 0x80000004;

struct ICAStatus : IUnknown {
  static constexpr GUID kIid = IID_ICAStatus;

  /// The texts belong to the object and live, unchanged, as long as it does. Ask again for a newer one.
  virtual HRESULT GetText1(const char16_t** out) = 0;
  virtual HRESULT GetText2(const char16_t** out) = 0;
  /// One of the `CA_STATUS_` codes and, with a buffer of `size` characters, its name.
  virtual HRESULT GetStatus(uint32_t* code, char16_t* name, uint32_t size) = 0;
};

/// Answered for an ISDB-T tuner that reports its card. What the texts mean is up to the tuner's driver.
struct ICAStatusEx : ICAStatus {
  static constexpr GUID kIid = IID_ICAStatusEx;

  /// At most 20 characters each.
  virtual HRESULT GetShortText1(const char16_t** out) = 0;
  virtual HRESULT GetShortText2(const char16_t** out) = 0;
};

}  // namespace zvmp
