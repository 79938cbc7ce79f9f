/*
 * Tunes a device to a movable target and collects its measurements. The work runs on a copy of the
 * target, so the lock is not held during device calls and a move need not wait for a tune.
 */
#include "tvcontrol/signal_test.h"

#include "framework/item_collection.h"

namespace zvmp {

void SignalTest::MoveTo(uint32_t frequency_khz, uint32_t bandwidth_khz) {
  const std::lock_guard lock(mutex_);
  // Leaves tuned at false, so even a move to the same frequency tunes again.
  place_ = {frequency_khz, bandwidth_khz, place_.serial + 1};
}

ComPtr<IItemCollection> SignalTest::Measure(ISourceDevice& device, bool may_tune) {
  Place place = Target();
  if (place.frequency_khz == 0) return nullptr;
  if (!place.tuned && may_tune) {
    const TuneLocator locator = TuneLocator::FromFrequency(place.frequency_khz, place.bandwidth_khz);
    place.tuned = Succeeded(device.Tune(&locator));
    const std::lock_guard lock(mutex_);
    // The target moved during the tune, so this result must not mark the new place as tuned.
    if (place_.serial != place.serial) return nullptr;
    place_.tuned = place.tuned;
  }

  const ComPtr<IItemCollection> items = MakeObject<CItemCollection>();
  const HRESULT result =
      place.tuned ? device.GetChannelList(items.Get()) : items->Add(MakeObject<CValueItem>().Get());
  return Succeeded(result) ? items : nullptr;
}

SignalTest::Place SignalTest::Target() const {
  const std::lock_guard lock(mutex_);
  return place_;
}

}  // namespace zvmp
