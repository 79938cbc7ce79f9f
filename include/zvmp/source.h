// Where a host begins: the manager that finds the tuners, and the source contexts that the player opens.
#pragma once

#include "zvmp/event_sink.h"
#include "zvmp/source_type.h"

namespace zvmp {

inline constexpr GUID IID_ISourceDeviceManager = MakeGuid("C3477661-EB09-49E8-BAEE-E9A67339A8F0");
inline constexpr GUID IID_ISourceContext = MakeGuid("2650F27B-53E2-4761-BCD3-7745DC4CE7D7");
inline constexpr GUID IID_IEnumSourceContext = MakeGuid("73A721FD-2C78-4BF7-84F3-767B5A552908");

/// A context flag: the source can wait, so a block that its consumer refuses is offered again instead of dropped.
inline constexpr uint32_t kContextRepeatsBlocks = 1;

/// A flag of `ISourceDeviceManager::Start`: look for the sources on a thread of the manager's own.
inline constexpr uint32_t kStartInBackground = 1;

struct SourceContextInfo {
  uint32_t size = sizeof(SourceContextInfo);
  uint32_t version_major = 0;
  uint32_t version_minor = 0;
};

/// What a context's worker can be asked to do. Other numbers do nothing.
enum class SourceCommand : uint32_t {
  kCreateDevice = 1,
  kTune = 3,
  kReset = 4,
  kPollQueueA = 5,
  kPollQueueB = 6,
  kStartData = 7,
  kStopData = 8,
  kQuit = 100,
};

/// One way of receiving one standard: a tuner used for DVB-T, the same tuner used for ATSC, a network stream, local
/// media. A host needs only the getters, and hands the context to the player. Any thread may call any operation.
struct ISourceContext : IUnknown {
  static constexpr GUID kIid = IID_ISourceContext;

  /// The path of the tuner device, the id of a CMMB tuner, or what the host gave.
  virtual HRESULT GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual HRESULT GetFriendlyName(char16_t* buffer, uint32_t* length) = 0;
  /// A `SOURCE_TYPE_` value with its `SOURCE_DELIVERY_` bits.
  virtual HRESULT GetType(uint32_t* type) = 0;
  /// "DVB-T", "ISDB-T", "ATSC", "HTTP" and so on: the scheme of the source's locator texts.
  virtual HRESULT GetStandard(char16_t* buffer, uint32_t* length) = 0;
  /// E_INVALIDARG unless `info->size` is the record's.
  virtual HRESULT GetInfo(SourceContextInfo* info) = 0;

  /// Queue the commands 5 to 8 for a source device.
  virtual HRESULT Post5(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT Post6(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT Post7(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT Post8(uintptr_t cookie, IUnknown* device) = 0;

  /// What the worker runs for each command. The first three end with `ZVMP_EV_SRC_DeviceCreated`, `_TuneDone` and
  /// `_ResetDone` to the sinks of `cookie`. A null device gives E_POINTER and no event.
  virtual HRESULT OnCreateDevice(uintptr_t cookie) = 0;
  virtual HRESULT OnTune(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT OnReset(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT OnCommand5(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT OnCommand6(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT OnCommand7(uintptr_t cookie, IUnknown* device) = 0;
  virtual HRESULT OnCommand8(uintptr_t cookie, IUnknown* device) = 0;

  /// Queues a command in place of one that waits for the same object, which is kept until the command has run.
  virtual HRESULT PostCommand(SourceCommand command, IUnknown* object, uintptr_t cookie, bool at_front) = 0;
  /// S_FALSE when no such command waits.
  virtual HRESULT CancelCommand(SourceCommand command, IUnknown* object) = 0;
  virtual HRESULT FlushCommands() = 0;
  /// Calls the sinks advised with `cookie`; for 0 all of them, each with the cookie 0.
  virtual HRESULT Fire(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t cookie) = 0;
};

/// Walks those of the manager's contexts whose type has every bit of a mask. For one thread at a time.
struct IEnumSourceContext : IUnknown {
  static constexpr GUID kIid = IID_IEnumSourceContext;

  virtual HRESULT Clone(IEnumSourceContext** out) = 0;
  /// S_FALSE when fewer than `count` were left. `fetched` may be null for a count of 1. After a context has come or
  /// gone the walk begins again.
  virtual HRESULT Next(uint32_t count, ISourceContext** contexts, uint32_t* fetched) = 0;
  virtual HRESULT Reset() = 0;
  /// S_FALSE, without moving, unless a context is left after those skipped. Like `GetCount` it answers E_FAIL from
  /// a change of the list until the next `Next` or `Reset`.
  virtual HRESULT Skip(uint32_t count) = 0;
  /// The number of all the manager's contexts, whatever the mask.
  virtual HRESULT GetCount(uint32_t* count) = 0;
};

/// Loads the tuner drivers and keeps one context for each standard of each device. Start one at a time in a
/// process. Its sinks get `ZVMP_EV_SRC_EnumerationDone`, then `_ContextAdded` and `_ContextRemoved` as devices come
/// and go. Before `Start` the operations answer E_ACCESSDENIED.
struct ISourceDeviceManager : IEventSource {
  static constexpr GUID kIid = IID_ISourceDeviceManager;

  /// A mask of 0 gives every context.
  virtual HRESULT EnumSourceContexts(uint32_t type_mask, IEnumSourceContext** out) = 0;
  /// A context that can play a locator text: one whose tuner is free, else one that is already tuned there. E_FAIL
  /// when there is none.
  virtual HRESULT FindSourceContext(const char16_t* locator_text, ISourceContext** out) = 0;
  /// Returns after `ZVMP_EV_SRC_EnumerationDone`, or with `kStartInBackground` at once. S_FALSE when started.
  virtual HRESULT Start(uint32_t flags) = 0;
  /// Closes every tuner session, unloads the drivers and lets go of the contexts. The last release does so too.
  virtual HRESULT Stop() = 0;
  /// The number of contexts, or a failure.
  virtual int32_t GetCount() = 0;
  /// Null when there is none. Adds no reference, so an unplug may destroy the context: prefer an enumerator.
  virtual ISourceContext* GetAt(uint32_t index) = 0;
  /// Rises whenever a device comes or goes.
  virtual uint32_t GetChangeCount() = 0;
};

/// E_FAIL for any `iid` but `IID_ISourceDeviceManager`. A `folder` that is not empty, with a separator at its end
/// or without, becomes the one in which the library looks for its modules and configuration files.
ZVMP_EXPORT HRESULT CoCreateZVSourceDeviceManager(const GUID& iid, void** out, const char16_t* folder);

/// A context that belongs to no manager and has no tuner, for a local media file: `source_type` is then
/// `SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_STORED`, and the manager lists one such already. The texts are only what
/// the context's getters answer, and none of the pointers may be null (E_INVALIDARG).
ZVMP_EXPORT HRESULT CoCreateZVSourceContext(ISourceContext** out, const char16_t* name,
                                            const char16_t* friendly_name, const char16_t* standard,
                                            uint32_t source_type, uint32_t flags);

}  // namespace zvmp
