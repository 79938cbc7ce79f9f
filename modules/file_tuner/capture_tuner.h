// What the file tuner's devices share: where the captures are, and how fast they play.
#pragma once

#include <chrono>

#include "tuner_base/basic_tuner.h"

namespace zvmp::file_tuner {

/// A stored device plays the file that it is given by name. A live one finds "<kHz>" in the folder `ZVMP_AIR`.
class CaptureTuner : public BasicTuner {
 public:
  TunerResult Open(const TunerDeviceRecord* device, TunerStandard standard) override;
  TunerResult TuneFrequency(const TuneRequest* request) final;
  TunerResult GetStatus(TunerFeatures* features) final;

 protected:
  using Clock = std::chrono::steady_clock;

  /// `extension` is that of a live device's files.
  explicit CaptureTuner(const char* extension) : extension_(extension) {}

  /// Plays the file from its start. False when it is no capture; the path is then possibly empty.
  virtual bool Load(const std::string& path) = 0;
  /// Where a live device goes.
  virtual uint32_t KilohertzOf(const TuneRequest& request) const { return request.frequency_hz / 1000; }

  bool IsStored() const { return stored_; }
  /// How many times as fast as real time; `ZVMP_AIR_SPEED`.
  double Speed() const { return speed_; }

 private:
  std::string PathFor(const TuneRequest& request) const;

  const char* const extension_;
  bool stored_ = false;
  std::string folder_;
  double speed_ = 1;
};

}  // namespace zvmp::file_tuner
