// Measures reception at one frequency.
#pragma once

#include <mutex>

#include "zvmp/item_collection.h"
#include "zvmp/locator.h"
#include "zvmp/source_device.h"

namespace zvmp {

/// The place under test. The host moves it while the test's thread measures.
class SignalTest {
 public:
  /// Both 0 for none.
  void MoveTo(uint32_t frequency_khz, uint32_t bandwidth_khz);
  uint32_t FrequencyKhz() const { return Target().frequency_khz; }

  /// Tunes, if `may_tune` and the device is not there yet, and reads its measurements; until a tune has succeeded,
  /// one item with its default values. Null when there is nothing to report.
  ComPtr<IItemCollection> Measure(ISourceDevice& device, bool may_tune);

 private:
  struct Place {
    uint32_t frequency_khz = 0;
    uint32_t bandwidth_khz = 0;
    uint32_t serial = 0;
    bool tuned = false;
  };

  Place Target() const;

  mutable std::mutex mutex_;
  Place place_;
};

}  // namespace zvmp
