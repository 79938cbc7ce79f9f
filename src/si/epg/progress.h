// The acquisition's state machine.
#pragma once

#include "si/epg/records.h"

namespace zvmp::si {

/// The order of the exported services. Any other value leaves them unsorted.
enum class EpgServiceOrder : uint32_t {
  kDefault = 0,  ///< As `kByProgram`.
  kByProgram = 5,
  kByProgramDescending = 6,
  kByChannel = 7,  ///< This and the next make the acquisition wait for the NIT, which has the numbers.
  kByChannelDescending = 8,
};

struct AcquisitionSettings {
  /// A missing PMT is given up once each of the others has been repeated so often, and so much time has passed.
  uint32_t pmt_repetition_count = 0;
  Milliseconds pmt_settle_time = 0ms;
  EpgServiceOrder service_order = EpgServiceOrder::kDefault;
};

class AcquisitionProgress {
 public:
  AcquisitionProgress(EpgTables& tables, const StandardRules& rules, const EpgLocale& locale,
                      const EpgReporter& reporter);

  EpgState State() const { return state_; }
  AcquisitionSettings& Settings() { return settings_; }

  /// Stores and reports a state, unless it is the present one.
  void SetState(EpgState state);
  /// Does nothing before the services are known: until then nobody relies on the old set.
  void BeginProgramSetChange();
  bool IsProgramSetChanging() const { return program_set_changing_; }

  /// After each section that was taken: goes as far as the tables allow. `guide_changed` says that the section
  /// held events or services, which is worth a report even when all was complete before.
  void UpdateProgress(bool guide_changed);

  bool IsListReady() const;
  /// Whether a repetition of this PMT may still move the acquisition on.
  bool CountsRepetition(uint32_t earlier_repetitions) const;

 private:
  std::optional<EpgState> NextState();
  bool AreProgramsKnown();
  void ListProgramsOfServices();
  bool PartialServicesReady() const;
  bool AreServicesKnown() const;
  bool AreEventsComplete();
  bool IsNewProgramSetComplete() const;
  bool HasPrograms() const { return tables_.pat && !tables_.pat->programs.empty(); }
  void Enter(EpgState state);

  EpgTables& tables_;
  const StandardRules& rules_;
  const EpgLocale& locale_;
  const EpgReporter& reporter_;
  AcquisitionSettings settings_;
  EpgState state_ = EpgState::kCreated;
  Milliseconds started_at_ = 0ms;
  bool program_set_changing_ = false;
};

}  // namespace zvmp::si
