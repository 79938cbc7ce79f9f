// The bookkeeping that every tuner driver needs.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "zvmp/modules/tuner_driver.h"

namespace zvmp {

/// Keeps the run state, the callbacks, the switches and the tuned place, and answers the properties about them. A
/// tuner that is tuned has a perfect signal.
class BasicTuner : public ITuner {
 public:
  TunerResult Open(const TunerDeviceRecord* device, TunerStandard standard) override;
  TunerResult Stop() override;
  TunerResult EnableData() override;
  TunerResult DisableData() override;
  TunerResult SetProperty(const TunerProperty* property) override;
  TunerResult GetProperty(TunerProperty* property) override;
  TunerState State() const override { return state_; }
  TunerStandard Standard() const override { return standard_; }

 protected:
  bool IsDataOn() const { return data_on_; }
  bool IsInScanMode() const { return scan_mode_ != 0; }

  /// Records where a request has led, with the name that it holds by then.
  void SetTuned(const TuneRequest& request);
  void SetUntuned();
  bool IsTuned() const;

  /// Both call out, so the caller holds no lock.
  void Raise(TunerEvent event, uint32_t word = 0, const void* pointer = nullptr) const;
  /// The name in a request of that kind. For an empty one the client is asked, and its answer written into the
  /// request.
  std::u16string NameOf(const TuneRequest& request) const;

  static bool MeansStay(const TuneRequest& request) {
    return request.frequency_hz == 0 && request.extra_kind == TuneExtraKind::kNone;
  }
  /// The value of a set whose words are a pointer and a size.
  template <typename T>
  static std::optional<T> ValueOf(const TunerProperty& property) {
    if (property.first == 0 || property.second != sizeof(T)) return std::nullopt;
    return *property.First<const T>();
  }
  static TunerResult AnswerSeekable(const TunerProperty& property, bool seekable);

 private:
  TunerSignal Signal() const;

  std::atomic<TunerState> state_ = TunerState::kIdle;
  std::atomic<TunerStandard> standard_ = TunerStandard::kNone;
  std::atomic<bool> data_on_ = false;
  std::atomic<uint32_t> repeat_blocks_ = 0;
  std::atomic<uint32_t> scan_mode_ = 0;

  mutable std::mutex mutex_;
  TunerEventCallback on_event_;
  TunerNameCallback on_name_;
  TunerNameCallback on_url_;
  std::optional<TunedPlace> place_;
};

/// The body of `DetectTunerDevice` for a fixed list.
int32_t ReportDevices(std::span<const TunerDeviceRecord> devices, TunerDeviceRecord* records, int32_t capacity,
                      uint32_t record_size);

}  // namespace zvmp
