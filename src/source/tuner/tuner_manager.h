// The tuner manager: loads the drivers, and lets several clients use each of their devices through sessions.
//
// Any thread may call any function, also from inside a callback; no lock is held during one. A function checks its
// arguments (`kInvalidArgument`), then the session (`kNoDevice` once it is closed or its device is gone), then the
// access mode (`kAccessTooLow`), and then whether the tuner runs (`kNotRunning`).
#pragma once

#include "zvmp/modules/tuner_driver.h"

namespace zvmp::source {

/// No two sessions of a process ever have the same.
enum class TunerSessionId : uintptr_t { kNone = 0 };

enum class TunerAccessMode : uint32_t {
  kNone = 0,
  kShared = 1,   ///< Gets data and events, and sets filters and properties.
  kControl = 2,  ///< Also tunes, scans and resets. One session of a shared tuner has it.
};

enum class DeviceChange : uint32_t { kArrived = 0, kRemoved = 1 };

using DeviceChangeCallback = Callback<void(void* context, DeviceChange change, const TunerDeviceInfo* device)>;
/// Answers 0 to refuse the block, which with `repeats` is then offered again.
using TunerDataCallback = Callback<int32_t(void* context, const uint8_t* data, uint32_t size, bool repeats)>;
using IpStreamCallback = Callback<IpStreamFunction>;

inline constexpr uint32_t kMostPidsPerCall = 64;
/// Of all drivers together.
inline constexpr size_t kMaxTunerDevices = 32;

TunerResult TunerMgr_Init();
/// Closes every session. The change callback is not called after it.
TunerResult TunerMgr_Uninit();
/// Called on the driver's thread; for a removal, after the device's sessions were closed.
TunerResult TunerMgr_SetChangeCallback(DeviceChangeCallback callback);
/// The number of devices copied; -1 before `TunerMgr_Init`, the value of `kInvalidArgument` without room.
int32_t TunerMgr_EnumDevices(TunerDeviceInfo* devices, int32_t capacity);

/// A null `device` means the first.
TunerResult TunerMgr_OpenSession(TunerSessionId* session, const TunerDeviceInfo* device, TunerStandard standard);
/// Waits for the session's callbacks, and none begins afterwards.
TunerResult TunerMgr_CloseSession(TunerSessionId session);
TunerResult TunerMgr_SetAccessMode(TunerSessionId session, TunerAccessMode mode);

/// Switches the data on, even without a function.
TunerResult TunerMgr_SetDataCallback(TunerSessionId session, TunerDataCallback callback);
/// Waits for the data callback.
TunerResult TunerMgr_ClearDataCallback(TunerSessionId session);
TunerResult TunerMgr_SetEventCallback(TunerSessionId session, TunerEventCallback callback);

/// Starts a scan, once the session's last one has ended.
TunerResult TunerMgr_Tune(TunerSessionId session, const TuneParameters* parameters, uintptr_t argument = 0,
                          uint32_t reserved = 0);
TunerResult TunerMgr_StopTune(TunerSessionId session, bool wait);
/// Tunes at once. An ATSC channel's frequency is written into the request.
TunerResult TunerMgr_TuneLocator(TunerSessionId session, TuneRequest* request);
TunerResult TunerMgr_Reset(TunerSessionId session);

/// The manager's own: `kTuneAttempts` in `first`; `kDataCallback` and `kEventCallback` in both words; `kAccessMode`
/// and `kStandard` through `first`; `kNameAndPath` as (buffer, 320); `kPidList` as (PIDs, in/out count).
TunerResult TunerMgr_GetProperty(TunerSessionId session, TunerProperty* property);
TunerResult TunerMgr_SetProperty(TunerSessionId session, const TunerProperty* property);

TunerResult TunerMgr_AddPids(TunerSessionId session, const uint32_t* pids, uint32_t count);
TunerResult TunerMgr_RemovePids(TunerSessionId session, const uint32_t* pids, uint32_t count);
inline TunerResult TunerMgr_AddPid(TunerSessionId session, uint32_t pid) {
  return TunerMgr_AddPids(session, &pid, 1);
}
inline TunerResult TunerMgr_RemovePid(TunerSessionId session, uint32_t pid) {
  return TunerMgr_RemovePids(session, &pid, 1);
}

/// For a DVB-H or ATSC-M/H session with a tuner of its own.
TunerResult TunerMgr_OpenIpStream(TunerSessionId session, const IpStreamRequest* request,
                                  IpStreamCallback callback);
/// Waits for the stream's callback.
TunerResult TunerMgr_CloseIpStream(TunerSessionId session, const IpStreamRequest* request);

}  // namespace zvmp::source
