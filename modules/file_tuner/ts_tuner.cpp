#include "file_tuner/ts_tuner.h"

#include <utility>

#include "platform/log.h"

namespace zvmp::file_tuner {
namespace {

using namespace std::chrono_literals;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// A client sets its filters only after it has switched the data on, and would miss the beginning of a stored file.
constexpr milliseconds kLeadIn = 100ms;
// After a consumer has held the stream up, this much of the delay is made up for.
constexpr StreamTime kLongestCatchUp = 1s;
// One block in this time is 38 Mbit/s, more than a terrestrial multiplex carries.
constexpr uint32_t kReadIntervalMs = 20;

uint64_t ToMilliseconds(StreamTime time) {
  return static_cast<uint64_t>(duration_cast<milliseconds>(time).count());
}

// A disk that has stopped answering may hold the close of a file for as long, and the tuner is closed on the
// host's thread, in its Close.
void CloseApart(std::optional<TsCapture>& capture) {
  if (capture) platform::CloseApart(capture->TakeFile());
  capture.reset();
}

}  // namespace

TsTuner::~TsTuner() { CloseApart(capture_); }

bool TsTuner::Load(const std::string& path) {
  auto capture = TsCapture::Open(path);
  if (!capture) {
    SetUntuned();
    if (!path.empty() && !told_unreadable_.exchange(true)) {
      DebugLog(u"[FileTuner] No transport stream can be read from %s (said once in each scan)\n", path);
    }
  }
  const std::lock_guard lock(mutex_);
  CloseApart(capture_);
  capture_ = std::move(capture);
  skipped_reported_ = 0;
  end_reported_ = false;
  came_round_at_ = {};
  Resume();
  return capture_.has_value();
}

TunerResult TsTuner::EnableData() {
  const std::lock_guard lock(mutex_);
  Resume();
  return CaptureTuner::EnableData();
}

void TsTuner::Resume() {
  resumed_at_ = Clock::now() + (IsStored() ? kLeadIn : 0ms);
  if (capture_) resumed_from_ = capture_->Clock();
}

StreamTime TsTuner::Due() {
  const StreamTime due = resumed_from_ + duration_cast<StreamTime>((Clock::now() - resumed_at_) * Speed());
  const StreamTime latest = capture_->Clock() + duration_cast<StreamTime>(kLongestCatchUp * std::max(Speed(), 1.0));
  if (due > latest) resumed_from_ -= due - latest;
  return std::min(due, latest);
}

TunerResult TsTuner::PrepareRead(TunerReadPlan* read, TunerIdlePlan* idle) {
  read->interval_ms = static_cast<uint32_t>(kReadIntervalMs / std::max(Speed(), 1.0));
  idle->interval_ms = std::max(read->interval_ms, 2u);
  return TunerResult::kOk;
}

size_t TsTuner::Read(MutableByteSpan buffer) {
  const StreamTime due = Due();
  const size_t size = capture_->Read(buffer, due);
  if (!capture_->AtEnd()) return size;
  if (const uint64_t skipped = capture_->SkippedBytes(); skipped != std::exchange(skipped_reported_, skipped)) {
    DebugLog(u"[FileTuner] %llu bytes of the capture have been in no packet so far\n", skipped);
  }
  if (IsStored() && !IsInScanMode()) return size;
  came_round_at_ = capture_->Clock();
  capture_->Seek(StreamTime::zero());
  return capture_->Read(buffer, due);
}

TunerResult TsTuner::ReadTS(const TunerBuffer* buffer, uint32_t* length) {
  std::unique_lock lock(mutex_);
  *length = 0;
  if (!capture_ || !IsDataOn()) return TunerResult::kOk;
  *length = static_cast<uint32_t>(Read({buffer->data, buffer->capacity}));
  const bool just_ended = capture_->AtEnd() && IsStored() && !std::exchange(end_reported_, true);
  lock.unlock();
  if (just_ended) Raise(TunerEvent::kEndOfStream);
  return TunerResult::kOk;
}

// The library resets the tuner before each scan, but also after each frequency of a scan that locked; a control
// that sets the scan mode sets it at each scan's start, and then keeps it until it plays.
TunerResult TsTuner::Reset() {
  if (!IsInScanMode()) told_unreadable_ = false;
  return TunerResult::kOk;
}

TunerResult TsTuner::SetProperty(const TunerProperty* property) {
  if (property->id == TunerPropertyId::kScanMode && property->first != 0) told_unreadable_ = false;
  if (property->id != TunerPropertyId::kPosition || !IsStored()) return CaptureTuner::SetProperty(property);
  const auto position = ValueOf<uint64_t>(*property);
  if (!position) return TunerResult::kInvalidArgument;
  const std::lock_guard lock(mutex_);
  if (!capture_) return TunerResult::kFailed;
  const bool inside = *position <= ToMilliseconds(capture_->Duration());
  capture_->Seek(inside ? milliseconds(*position) : capture_->Duration());
  end_reported_ = false;
  Resume();
  return TunerResult::kOk;
}

TunerResult TsTuner::GetProperty(TunerProperty* property) {
  if (property->id == TunerPropertyId::kSeekMode) return AnswerSeekable(*property, IsStored());
  // A live device has no duration, which a player would take for the length of the broadcast and hold its position
  // at. As its position it tells how long it had played since it was tuned when it last came round to the start of
  // its file, so that a host can tell that the capture has played through.
  const bool wants_duration = property->id == TunerPropertyId::kDuration;
  if (wants_duration ? !IsStored() : property->id != TunerPropertyId::kPosition) {
    return CaptureTuner::GetProperty(property);
  }
  const std::lock_guard lock(mutex_);
  if (!capture_) return TunerResult::kFailed;
  const StreamTime position = IsStored() ? capture_->Position() : came_round_at_;
  return property->Answer(ToMilliseconds(wants_duration ? capture_->Duration() : position));
}

}  // namespace zvmp::file_tuner
