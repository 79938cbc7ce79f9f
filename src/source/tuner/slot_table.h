// The process's tuner devices, each with its sessions.
#pragma once

#include "source/tuner/tuner_session.h"

namespace zvmp::source {

class SlotTable {
 public:
  static SlotTable& Instance();

  TunerResult Load();
  TunerResult Unload();
  TunerResult SetChangeCallback(DeviceChangeCallback callback);
  /// Nothing before `Load`.
  std::optional<std::vector<TunerDeviceInfo>> Devices();

  /// Without a description, on the first device.
  TunerResult OpenSession(const TunerDeviceInfo* device, TunerStandard standard, TunerSessionId& id);
  TunerResult CloseSession(const std::shared_ptr<TunerSession>& session);

  /// A child of a fork keeps the devices and sessions, which its copies of the parent's objects close.
  auto ForkLocks() { return std::tie(load_lock_, mutex_); }

 private:
  struct TunerSlot {
    TunerSlot(const TunerDriver& driver, const TunerDeviceRecord& record) : driver(driver), record(record) {}

    /// Null unless the device shares one tuner and that is in use.
    std::shared_ptr<RunningTuner> SharedTuner() const;
    TunerDeviceInfo Describe() const;
    bool Accepts(TunerStandard standard) const;

    const TunerDriver driver;
    const TunerDeviceRecord record;
    CriticalSection open_lock;
    std::vector<std::shared_ptr<TunerSession>> sessions;
  };
  using SlotPtr = std::shared_ptr<TunerSlot>;

  static TunerChangeFunction TunerMgr_OnTunerChange;

  void OnChange(void* module, std::span<const TunerDeviceRecord> reported);
  bool AddSlot(const TunerDriver& driver, const TunerDeviceRecord& record);
  SlotPtr FindSlot(const TunerDeviceInfo* device) const;
  TunerResult OpenOnSlot(const SlotPtr& slot, TunerStandard standard, TunerSessionId& id);
  std::shared_ptr<RunningTuner> EndingTunerOf(const TunerSlot& slot) const;
  void CloseSessions(const TunerSlot& slot);

  CriticalSection load_lock_;
  // Guards what follows and the slots' sessions. Neither a driver nor a client is called under it.
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<TunerDriver> drivers_;
  std::vector<SlotPtr> slots_;
  std::map<const TunerSession*, SlotPtr> slot_of_;
  // Tuners whose last session has left, and which may still hold their device.
  std::vector<std::shared_ptr<RunningTuner>> ending_;
  Outlet<DeviceChangeCallback> on_change_;
};

}  // namespace zvmp::source
