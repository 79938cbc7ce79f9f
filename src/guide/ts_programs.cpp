/*
 * Builds program objects from stored events and merges them into a list by start time.
 * `BuildProgram` copies what the event states and adds one schedule; `MergeByStart` later reads
 * that schedule's start to find the program's place. Both lists are walked once and neither is
 * changed.
 */
#include "guide/ts_programs.h"

#include "framework/time_span.h"
#include "platform/format.h"

namespace zvmp {
namespace {

uint32_t ScheduleState(si::EpgEventKind kind) {
  switch (kind) {
    case si::EpgEventKind::kPresent: return kSchedulePresent;
    case si::EpgEventKind::kFollowing: return kScheduleFollowing;
    case si::EpgEventKind::kSchedule: return kScheduleLater;
  }
  return kScheduleOther;
}

ComPtr<CTVSchedule> CreateSchedule(const StoredEvent* event) {
  // A placeholder gets a schedule too, with default values.
  if (event == nullptr) return MakeObject<CTVSchedule>();
  const si::EpgEventInfo& info = event->info;
  return MakeObject<CTVSchedule>(
      ScheduleValues{info.event_id, info.start, info.end, info.duration, ScheduleState(info.kind)});
}

// Takes only the first title, short text and rating. What the event does not state is left as the
// new program has it.
void Describe(CTVProgram& program, const si::EpgEventInfo& event) {
  // `CTSTVService::AddMissingPrograms` reads this id back to tell which events are listed already.
  program.SetId1(event.event_id);
  program.SetScrambled(event.scrambled);
  if (!event.titles.empty()) {
    const LangString& title = event.titles.front();
    // Id 2 holds the language of the title, not a second number of the event.
    program.SetId2(PackLanguageCode(title.language));
    program.SetName(title.text.c_str(), LengthOf(title.text));
  }
  if (!event.short_texts.empty()) {
    const std::u16string& text = event.short_texts.front().text;
    program.SetDescription(text.c_str(), LengthOf(text));
  }
  if (!event.ratings.empty()) {
    const GuideProgramInfo info = {event.ratings.front().rating,
                                   PackLanguageCode(event.ratings.front().country_code)};
    program.SetInfo(&info);
  }
  if (!event.genre_text.text.empty()) program.SetGenreText(event.genre_text.text.c_str());
}

// A program without a schedule starts neither before nor after another.
bool StartsLater(ITVProgram& a, ITVProgram& b) {
  const auto first = FirstSchedule(a);
  const auto second = FirstSchedule(b);
  return first && second &&
         CompareTime(ValueOf(*first, &ITVSchedule::GetStart), ValueOf(*second, &ITVSchedule::GetStart)) > 0;
}

}  // namespace

ComPtr<CTVProgram> BuildProgram(const StoredEvent* event, uint32_t service_key, int32_t index) {
  auto program = MakeObject<CTVProgram>();
  program->SetServiceKey(service_key);
  if (event != nullptr) {
    Describe(*program, event->info);
  } else {
    program->SetName(Format(u"Program %d", index).c_str(), kMaxPath);
  }
  program->AddSchedule(CreateSchedule(event).Get());
  return program;
}

// `next` never moves back, which is why `added` has to be in order. On equal starts the listed
// program comes first: listed 10:00 and 12:00 with added 11:00 and 12:00 gives 10:00, 11:00, the
// listed 12:00, then the added 12:00.
std::vector<ComPtr<ITVProgram>> MergeByStart(const std::vector<ComPtr<ITVProgram>>& listed,
                                             const std::vector<ComPtr<ITVProgram>>& added) {
  std::vector<ComPtr<ITVProgram>> merged;
  merged.reserve(listed.size() + added.size());
  auto next = listed.begin();
  for (const auto& program : added) {
    while (next != listed.end() && !StartsLater(**next, *program)) merged.push_back(*next++);
    merged.push_back(program);
  }
  // What starts after the last added program, or the whole list when nothing was added.
  merged.insert(merged.end(), next, listed.end());
  return merged;
}

}  // namespace zvmp
