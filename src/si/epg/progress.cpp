#include "si/epg/progress.h"

namespace zvmp::si {
namespace {

using enum EpgState;

// The service_id of a one-segment service has both bits of its service type set (ARIB TR-B14, ABNT NBR 15603-2).
constexpr uint16_t kJapaneseOneSegmentBits = 0x0180;
constexpr uint16_t kBrazilianOneSegmentBits = 0x0018;

/// Notes which of its event tables a service has, or never sends, and answers whether that is both.
bool UpdateEventStatus(EpgServiceRecord& service) {
  // Many broadcasters leave both flags clear and send events all the same.
  const bool unflagged = !service.eit_schedule_flag && !service.eit_present_following_flag &&
                         (service.service_type == kServiceTypeTv || service.service_type == kServiceTypeRadio);
  const auto done = [unflagged](bool flag, bool complete) { return complete || !(flag || unflagged); };
  service.present_following_done = service.present_following_done ||
                                   done(service.eit_present_following_flag, service.events.HasPresentFollowing());
  service.schedule_done = service.schedule_done || done(service.eit_schedule_flag, service.events.HasSchedule());
  return service.present_following_done && service.schedule_done;
}

}  // namespace

AcquisitionProgress::AcquisitionProgress(EpgTables& tables, const StandardRules& rules, const EpgLocale& locale,
                                         const EpgReporter& reporter)
    : tables_(tables),
      rules_(rules),
      locale_(locale),
      reporter_(reporter),
      settings_{rules.pmt_repetition_count, rules.pmt_settle_time} {}

void AcquisitionProgress::SetState(EpgState state) {
  if (state != state_) Enter(state);
}

void AcquisitionProgress::Enter(EpgState state) {
  state_ = state;
  reporter_.NotifyState(state);
}

void AcquisitionProgress::BeginProgramSetChange() {
  if (state_ < kServicesKnown || state_ == kProgramSetChanging) return;
  program_set_changing_ = true;
  Enter(kProgramSetChanging);
}

void AcquisitionProgress::UpdateProgress(bool guide_changed) {
  if (state_ == kEventsComplete && guide_changed) reporter_.NotifyState(state_);
  while (const std::optional<EpgState> next = NextState()) {
    const bool fell_back = state_ >= kCollectingEvents && *next == kCollectingPrograms;
    Enter(*next);
    if (fell_back || *next == kEventsIncomplete) break;
  }
}

std::optional<EpgState> AcquisitionProgress::NextState() {
  const auto when = [](bool ready, EpgState state) { return ready ? std::optional(state) : std::nullopt; };
  // By the flag and not by the state, which the client or a replay may have set meanwhile.
  if (program_set_changing_) {
    if (!IsNewProgramSetComplete()) return std::nullopt;
    for (const uint16_t number : tables_.pat->programs) tables_.programs.at(number).changed = false;
    program_set_changing_ = false;
    return kProgramSetChanged;
  }
  switch (state_) {
    case kCreated: return kStarted;
    case kStarted: started_at_ = platform::Now(); return kCollectingPrograms;
    case kCollectingPrograms: return when(AreProgramsKnown(), kProgramsKnown);
    case kProgramsKnown: return HasPrograms() ? when(AreServicesKnown(), kServicesKnown) : kCollectingPrograms;
    case kReplayComplete:
    case kServicesKnown:
    case kProgramSetChanged: return kCollectingEvents;
    case kCollectingEvents:
    case kEventsIncomplete:
      if (!HasPrograms()) return std::nullopt;
      if (AreEventsComplete()) return kEventsComplete;
      return AreServicesKnown() ? kEventsIncomplete : kCollectingPrograms;
    default: return std::nullopt;
  }
}

bool AcquisitionProgress::AreProgramsKnown() {
  if (!tables_.pat && tables_.HasServiceTable()) ListProgramsOfServices();
  if (!HasPrograms()) return false;
  if (rules_.standard == EpgStandard::kIsdbOneSegment && PartialServicesReady()) return true;

  const bool pat_complete = tables_.pat->sections.IsComplete();
  const bool settle_time_over = platform::Now() - started_at_ >= settings_.pmt_settle_time;
  uint32_t missing = 0, complete = 0, settled = 0;
  for (const uint16_t number : tables_.pat->programs) {
    EpgProgramRecord& program = tables_.programs.at(number);
    if (pat_complete && program.pmt_pid == kUnknownPid) continue;
    if (!program.sections.IsComplete()) {
      ++missing;
      continue;
    }
    ++complete;
    // Repetitions past the count are no longer taken, and nothing would bring us here again.
    if (!settle_time_over) program.sections.HoldRepetitionsBelow(settings_.pmt_repetition_count);
    if (settle_time_over && program.sections.Repetitions() >= settings_.pmt_repetition_count) ++settled;
  }
  if (complete == 0 || (missing > 0 && settled < complete)) return false;
  if (missing > 0) reporter_.Notify(EpgCode::ZVMP_EV_EPG_PmtSettled, settled);
  return true;
}

// A one-segment stream has no PAT.
void AcquisitionProgress::ListProgramsOfServices() {
  EpgPatRecord& pat = tables_.pat.emplace();
  for (const uint16_t id : tables_.stream->services) {
    if (EpgProgramRecord* program = EpgReporter().FindOrMake(tables_.programs, id, EPG_TOTAL_PROGRAM_COUNT)) {
      program->service_id = id;
      pat.programs.push_back(id);
    }
  }
}

bool AcquisitionProgress::PartialServicesReady() const {
  if (!tables_.HasServiceTable()) return false;
  const bool japanese = IsSameLanguage(locale_.Language(), kJapanese);
  const bool known_numbering = japanese || IsSameLanguage(locale_.Language(), kPortuguese);
  const uint16_t bits = japanese ? kJapaneseOneSegmentBits : kBrazilianOneSegmentBits;
  return std::ranges::all_of(tables_.stream->services, [&](uint16_t id) {
    if (!known_numbering) return false;
    if ((id & bits) != bits || tables_.services.at(id).service_type != kServiceTypeOneSegment) return true;
    const auto program = tables_.programs.find(id);
    return program != tables_.programs.end() && program->second.sections.IsComplete();
  });
}

bool AcquisitionProgress::AreServicesKnown() const {
  if (!tables_.HasServiceTable()) return false;
  const EpgServiceOrder order = settings_.service_order;
  if (order != EpgServiceOrder::kByChannel && order != EpgServiceOrder::kByChannelDescending) return true;
  return tables_.first_network_id && tables_.networks.at(*tables_.first_network_id).sections.IsComplete();
}

bool AcquisitionProgress::AreEventsComplete() {
  bool complete = true;
  for (const uint16_t number : tables_.pat->programs) {
    EpgServiceRecord* service = tables_.ServiceOf(tables_.programs.at(number));
    if (service != nullptr && !UpdateEventStatus(*service)) complete = false;
  }
  return complete;
}

bool AcquisitionProgress::IsNewProgramSetComplete() const {
  const bool service_table_underway =
      tables_.stream && tables_.stream->sections.IsStarted() && !tables_.HasServiceTable();
  return tables_.pat->sections.IsComplete() && !service_table_underway &&
         std::ranges::all_of(tables_.pat->programs, [this](uint16_t number) {
           const EpgProgramRecord& program = tables_.programs.at(number);
           return !program.changed || program.sections.IsComplete();
         });
}

bool AcquisitionProgress::IsListReady() const {
  if (state_ >= kProgramsKnown || state_ == kReplayComplete) return true;
  // A full-segment receiver may get no more than the one segment.
  return state_ == kCollectingPrograms && rules_.standard == EpgStandard::kIsdb && tables_.pat &&
         !tables_.pat->sections.IsComplete() && PartialServicesReady();
}

bool AcquisitionProgress::CountsRepetition(uint32_t earlier_repetitions) const {
  return state_ < kServicesKnown && earlier_repetitions < settings_.pmt_repetition_count;
}

}  // namespace zvmp::si
