// The process's tuner devices, each with its sessions.
#pragma once

#include "platform/long_hold.h"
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

  /// What is held across a driver's work is a turn, which a fork does not wait for.
  auto ForkLocks() { return std::tie(mutex_); }
  /// A child of a fork keeps the devices, as a process of its own finds them, but none of its parent's sessions:
  /// those are left to its copies of the parent's objects. What its parent's other threads were doing with the
  /// drivers at the fork is refused there: their loading, and the opening of a device or the letting go of it.
  void AfterForkInChild();

 private:
  struct TunerSlot {
    TunerSlot(const TunerDriver& driver, const TunerDeviceRecord& record) : driver(driver), record(record) {}

    /// Null unless the device shares one tuner and that is in use.
    std::shared_ptr<RunningTuner> SharedTuner() const;
    TunerDeviceInfo Describe() const;
    bool Accepts(TunerStandard standard) const;

    const TunerDriver driver;
    const TunerDeviceRecord record;
    // Across the driver's opening of the device.
    platform::LongHold opening;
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

  // Guards what follows and the slots' turns and sessions. Neither a driver nor a client is called under it.
  std::mutex mutex_;
  // Across the drivers' loading and detection.
  platform::LongHold loading_;
  bool loaded_ = false;
  std::vector<TunerDriver> drivers_;
  std::vector<SlotPtr> slots_;
  std::map<const TunerSession*, SlotPtr> slot_of_;
  // Tuners whose last session has left, and which may still hold their device.
  std::vector<std::shared_ptr<RunningTuner>> ending_;
  // In the child of a fork, its parent's sessions and tuners, for its copies of the parent's objects. Never ended.
  std::vector<std::shared_ptr<const void>> parents_;
  Outlet<DeviceChangeCallback> on_change_;
};

}  // namespace zvmp::source
