// The modules through which CMMB is received. The source manager loads the tuner module and the conditional-access
// module from the module folder, and each CMMB source context keeps them loaded.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr GUID IID_ICmmbTunerController = MakeGuid("5F1A3CCD-C601-4FBC-B3C6-EF269A14E912");
inline constexpr GUID IID_ICmmbTuner = MakeGuid("0B20D6E7-D129-4B64-88AB-2D22FFB0C0B0");
inline constexpr GUID IID_ICmmbTuneSource = MakeGuid("66135FE9-00B8-486C-B49E-9A36CAC99D1E");
inline constexpr GUID IID_ICmmbCAController = MakeGuid("85287816-3AE8-4A28-B40C-E64390B3660E");

inline constexpr char16_t kCmmbTunerModule[] = u"tuners\\ZeRozuDavev_ezid4.uzu";
inline constexpr char16_t kCmmbCaModule[] = u"ZvCmmbCa_armv4i.dll";

struct ICmmbScanner;
struct ICmmbServiceTable;

/// Has no context argument: the tuner writes the context into the record. `code` says what the record is.
using CmmbTunerFunction = HRESULT(void* record, uintptr_t request, uint32_t code);

/// One CMMB tuner. The library never calls an operation named `Reserved`.
struct ICmmbTuner : IUnknown {
  static constexpr GUID kIid = IID_ICmmbTuner;

  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Stop() = 0;
  virtual void Reserved6() {}
  virtual HRESULT GetState(uint32_t* state) = 0;
  virtual HRESULT SetCallback(CmmbTunerFunction* function, void* context) = 0;
  virtual void Reserved9() {}
  virtual HRESULT SetParam(uint32_t id, const void* value, uint32_t size) = 0;
  virtual HRESULT GetScanner(ICmmbScanner** out) = 0;
  virtual HRESULT GetServiceTable(ICmmbServiceTable** out) = 0;
  virtual HRESULT StartScan() = 0;
  virtual HRESULT StopScan(uint32_t reserved) = 0;
  virtual HRESULT Read(uint8_t* buffer, uint32_t* size, uint32_t* flag) = 0;
  virtual HRESULT Command(uint32_t code, const void* data, uint32_t size) = 0;
  /// Called on the context's worker, with what `ICmmbTuneSource::GetSelectedService` gave.
  virtual HRESULT Tune(uint32_t service_handle) = 0;
  virtual HRESULT SetTimer(uint32_t id, const void* data) = 0;
  virtual HRESULT CaCommand(uint32_t code, uint32_t value) = 0;
  virtual HRESULT GetPosition(int64_t* seconds, uint32_t reserved) = 0;
  virtual HRESULT GetDuration(int64_t* seconds, uint32_t reserved) = 0;
  virtual HRESULT Seek(int64_t seconds, uint32_t reserved) = 0;
};

/// A second interface of the tuner: the service that the next tune goes to.
struct ICmmbTuneSource : IUnknown {
  static constexpr GUID kIid = IID_ICmmbTuneSource;

  virtual HRESULT SelectService(uint32_t service_handle) = 0;
  /// 0 for none.
  virtual HRESULT GetSelectedService(uint32_t* service_handle) = 0;
};

enum class CmmbTunerChange : uint32_t { kArrived = 0, kLeft = 1 };

/// May be called from any thread.
using CmmbTunerChangeFunction = HRESULT(const uint32_t* tuner_id, const CmmbTunerChange* change, void* context);

enum class CmmbTunerProperty : uint32_t {
  kDisplayName = 0,   ///< Terminated text; the size counts characters.
  kCapabilities = 4,  ///< `uint64_t`; see `kCmmbTunerIsStored`.
};

/// The tuner plays files.
inline constexpr uint64_t kCmmbTunerIsStored = 1u << 2;

/// The tuner module's list of tuners.
struct ICmmbTunerController : IUnknown {
  static constexpr GUID kIid = IID_ICmmbTunerController;

  /// Null ends the calls, and returns once a call on another thread has.
  virtual HRESULT SetChangeCallback(CmmbTunerChangeFunction* function, void* context) = 0;
  virtual HRESULT GetTunerCount(uint32_t* count) = 0;
  virtual HRESULT GetTunerIds(uint32_t count, uint32_t* ids) = 0;
  virtual HRESULT GetTunerProperty(uint32_t tuner_id, CmmbTunerProperty id, void* buffer, uint32_t* size) = 0;
  /// An object with `ICmmbTuner` and `ICmmbTuneSource`.
  virtual HRESULT GetTuner(uint32_t tuner_id, IUnknown** out) = 0;
};

/// The conditional-access module's list of sessions.
struct ICmmbCAController : IUnknown {
  static constexpr GUID kIid = IID_ICmmbCAController;

  virtual HRESULT GetSession(uint32_t number, IUnknown** out) = 0;
};

/// The export of `kCmmbTunerModule`.
ZVMP_EXPORT HRESULT CoCreateCmmbTunerController(const GUID& iid, void** out);
/// The export of `kCmmbCaModule`.
ZVMP_EXPORT HRESULT CoCreateCAController(ICmmbCAController** out);

}  // namespace zvmp
