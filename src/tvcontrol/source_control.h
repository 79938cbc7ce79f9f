// All that the player and the TV source controls know of each other, besides events.
#pragma once

#include "zvmp/tv_control.h"

namespace zvmp {

struct ISourceContext;

/// The player's pipe from a control to the engine. While it is blocked it answers E_ACCESSDENIED.
struct IMediaByteBuffer : IUnknown {
  /// Consumes the region of the call before, and hands out the next: null unless `maximum` bytes are held, and
  /// shorter where the storage wraps. With a `maximum` of 0 it only consumes.
  virtual HRESULT GetReadRegion(const uint8_t** data, uint32_t maximum, uint32_t* size) = 0;
  /// Both take all the bytes or, with E_FAIL, none.
  virtual HRESULT Read(uint8_t* destination, uint32_t size) = 0;
  virtual HRESULT Write(const uint8_t* source, uint32_t size) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Block() = 0;
  virtual HRESULT Unblock() = 0;
  /// The bytes held, a region that was handed out among them.
  virtual uint32_t GetCount() = 0;
};

/// The control's share of the player's settings. An id that the control does not hold gives E_NOINTERFACE when its
/// list or range is asked for, and E_NOTIMPL otherwise.
struct IControlSettings : IUnknown {
  virtual HRESULT GetSettingIds(uint32_t* count, uint32_t* ids) = 0;
  virtual HRESULT GetSettingValueList(uint32_t id, uint32_t* count, uint32_t* values) = 0;
  virtual HRESULT GetSettingRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* fallback) = 0;
  virtual HRESULT GetSettingValue(uint32_t id, int32_t* value) = 0;
  virtual HRESULT SetSettingValue(uint32_t id, int32_t value) = 0;
  virtual HRESULT GetSettingString(uint32_t id, uint32_t* length, char16_t* text) = 0;
  virtual HRESULT SetSettingString(uint32_t id, const char16_t* text) = 0;
};

/// A control as the player holds it. A query gives it as `IDigitalTVControl` only.
struct ISourceControl : IDigitalTVControl {
  /// Both are parts of the control and share its count.
  virtual IControlSettings& Settings() = 0;
  /// Hears the context, the device, the player's notifier and the player's own list. Its cookie is the control.
  virtual IEventSink& TunerEventSink() = 0;

  /// Reads the signal status and fires `ZVMP_EV_DTV_SignalStatusChanged` when it changed, or with `force` in any
  /// case.
  virtual void PollStatus(bool force) = 0;

  /// Told before the player ends its notifier thread, whose sink may be waiting in the control for a thread that is
  /// itself closing the player: such waits end, and the control refuses to begin anything new.
  virtual void BeginClose() = 0;
  /// Told as a Close begins, before it waits for the operation in progress: that operation's wait for a disk that
  /// does not answer ends at once, and it fails.
  virtual void CutDiskWaits() = 0;
};

/// What a control is made from. It keeps the context and the buffer, which may be null, and advises the sink.
struct ControlSetup {
  uint32_t source_type = 0;
  ISourceContext* context = nullptr;
  uintptr_t cookie = 0;
  IEventSink* sink = nullptr;
  IMediaByteBuffer* buffer = nullptr;
};

/// Null without a context, or for a source type that has no control.
ComPtr<ISourceControl> CreateSourceControl(const ControlSetup& setup);

}  // namespace zvmp
