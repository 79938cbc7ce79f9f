/*
 * Turns the streams of a PMT into component values and merges these into a service's list.
 * `SyncComponents` matches the wanted values with the components at hand, removes those left over,
 * updates the matched ones in place and appends the rest. Only then does it number the new names
 * and settle the selection. What was selected has to be recorded before the first change, since
 * the last step compares with it.
 */
#include "guide/ts_components.h"

#include <bit>
#include <map>
#include <set>
#include <tuple>

#include "framework/containers.h"
#include "framework/names.h"
#include "platform/format.h"
#include "zvmp/media_subtypes.h"

namespace zvmp {
namespace {

using enum ComponentCategory;
using Components = std::vector<ComPtr<CComponent>>;

struct TypeRule {
  uint32_t stream_type;
  ComponentTypeValues type;
};
// Rows without a subtype leave it at its default.
constexpr TypeRule kTypeRules[] = {
    {si::kStreamMpeg1Video, {kVideo, MEDIASUBTYPE_MPEG1Video}},
    {si::kStreamMpeg2Video, {kVideo, MEDIASUBTYPE_MPEG2Video}},
    {si::kStreamMpeg1Audio, {kAudio, MEDIASUBTYPE_MPEG1Audio}},
    {si::kStreamMpeg2Audio, {kAudio, MEDIASUBTYPE_MPEG2Audio}},
    {si::kStreamPrivateData, {kData}},
    {si::kStreamAacAdts, {kAudio, MEDIASUBTYPE_AAC_ADTS}},
    {si::kStreamAacLatm, {kAudio, MEDIASUBTYPE_AAC_LATM}},
    {si::kStreamH264, {kVideo, MEDIASUBTYPE_H264}},
    {si::kStreamVideo42, {kVideo, MEDIASUBTYPE_TSVideo42}},
    {si::kStreamVideo43, {kVideo, MEDIASUBTYPE_TSVideo43}},
    {si::kStreamAc3, {kAudio, MEDIASUBTYPE_AC3}},
};

// Private data is what its descriptors say it is.
struct PrivateDataRule {
  si::EpgDetailKind kind;
  ComponentTypeValues type;
};
constexpr PrivateDataRule kPrivateDataRules[] = {
    {si::EpgDetailKind::kTeletext, {kText}},
    {si::EpgDetailKind::kSubtitles, {kSubtitle}},
    {si::EpgDetailKind::kAc3, {kAudio, MEDIASUBTYPE_AC3}},
    {si::EpgDetailKind::kCaption, {kCaption}},
    {si::EpgDetailKind::kSuperimpose, {kSuperimpose}},
};

// A private stream is looked up by its descriptor kind first. When no rule fits, it goes on to the
// general table and becomes `kData`. A stream type in neither table gives a default value.
ComponentTypeValues BuildComponentType(const si::EpgStreamInfo& stream) {
  if (stream.stream_type == si::kStreamPrivateData) {
    if (const auto* rule = FindRow(kPrivateDataRules, &PrivateDataRule::kind, stream.detail.kind))
      return rule->type;
  }
  const auto* rule = FindRow(kTypeRules, &TypeRule::stream_type, stream.stream_type);
  return rule != nullptr ? rule->type : ComponentTypeValues{};
}

// In these two categories `data` holds the choice of caption and not something read from the
// stream, so an update must not overwrite it.
bool HoldsCaptionChoice(ComponentCategory category) { return category == kCaption || category == kSuperimpose; }

// Reads the category and language from `values`, so both have to be set before. The number is
// stored too, which lets the name be built again when the language changes.
void SetNumberedName(ComponentValues& values, uint32_t number) {
  values.name_number = number;
  values.stated_name_length = 0;
  values.name = Format(u"%s (%S)", FormatComponentName(values.Category(), number),
                       UnpackLanguageCode(values.language).data());
}

// A language alone is no change of the stream: it may follow the guide's, and the engine need not hear of it.
bool SameStream(const ComponentValues& a, const ComponentValues& b) {
  return std::tie(a.type, a.tag, a.pid, a.pcr_pid, a.service_key, a.data) ==
         std::tie(b.type, b.tag, b.pid, b.pcr_pid, b.service_key, b.data);
}

// Within one category the selection, the caption choice and the name's number pass to the fresh
// values. When the category differs they are dropped, and the component is later numbered like a
// new one.
bool TakeOver(ComponentValues& own, ComponentValues fresh) {
  if (own.Category() == fresh.Category()) {
    fresh.selection = own.selection;
    // Has to precede the comparison below: fresh values carry "not chosen", which would otherwise
    // make each refresh report a change once a choice was made.
    if (HoldsCaptionChoice(own.Category())) fresh.data = own.data;
    if (own.name_number != 0) SetNumberedName(fresh, own.name_number);
  }
  const bool changed = !SameStream(own, fresh);
  own = std::move(fresh);
  return changed;
}

// Gives each wanted stream the component that stood for it, or null, and leaves in `old` those whose stream is
// gone. PIDs count first, because a PMT may repeat a tag.
Components Match(Components& old, const std::vector<ComponentValues>& wanted) {
  Components matches(wanted.size());
  // The first pass wants tag and PID to agree, the second the tag alone. Take old PIDs 100 and 200
  // and wanted PIDs 200 and 300, all with tag 1: the first pass joins 200 with 200, and the second
  // gives 300 the component of 100.
  for (const bool same_pid : {true, false}) {
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (matches[i] || (!same_pid && wanted[i].tag == 0)) continue;
      const auto found = std::ranges::find_if(old, [&](const auto& component) {
        return ValueOf(*component, &IComponent::GetTag) == wanted[i].tag &&
               (!same_pid || ValueOf(*component, &IComponent::GetPid) == wanted[i].pid);
      });
      if (found == old.end()) continue;
      matches[i] = *found;
      // Taken out, so that no component can stand for two streams.
      old.erase(found);
    }
  }
  return matches;
}

// Those that the broadcast gave: others have no PID.
Components StreamComponents(const CComponents::List::Items& items) {
  Components components;
  for (const auto& item : items) {
    // Items of other classes are left out as well, so a sync neither matches nor removes them.
    const auto component = item.As<CComponent>();
    if (component && ValueOf(*component, &IComponent::GetPid) != kNoId) components.push_back(component);
  }
  return components;
}

// Each new component gets the lowest number that is free in its category.
void NameNewComponents(const Components& components) {
  // All numbers in use are collected before any is given out; otherwise a new component early in
  // the list could take the number of a later one. The 0 of unnamed components lands here too, but
  // does no harm, as counting starts at 1.
  std::map<ComponentCategory, std::set<uint32_t>> taken;
  for (const auto& component : components) {
    component->Modify([&](const ComponentValues& values) { taken[values.Category()].insert(values.name_number); });
  }
  for (const auto& component : components) {
    component->Modify([&](ComponentValues& values) {
      if (values.name_number != 0 || values.Category() == kDsmcc) return;
      // `insert` fails while a number is taken, and the insertion that succeeds reserves it. With
      // 1 and 3 in use, the next component gets 2 and the one after it 4.
      uint32_t number = 1;
      while (!taken[values.Category()].insert(number).second) ++number;
      SetNumberedName(values, number);
    });
  }
}

struct Group {
  ComPtr<CComponent> first;
  bool has_selection = false;
};

std::map<ComponentCategory, Group> SelectionGroups(const Components& components) {
  std::map<ComponentCategory, Group> groups;
  for (const auto& component : components) {
    const ComponentValues values = component->Values();
    if (const auto key = SelectionGroup(values.Category())) {
      // `try_emplace` keeps an existing entry, so `first` stays the earliest component in the list
      // while the flag gathers the selection of all.
      groups.try_emplace(*key, Group{component}).first->second.has_selection |= values.Selected();
    }
  }
  return groups;
}

}  // namespace

