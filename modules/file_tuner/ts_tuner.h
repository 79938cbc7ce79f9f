// Plays transport-stream files.
#pragma once

#include <atomic>

#include "file_tuner/capture_tuner.h"
#include "file_tuner/ts_capture.h"

namespace zvmp::file_tuner {

/// A live device loops its file, and tells when it last came round. A stored one loops in scan mode only, tells its
/// duration and position, and can seek. The stream stands still while the data is off.
class TsTuner final : public CaptureTuner {
 public:
  TsTuner() : CaptureTuner(".ts") {}
  ~TsTuner() override;

  TunerResult EnableData() override;
  TunerResult Reset() override;
  TunerResult SetProperty(const TunerProperty* property) override;
  TunerResult GetProperty(TunerProperty* property) override;
  TunerResult PrepareRead(TunerReadPlan* read, TunerIdlePlan* idle) override;
  TunerResult ReadTS(const TunerBuffer* buffer, uint32_t* length) override;

 private:
  bool Load(const std::string& path) override;

  /// Plays on from the capture's position, a moment from now.
  void Resume();
  /// What the stream's clock should show by now.
  StreamTime Due();
  size_t Read(MutableByteSpan buffer);

  std::mutex mutex_;
  std::optional<TsCapture> capture_;
  Clock::time_point resumed_at_;
  StreamTime resumed_from_ = {};
  uint64_t skipped_reported_ = 0;  // By the last pass.
  bool end_reported_ = false;
  StreamTime came_round_at_ = {};  // Of a live device: its stream's clock when it last began its file again.
  // A scan tries hundreds of frequencies, most without a capture: that is told once in each scan.
  std::atomic<bool> told_unreadable_ = false;
};

}  // namespace zvmp::file_tuner
