/*
 * Turns reception hints and the chosen mode into calls that move playback to a service's other
 * form. Hints cause switches in automatic mode, while a fixed mode switches as it is set. Both
 * entry points store their input first, so `DropsData` follows it even when no switch results.
 */
#include "tvcontrol/isdbt/segment_switcher.h"

#include "platform/process_wide.h"

namespace zvmp {
namespace {

constexpr Milliseconds kHoldOff = 3000ms;

// Process-wide, so the hold-off spans all switchers.
struct LastAutomaticSwitch {
  std::atomic<uint32_t> tick_count = 0;  ///< 0 before the first.
};

bool IsKnownForm(uint32_t kind) { return kind == kSegmentFull || kind == kSegmentOne; }

}  // namespace

ComPtr<CIsdbtTVService> FindSegmentPartner(CIsdbtTVService* service) {
  if (service == nullptr) return nullptr;
  for (const auto& member : service->SegmentPartners()) {
    const auto partner = member.As<CIsdbtTVService>();
    if (!partner || partner->SegmentKind() != service->SegmentKind()) return partner;
  }
  return nullptr;
}

HRESULT SegmentSwitcher::OnSegmentHint(int32_t hint, CIsdbtTVService* current) {
  hint_ = hint;
  if (hint >= kHintNoReception) return S_OK;
  std::atomic<uint32_t>& last_switch = platform::ProcessWide<LastAutomaticSwitch>().tick_count;
  const bool held_off = last_switch != 0 && platform::TicksSince(last_switch) < kHoldOff;
  if (mode_ != SegmentMode::kAutomatic || held_off || current == nullptr) return S_FALSE;

  const uint32_t kind = current->SegmentKind();
  if (!IsKnownForm(kind)) return E_INVALIDARG;
  // With the full form playing, hint 2 switches and hint 1 does not; hint 0 switches from either
  // form.
  if (!WantsOtherForm(SegmentMode::kAutomatic, hint, kind)) return S_FALSE;
  const HRESULT result = switch_to_partner_(*current);
  // A failed switch starts no hold-off, so the next hint may try again.
  if (Succeeded(result)) last_switch = platform::TickCount();
  return result;
}

HRESULT SegmentSwitcher::SetSegmentMode(SegmentMode mode, CIsdbtTVService* current) {
  if (mode_.exchange(mode) == mode) return S_OK;
  if (current == nullptr) return E_UNEXPECTED;
  const uint32_t kind = current->SegmentKind();
  if (!IsKnownForm(kind)) return E_INVALIDARG;
  // The automatic mode waits for the next hint.
  const bool due = mode != SegmentMode::kAutomatic && WantsOtherForm(mode, hint_, kind);
  return due ? switch_to_partner_(*current) : S_FALSE;
}

}  // namespace zvmp
