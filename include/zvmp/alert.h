// Emergency alerts, which reach the host as p1 of `ZVMP_EV_EAS_AlertReceived`. Take a reference to keep one.
//
// Any thread may call these objects. Unless an operation says otherwise, a null argument gives E_INVALIDARG.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr GUID IID_IEasAlert = MakeGuid("68ECEF6F-1890-4567-BC9A-EB044944984B");
inline constexpr GUID IID_IEasEvent = MakeGuid("1B0F0CFD-6C4B-4483-88AE-6B9D2B6311C3");
inline constexpr GUID IID_IEasLanguageDescriptor = MakeGuid("0F816D23-ECC6-442B-9090-97D70C8181BC");
inline constexpr GUID IID_IEasLanguageDescriptorSetup = MakeGuid("0D069064-A335-4B9F-A98C-C216F270BA01");
inline constexpr GUID IID_IEnumEasLanguageDescriptors = MakeGuid("039671D2-EE4A-4288-8301-5D60A8D7DDA6");

/// Any other value is narrow text in the system's code page.
enum class EasEncoding : uint32_t { kUtf16 = 0, kSimplifiedChinese = 1, kSystem = 2 };

/// An alert in any other state is reported again at every check until it ends.
inline constexpr uint32_t kEasStateNew = 0;
inline constexpr uint32_t kEasStateDealtWith = 2;

/// The category of an alert from a transport stream's tables, and its types: the two signal levels of ARIB STD-B10.
inline constexpr uint32_t kEasCategoryBroadcast = 0x10000;
inline constexpr uint32_t kEasTypeFirstSignalLevel = 0x10003;
inline constexpr uint32_t kEasTypeSecondSignalLevel = 0x10005;

/// An alert's message in one language.
///
/// `*length` enters as the room in the buffer, in characters of the wanted encoding. It leaves as the stored
/// length, with the terminator, when that is the stored encoding, and as the text's length when narrow text was
/// converted to UTF-16. No other conversion exists (E_NOTIMPL). A null buffer asks for the length. A text that is
/// not there gives S_FALSE.
struct IEasLanguageDescriptor : IUnknown {
  static constexpr GUID kIid = IID_IEasLanguageDescriptor;

  virtual HRESULT GetLanguageCode(EasEncoding wanted, void* buffer, uint32_t* length) = 0;
  virtual HRESULT GetText(EasEncoding wanted, void* buffer, uint32_t* length) = 0;
};

/// Lengths count the terminator.
struct IEasLanguageDescriptorSetup : IUnknown {
  static constexpr GUID kIid = IID_IEasLanguageDescriptorSetup;

  /// For the texts that are set afterwards.
  virtual HRESULT SetEncoding(EasEncoding encoding) = 0;
  virtual HRESULT SetLanguageCode(const void* text, uint32_t length) = 0;
  virtual HRESULT SetText(const void* text, uint32_t length) = 0;
  virtual HRESULT SetText3(const void* text, uint32_t length) = 0;
  virtual HRESULT GetText3(EasEncoding wanted, void* buffer, uint32_t* length) = 0;
  /// A word for the host's own use.
  virtual HRESULT SetTag(uint32_t tag) = 0;
  virtual HRESULT GetTag(uint32_t* out) = 0;
};

struct IEnumEasLanguageDescriptors : IUnknown {
  static constexpr GUID kIid = IID_IEnumEasLanguageDescriptors;

  /// `count` is 0 or 1; `fetched` may be null. S_FALSE at the end.
  virtual HRESULT Next(uint32_t count, IEasLanguageDescriptor** out, uint32_t* fetched) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT GetCount(uint32_t* out) = 0;
};

/// What a host reads.
struct IEasAlert : IUnknown {
  static constexpr GUID kIid = IID_IEasAlert;

  virtual HRESULT GetId(uint32_t* out) = 0;
  virtual HRESULT SetState(uint32_t state) = 0;
  /// 1 while the alert is in force, 0 when this report ends it.
  virtual HRESULT GetActive(uint32_t* out) = 0;
  virtual HRESULT GetSourceType(uint32_t* out) = 0;
  virtual HRESULT GetAuxValue(uint32_t* out) = 0;
  /// A null buffer asks for the count; otherwise `*count` must be exactly that. E_POINTER when there are no codes.
  virtual HRESULT GetAreaCodes(uint32_t* buffer, uint32_t* count) = 0;
  /// From "Area_<country>.xml" in the module folder. E_FAIL for a code without a name, E_POINTER for a null
  /// argument, and S_FALSE, with only the length set, for a buffer that is too short.
  virtual HRESULT GetAreaName(uint32_t area_code, char16_t* buffer, uint32_t* length) = 0;
  virtual HRESULT GetCategory(uint32_t* category, uint32_t* type) = 0;
  virtual HRESULT GetLevel(uint32_t* out) = 0;
  virtual HRESULT GetHandled(uint32_t* out) = 0;
  virtual HRESULT EnumLanguageDescriptors(IEnumEasLanguageDescriptors** out) = 0;
};

/// How an alert is built and timed.
struct IEasEvent : IUnknown {
  static constexpr GUID kIid = IID_IEasEvent;

  virtual HRESULT SetId(uint32_t id) = 0;
  virtual HRESULT SetActive(uint32_t active) = 0;
  virtual HRESULT GetState(uint32_t* out) = 0;
  virtual HRESULT SetSourceType(uint32_t source_type) = 0;
  virtual HRESULT SetAuxValue(uint32_t value) = 0;
  virtual HRESULT SetAreaCodes(const uint32_t* codes, uint32_t count) = 0;
  virtual HRESULT SetCategory(uint32_t category, uint32_t type) = 0;
  virtual HRESULT SetLevel(uint32_t level) = 0;
  virtual HRESULT SetHandled(uint32_t handled) = 0;
  virtual HRESULT GetLanguageDescriptorCount(uint32_t* out) = 0;
  virtual HRESULT GetLanguageDescriptor(uint32_t index, IEasLanguageDescriptor** out) = 0;
  virtual HRESULT AddLanguageDescriptor(IUnknown* descriptor) = 0;
  /// A duration of 0 seconds means no end.
  virtual HRESULT SetStartTime(const SYSTEMTIME* start, uint32_t duration) = 0;
  virtual HRESULT GetStartTime(SYSTEMTIME* start, uint32_t* duration) = 0;
  /// An alert is due, with S_OK, once at its start and once after its end. E_FAIL without a start.
  virtual HRESULT CheckDue(const SYSTEMTIME* now, uint32_t* due) = 0;
};

}  // namespace zvmp
