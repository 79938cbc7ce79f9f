// Captions as the host sees them. The tables name one caption stream; only the engine, which decodes it, knows the
// languages in it. So the list has a component for each of the engine's entries, whose data block is its index.
#pragma once

#include "framework/event_sink_list.h"
#include "framework/lock.h"
#include "guide/tv_service.h"
#include "zvmp/stream_info.h"

namespace zvmp {

/// The index that turns captions off.
inline constexpr int32_t kCaptionOff = -1;

/// How one control's list differs from another's.
struct CaptionRules {
  ComponentCategory category = ComponentCategory::kCaption;
  uint32_t list_query = ZVMP_EV_DTV_CaptionListQuery;
  uint32_t refresh_request = ZVMP_EV_CMD_RefreshComponents;
  /// The present program's caption languages are preferred to the engine's.
  bool uses_program_languages = false;
  /// An entry that the engine names goes by that name.
  bool uses_engine_names = false;
  /// Deselecting an entry leaves a selected one before it on; otherwise it always turns the captions off.
  bool keeps_earlier_selection = false;
  HRESULT without_match = E_FAIL;
};

inline constexpr CaptionRules kIsdbCaptions = {.uses_program_languages = true, .keeps_earlier_selection = true};
inline constexpr CaptionRules kIsdbSuperimpose = {.category = ComponentCategory::kSuperimpose,
                                                  .list_query = ZVMP_EV_DTV_SuperimposeInfo,
                                                  .refresh_request = ZVMP_EV_CMD_RefreshSuperimpose,
                                                  .keeps_earlier_selection = true};
inline constexpr CaptionRules kGenericTsCaptions = {.without_match = S_FALSE};
inline constexpr CaptionRules kNetStreamCaptions = {.uses_engine_names = true};

/// A view of the captions of a control whose player listens at `sinks`. Every operation fires, so hold no lock.
class CaptionList {
 public:
  CaptionList(const CEventSinkList& sinks, const CaptionRules& rules) : sinks_(sinks), rules_(rules) {}

  /// New components; none when the service has no stream of the category. E_FAIL for a service that is not ours.
  HRESULT Enumerate(ITVService* service, IEnumComponents** out) const;
  /// Stores the index of `entry` in the service's stream and has the player act on it. An entry whose flag is
  /// `kComponentNotSelected` is turned off.
  HRESULT Select(ITVService* service, IComponent* entry) const;

  /// For a service that has no tables: the entries become its own components of the category, each with its
  /// position among all components as its data block. The list is changed under `lock`, which is not held while
  /// anything fires, so that two refreshes at once leave one set of entries.
  void ReplaceComponents(CTVService& service, CriticalSection& lock) const;

 private:
  /// `stream`, which may be null, knows the host's last choice.
  std::vector<ComponentValues> Entries(CTVService& service, CComponent* stream) const;
  ComPtr<CComponent> StreamOf(CTVService& service) const;

  const CEventSinkList& sinks_;
  const CaptionRules rules_;
};

}  // namespace zvmp
