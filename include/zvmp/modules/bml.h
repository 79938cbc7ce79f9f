// The contract of the engine for ISDB-T data broadcasting (BML, ARIB STD-B24).
//
// A control loads the module when it first plays a service that has DSM-CC components, and keeps one engine for the
// rest of its life. For each such service it calls `Start`, `PushData` with the service's PMT if that has been
// saved, and `SetMode`; it calls `Stop` when the source is closed. These come from several threads, while the
// audio/video engine's thread calls `PushData` with all that it reads. Only the result of `Start` is looked at.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

/// In the module folder.
inline constexpr char16_t kBmlEngineModuleName[] = u"ZvBmlEngine.dll";

/// Whether the receiver serves a request of the engine's: S_OK for 2, 12 and every code from 20 on, else E_FAIL.
using BmlCapabilityFunction = HRESULT(void* context, uint32_t request);
/// May be called on any thread.
using BmlEventFunction = HRESULT(void* context, uint32_t code, uint32_t value);
/// The engine has stopped presenting. After releasing it, the control waits up to 2 s for this event, and 200 ms
/// more, before it unloads the module.
inline constexpr uint32_t kBmlEventIdle = 2;

struct BmlEngineInit {
  static constexpr uint32_t kMaxComponents = 8;

  WindowHandle window = nullptr;  ///< The player's video window.
  uint32_t reserved1[3] = {};
  uint32_t original_network_id = 0;
  uint32_t transport_stream_id = 0;
  uint32_t service_key = 0;  ///< The service_id in the low 16 bits.
  uint32_t reserved2[2] = {};
  BmlCapabilityFunction* on_capability = nullptr;
  BmlEventFunction* on_event = nullptr;
  void* context = nullptr;
  const char16_t* module_folder = nullptr;  ///< Valid during `Start` only.
  /// The DSM-CC components. When a service has more, the last entry is its last one.
  uint32_t component_pids[kMaxComponents] = {};
  uint32_t component_count = 0;
  uint32_t reserved3[16] = {};
};
ZVMP_ASSERT_SIZE_32(BmlEngineInit, 152);

enum class BmlData : uint32_t {
  kPmtSection = 0,
  kTransportStream = 1,  ///< It may be cut anywhere.
};

/// The only mode that the control sets.
inline constexpr uint32_t kBmlModePresent = 1;

struct IBmlEngine : IUnknown {
  virtual HRESULT Reserved1() = 0;
  /// Comes again, without a `Stop`, for the next service.
  virtual HRESULT Start(const BmlEngineInit* init) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetMode(uint32_t mode) = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  /// The bytes are valid during the call only.
  virtual HRESULT PushData(const uint8_t* data, uint32_t size, BmlData kind) = 0;
};

/// A new engine with one reference, or null.
ZVMP_EXPORT IBmlEngine* CreateZvBMLEngine();

}  // namespace zvmp
