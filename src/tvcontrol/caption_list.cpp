#include "tvcontrol/caption_list.h"

#include "framework/language.h"
#include "framework/property_table.h"
#include "platform/format.h"

namespace zvmp {
namespace {

std::optional<int32_t> IndexIn(IComponent& component) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (Failed(component.GetData(&data, &size))) return std::nullopt;
  return ReadValue<int32_t>(data, static_cast<uint32_t>(size));
}

void TakeProgramLanguages(CTVService& service, std::span<uint32_t> languages) {
  const auto program = FindPresentProgram(ObjectOf(service, &ITVService::EnumPrograms).Get());
  if (!program) return;
  const ProgramValues announced = ValueOf(*program, &ITVProgram::GetValues);
  if (announced.count == languages.size()) {
    std::copy_n(announced.values, announced.count, languages.begin());
  } else if (const uint32_t language_of_name = ValueOf(*program, &ITVProgram::GetId2); language_of_name != 0) {
    std::ranges::replace(languages, PackLanguageCode(kLanguageNotGiven), language_of_name);
  }
}

}  // namespace

ComPtr<CComponent> CaptionList::StreamOf(CTVService& service) const {
  const auto streams = service.Components(rules_.category);
  return streams.empty() ? nullptr : streams.front();
}

std::vector<ComponentValues> CaptionList::Entries(CTVService& service, CComponent* stream) const {
  CaptionInfoRecord record;
  int32_t selected = kCaptionOff;
  sinks_.Fire(rules_.list_query, ToParam(&record), ToParam(&selected));
  const int32_t chosen = stream != nullptr ? IndexIn(*stream).value_or(kCaptionNotChosen) : kCaptionNotChosen;
  if (chosen != kCaptionNotChosen) selected = chosen;

  const std::span languages(record.languages, std::min(record.count, CaptionInfoRecord::kMaxEntries));
  if (rules_.uses_program_languages) TakeProgramLanguages(service, languages);

  std::vector<ComponentValues> entries;
  for (const uint32_t language : languages) {
    const auto index = static_cast<int32_t>(entries.size());
    std::u16string name(rules_.uses_engine_names ? FieldText(record.names[index]) : u"");
    if (name.empty()) {
      const LanguageCode letters = UnpackLanguageCode(language);
      name =
          Format(u"SUB NO%d(%S)", index + 1, std::string_view(letters.begin(), std::ranges::find(letters, '\0')));
    }
    entries.push_back({.type = ComponentTypeValues{rules_.category},
                       .selection = index == selected ? kComponentSelected : kComponentNotSelected,
                       .language = language,
                       .name = name,
                       .data = ToDataBlock(index)});
  }
  return entries;
}

HRESULT CaptionList::Enumerate(ITVService* service, IEnumComponents** out) const {
  if (service == nullptr || out == nullptr) return E_INVALIDARG;
  const auto ours = Query<CTVService>(service);
  if (!ours) return E_FAIL;
  return Guarded([&] {
    CComponents::List::Items list;
    if (const auto stream = StreamOf(*ours)) {
      for (const ComponentValues& entry : Entries(*ours, stream.Get()))
        list.push_back(MakeObject<CComponent>(entry));
    }
    return MakeObject<CComponents>(std::move(list))->EnumComponents(out);
  });
}

HRESULT CaptionList::Select(ITVService* service, IComponent* entry) const {
  if (service == nullptr || entry == nullptr) return E_INVALIDARG;
  const auto ours = Query<CTVService>(service);
  if (!ours) return E_FAIL;
  return Guarded([&] {
    const auto stream = StreamOf(*ours);
    const auto entries = stream ? Entries(*ours, stream.Get()) : std::vector<ComponentValues>();
    int32_t index = IndexIn(*entry).value_or(kCaptionOff);
    if (index < 0 || index >= std::ssize(entries)) return rules_.without_match;

    if (ValueOf(*entry, &IComponent::GetSelection) == kComponentNotSelected) {
      const auto selected = std::ranges::find_if(entries, &ComponentValues::Selected) - entries.begin();
      index = rules_.keeps_earlier_selection && selected < index ? static_cast<int32_t>(selected) : kCaptionOff;
    }
    stream->SetData(&index, sizeof index);
    return sinks_.Fire(rules_.refresh_request);
  });
}

void CaptionList::ReplaceComponents(CTVService& service, CriticalSection& lock) const {
  const std::vector<ComponentValues> entries = Entries(service, nullptr);
  {
    const CAutoLock locked(lock);
    CComponents& components = service.ComponentList();
    components.RemoveCategory(rules_.category);
    for (const ComponentValues& entry : entries) {
      const auto component = MakeObject<CComponent>(entry);
      int32_t position = 0;
      if (Succeeded(components.Add(component.Get(), &position))) component->SetData(&position, sizeof position);
    }
  }
  sinks_.Fire(rules_.refresh_request);
}

}  // namespace zvmp
