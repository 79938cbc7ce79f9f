// Decides when playback moves between the full-segment and the one-segment form of a service.
#pragma once

#include <atomic>
#include <functional>

#include "guide/isdbt_service.h"
#include "zvmp/isdbt_control.h"

namespace zvmp {

/// What the tuner says of its reception. With 0 it asks for the other form, whichever plays.
inline constexpr int32_t kHintFullSegment = 1;
inline constexpr int32_t kHintOneSegment = 2;
inline constexpr int32_t kHintNoReception = 3;

/// Whether the form `kind` should give way to its partner.
constexpr bool WantsOtherForm(SegmentMode mode, int32_t hint, uint32_t kind) {
  switch (mode) {
    case SegmentMode::kAutomatic:
      return hint < kHintNoReception && hint != (kind == kSegmentFull ? kHintFullSegment : kHintOneSegment);
    case SegmentMode::kFullSegment: return kind == kSegmentOne;
    case SegmentMode::kOneSegment: return kind == kSegmentFull;
    default: return false;
  }
}

/// Whether reception is too poor for any form that the mode allows.
constexpr bool IsTooPoorToPlay(SegmentMode mode, int32_t hint) {
  if (mode == SegmentMode::kFullSegment) return hint >= kHintOneSegment;
  return (mode == SegmentMode::kAutomatic || mode == SegmentMode::kOneSegment) && hint >= kHintNoReception;
}

/// The other form of a service, which may be null; null when it has none.
ComPtr<CIsdbtTVService> FindSegmentPartner(CIsdbtTVService* service);

/// Takes no lock. `current` is the control's current service, or null.
class SegmentSwitcher {
 public:
  /// Moves playback from a service to its partner.
  using Switch = std::function<HRESULT(CIsdbtTVService& current)>;

  explicit SegmentSwitcher(Switch switch_to_partner) : switch_to_partner_(std::move(switch_to_partner)) {}

  SegmentMode Mode() const { return mode_; }
  bool DropsData() const { return IsTooPoorToPlay(mode_, hint_); }

  HRESULT OnSegmentHint(int32_t hint, CIsdbtTVService* current);
  HRESULT SetSegmentMode(SegmentMode mode, CIsdbtTVService* current);

 private:
  const Switch switch_to_partner_;
  std::atomic<SegmentMode> mode_ = SegmentMode::kAutomatic;
  std::atomic<int32_t> hint_ = 0;
};

}  // namespace zvmp
