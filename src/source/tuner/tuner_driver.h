// Driver modules, and the tuner objects that they make.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "platform/module.h"
#include "source/tuner/calls.h"
#include "source/tuner/tuner_manager.h"
#include "zvmp/modules/tuner_driver.h"

namespace zvmp::source {

/// A loaded module with its exports.
struct TunerDriver {
  platform::Module module;
  decltype(CreateTuner)* create = nullptr;
  decltype(DeleteTuner)* destroy = nullptr;
  decltype(RegisterTunerChange)* register_change = nullptr;  ///< May be null.
};

struct DetectedDriver {
  TunerDriver driver;
  std::vector<TunerDeviceRecord> devices;
};

/// The drivers in the folder "tuners" beside the executable. What is no driver, or fails, is left out.
std::vector<DetectedDriver> LoadTunerDrivers();

/// The devices among what a driver reported, with their texts terminated and their module filled in.
std::vector<TunerDeviceRecord> AcceptRecords(std::span<const TunerDeviceRecord> reported,
                                             const TunerDriver& driver);

/// A driver's tuner object, which any thread may call until it is ended.
class DriverLink {
 public:
  DriverLink(TunerDriver driver, const TunerDeviceRecord& device, TunerStandard standard)
      : driver_(std::move(driver)), device_(device), standard_(standard) {}

  /// Creates, initialises and opens the object. `End` follows in either case.
  bool Open(void* session);
  /// Stops the object, waits for the calls still inside it and deletes it. Not from inside a call.
  void End();

  /// `kNotRunning` once the object is ended, `kFailed` when it throws.
  template <typename... Parameters, typename... Arguments>
  TunerResult Call(TunerResult (ITuner::*operation)(Parameters...), Arguments&&... arguments) const {
    return With([&](ITuner& tuner) { return (tuner.*operation)(std::forward<Arguments>(arguments)...); });
  }

  TunerResult Get(TunerProperty property) const { return Call(&ITuner::GetProperty, &property); }
  TunerResult Set(const TunerProperty& property) const { return Call(&ITuner::SetProperty, &property); }
  bool IsRunning() const;
  /// None when the tuner does not tell.
  TunerFeatures Features() const;

  const TunerDeviceRecord& Device() const { return device_; }
  TunerStandard Standard() const { return standard_; }
  bool IsShared() const { return device_.tuner_per_session == 0; }
  bool Serves(SourceCaps standards) const { return (CapOf(standard_) & standards) != 0; }

 private:
  template <typename Operation>
  TunerResult With(Operation operation) const {
    const CallScope call(this);
    ITuner* const tuner = tuner_;
    return tuner != nullptr ? Shield([&] { return operation(*tuner); }) : TunerResult::kNotRunning;
  }

  template <typename Operation>
  static TunerResult Shield(Operation operation) noexcept {
    try {
      return operation();
    } catch (...) {
      return TunerResult::kFailed;
    }
  }

  TunerDriver driver_;
  const TunerDeviceRecord device_;
  const TunerStandard standard_;
  std::atomic<ITuner*> tuner_ = nullptr;
};

}  // namespace zvmp::source
