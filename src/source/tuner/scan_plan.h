// What a scan tries, one request after another.
#pragma once

#include <optional>

#include "zvmp/modules/tuner_driver.h"

namespace zvmp::source {

/// The centre of a channel of the North American 6 MHz plan; 0 outside 2 to 69.
uint32_t AtscChannelFrequencyHz(uint32_t channel);

/// Owns a copy of the parameters and of the offsets that they point to; its requests point into that copy.
class ScanPlan {
 public:
  ScanPlan(const TuneParameters& parameters, TunerStandard standard);
  ScanPlan(const ScanPlan&) = delete;
  ScanPlan& operator=(const ScanPlan&) = delete;

  std::optional<TuneRequest> Next();
  const TuneParameters& Parameters() const { return parameters_; }

 private:
  void KeepOffset(uintptr_t& extra, TuneExtraKind kind, size_t place);
  std::optional<TuneRequest> NextInRanges();
  std::optional<TuneRequest> NextInList();
  std::optional<TuneRequest> NextInChannelRange();
  std::optional<TuneRequest> NextInChannelList();

  TuneParameters parameters_;
  const TunerStandard standard_;
  TuneOffset offsets_[TuneParameters::kMaxRanges];
  uint32_t index_ = 0;  // Of the range or the entry.
  uint32_t steps_taken_ = 0;
  // Neighbouring ranges of one bandwidth and extra are a batch, whose requests take the extra kind of its first.
  // Requests are made one at a time, so a batch has no bound: every frequency of every range is tried.
  uint32_t batch_start_ = 0;
};

}  // namespace zvmp::source
