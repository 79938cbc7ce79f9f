/*
 * Turns the selection flags of the current service's components into track indexes for the engine.
 * A component's place in its list is its index, so the ones not selected are counted too. Captions
 * and other subtitles have separate index settings. The subtitle pass also applies the enable
 * setting, and decides from both whether to fire an event.
 */
#include "player/track_selection.h"

#include "guide/component.h"

namespace zvmp {
namespace {

using Components = std::vector<ComPtr<IComponent>>;

constexpr int32_t kNoTrack = -1;

/// Nothing without a current service, or when it has no list of components.
std::optional<Components> CurrentComponents(const PlayerCore& core,
                                            HRESULT (ITVControlCommon::*list)(ITVService*, IEnumComponents**)) {
  const auto source = core.Source();
  const auto service = source ? source->CurrentService() : nullptr;
  ComPtr<IEnumComponents> components;
  if (service) (*source->control.*list)(service.Get(), components.Put());
  // The call's result is not looked at: a null list is what tells of failure. An empty list is
  // still a list.
  return components ? std::optional(RemainingItems(components.Get())) : std::nullopt;
}

bool IsSelected(IComponent& component) {
  // A component that leaves this untouched counts as not selected.
  uint32_t selection = kComponentSelectionUnset;
  component.GetSelection(&selection);
  return selection == kComponentSelected;
}

EngineConfig IndexConfigOf(IComponent& subtitle) {
  const auto type = TypeOf(subtitle);
  return type && type->category == ComponentCategory::kCaption ? EngineConfig::kCaptionIndex
                                                               : EngineConfig::kSubtitleIndex;
}

/// Whether the engine had another one.
bool SelectSubtitle(const Engine& engine, IComponent& subtitle, int32_t index) {
  const EngineConfig config = IndexConfigOf(subtitle);
  // Must be read before the new index is set. An engine that gives no answer counts as changed.
  const bool changed = engine.Get<int32_t>(config) != index;
  engine.Set(config, index);
  const uint32_t language = ValueOf(subtitle, &IComponent::GetLanguage);
  // Only a caption with a known language sets the engine's language; otherwise that stays as it
  // was.
  if (config == EngineConfig::kCaptionIndex && language != 0 && language != PackLanguageCode(kLanguageNotGiven)) {
    engine.SetLanguage(language);
  }
  return changed;
}

}  // namespace

void ApplyAudioSelection(PlayerCore& core) {
  int32_t index = 0;
  for (const auto& component :
       CurrentComponents(core, &ITVControlCommon::GetAudioComponents).value_or(Components{})) {
    // For the flags no, yes, no this sets 1. If several are selected, the last one wins; if none
    // is, the engine's index stays.
    if (IsSelected(*component)) core.engine.Set(EngineConfig::kAudioIndex, index);
    ++index;
  }
}

void ApplySubtitleSelection(PlayerCore& core, const Settings& settings) {
  const auto subtitles = CurrentComponents(core, &ITVControlCommon::GetSubtitleComponents);
  if (!subtitles) return;

  bool any_selected = false;
  bool changed = false;
  int32_t index = 0;
  for (const auto& subtitle : *subtitles) {
    if (IsSelected(*subtitle)) {
      any_selected = true;
      changed |= SelectSubtitle(core.engine, *subtitle, index);
    }
    ++index;
  }
  // With nothing selected, the last subtitle's kind decides which index is set to no track. The
  // test for an empty list guards back().
  if (!any_selected && !subtitles->empty()) core.engine.Set(IndexConfigOf(*subtitles->back()), kNoTrack);

  settings.Apply(ZVMP_PROP_SUBTITLE_ENABLE);
  const bool enabled = settings.Number(ZVMP_PROP_SUBTITLE_ENABLE) != 0;
  // A track that was selected before still fires when the setting is off, as the two disagree.
  // Nothing selected with the setting off stays silent.
  if (changed || any_selected != enabled) core.sinks.Fire(ZVMP_EV_DTV_ComponentsChanged);
}

}  // namespace zvmp
