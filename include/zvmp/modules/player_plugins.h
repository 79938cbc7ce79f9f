// The contracts of the player's two optional plug-ins. Each player makes one object of each when it is created.
#pragma once

#include "zvmp/modules/engine.h"
#include "zvmp/unknown.h"

namespace zvmp {

// The status monitor judges the quality of reception from what flows through the player.

/// In the module folder.
inline constexpr char16_t kStatusMonitorModuleName[] = u"ZvStatusMonitor-armv4-ce.dll";

/// Fed on the engine's threads. The first channel that the player opens gets (`kMonitorBytes`, {8, bytes read}),
/// the second (`kMonitorFrame`, {1}) for each picture, and the third (`kMonitorFrame`, {2}) for each audio frame.
struct IStatusChannel : IUnknown {
  virtual HRESULT Put(uint32_t kind, const uint32_t words[2]) = 0;
};
inline constexpr uint32_t kMonitorBytes = 0;
inline constexpr uint32_t kMonitorFrame = 2;

/// Called on a thread of the monitor's. With `kMonitorQuality`, `data[0]` is 1 for good, 2 for weak and 3 for lost
/// reception; other codes are ignored.
using StatusMonitorFunction = HRESULT(void* context, uint32_t code, const uint32_t* data);
inline constexpr uint32_t kMonitorQuality = 0;

enum class MonitorServiceClass : uint32_t { kTelevision = 0, kRadio = 1 };

/// Makes no call to the player once its last reference has been released.
struct ITVStatusMonitor : IUnknown {
  virtual HRESULT OpenChannel(IStatusChannel** out) = 0;
  /// The player does not call this.
  virtual HRESULT CloseChannel(IStatusChannel* channel) = 0;
  virtual HRESULT SetCallback(StatusMonitorFunction* function, void* context) = 0;
  /// What flow to expect from now on.
  virtual HRESULT SetServiceClass(MonitorServiceClass service_class) = 0;
  /// No flow is to be expected: play stopped or paused, or a scan began.
  virtual HRESULT Update() = 0;
  /// The first word of the tuner's status, which the monitor may change.
  virtual HRESULT Report(uint32_t* status) = 0;
};

ZVMP_EXPORT HRESULT CoCreateTVStatusMonitor(ITVStatusMonitor** out);

// The customisation plug-in adapts the player to a product. Its object may answer any of the hooks below, which are
// called on any thread. A flag arrives as 1, and the hook clears it to change what the player does.

/// In the folder of the host's executable.
inline constexpr char16_t kCustomizePluginModuleName[] = u"ZvTailorPlugin.dll";

/// Supplies the pixels of a snapshot, for an engine whose frames the player cannot read itself.
struct IFrameHandler : IUnknown {
  /// Within the engine's callback.
  virtual HRESULT TakeFrame(const EngineVideoFrame* frame) = 0;
  /// Later, on the snapshot writer's thread: fills in the planes, which stay valid until `ReleaseFrame`.
  virtual HRESULT FillPlanes(EngineVideoFrame* frame) = 0;
  virtual HRESULT ReleaseFrame(EngineVideoFrame* frame) = 0;
};

/// Answered by a frame handler that decides whether snapshots of stored media are offered.
struct ISnapshotPolicy : IFrameHandler {
  static constexpr GUID kIid = MakeGuid("08DE60B0-1724-47BF-8E66-565D9B92EBF0");

  virtual HRESULT AllowSnapshot(uint32_t* flag) = 0;
};

struct ICustomizePlugin : IUnknown {
  static constexpr GUID kIid = MakeGuid("13572AF2-CE58-4AFA-A2C4-062C555AF654");

  /// The player does not call this.
  virtual HRESULT Reserved() = 0;
  /// May fail or give null.
  virtual HRESULT GetFrameHandler(IFrameHandler** out) = 0;
};

/// Clearing the flag keeps the engine open over a Stop; it is then told to ask for the streams again when a
/// broadcast starts.
struct IEngineCloseHook : IUnknown {
  static constexpr GUID kIid = MakeGuid("3FCD4FEB-CF79-4397-B053-D241391CB072");

  virtual HRESULT AllowEngineClose(uint32_t* flag) = 0;
};

/// An ISO 639-2 code that the engine is to prefer to the broadcast's own; empty for none.
struct ILanguageHook : IUnknown {
  static constexpr GUID kIid = MakeGuid("6FEC94FD-B92B-47D5-89E1-D399701D8D65");

  virtual HRESULT GetPreferredLanguage(char* buffer, uint32_t size) = 0;
};

/// Clearing the flag leaves the player playing at the end of the media.
struct IEndOfPlayHook : IUnknown {
  static constexpr GUID kIid = MakeGuid("6FB09469-1B78-4F2A-8590-0E749F391F5E");

  virtual HRESULT AllowStopAtEnd(uint32_t* flag) = 0;
};

/// Asked by the ISDB-T control: whether to switch between a full-segment service and its one-segment partner.
struct ISegmentSwitchOption : IUnknown {
  static constexpr GUID kIid = MakeGuid("D027B362-0170-429B-95C2-AE459A5424B2");

  virtual HRESULT GetSegmentSwitch(uint32_t* enabled) = 0;
};

ZVMP_EXPORT HRESULT CoCreateZvCustomizePlugin(const GUID& iid, void** out);

}  // namespace zvmp