ComponentValues BuildComponent(const si::EpgStreamInfo& stream, uint32_t service_key, uint32_t pcr_pid) {
  // A stream without a component tag takes one from its PID. When that PID changes the tag changes
  // too, and the stream counts as a new one.
  ComponentValues values = {
      .type = BuildComponentType(stream),
      .selection = kComponentNotSelected,
      .tag = stream.component_tag != 0 ? stream.component_tag : stream.elementary_pid | kTagFromPid,
      .pid = stream.elementary_pid,
      .pcr_pid = pcr_pid,
      .service_key = service_key,
      .language = PackLanguageCode(stream.language)};
  if (HoldsCaptionChoice(values.Category())) {
    values.data = ToDataBlock(kCaptionNotChosen);
  } else if (values.Category() == kSubtitle && !stream.detail.subtitles.empty()) {
    // Only the first subtitle entry is used. `bit_cast` compiles only while both structures have
    // the same size.
    values.data = ToDataBlock(std::bit_cast<SubtitleComponentData>(stream.detail.subtitles.front()));
  }
  return values;
}

bool SyncComponents(CComponents::List::Items& components, std::vector<ComponentValues> wanted) {
  // Holds all stream components at first; `Match` takes out those that stay, which leaves the ones
  // to remove.
  Components gone = StreamComponents(components);
  const auto groups_before = SelectionGroups(gone);
  const Components matches = Match(gone, wanted);

  bool changed = std::erase_if(components, [&](const auto& item) {
                   return ContainsValue(gone, item.template As<CComponent>());
                 }) > 0;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (matches[i]) {
      // `|=` always evaluates its right side. With `||`, the first change would keep the later
      // components from being updated.
      changed |= matches[i]->Modify([&](ComponentValues& own) { return TakeOver(own, std::move(wanted[i])); });
    } else {
      // Appended at the end, so the list need not follow the order of the PMT.
      components.push_back(MakeObject<CComponent>(std::move(wanted[i])));
      changed = true;
    }
  }

  const Components present = StreamComponents(components);
  NameNewComponents(present);
  for (const auto& [key, group] : SelectionGroups(present)) {
    // A group that had components and none selected was switched off by the viewer.
    const auto before = groups_before.find(key);
    // In a group of two whose selected component has gone, `before` had a selection, so the
    // remaining one is selected. Had neither been selected before, the group would stay off.
    const bool switched_off = before != groups_before.end() && !before->second.has_selection;
    if (!group.has_selection && !switched_off) group.first->SetSelection(kComponentSelected);
  }
  return changed;
}

}  // namespace zvmp
