// A tuner driver that fetches HTTP and MMS streams. docs/tuner-drivers.md describes it.

#include <memory>
#include <utility>

#include "platform/text.h"
#include "request.h"
#include "transfer.h"
#include "tuner_base/basic_tuner.h"

namespace zvmp {
namespace net_tuner {
namespace {

using enum TunerResult;

// Each user has a tuner of its own, which fetches its own URL: a stream cannot be split among users as a multiplex
// is, and a second one that only listened would play the first one's.
constexpr uint32_t kTunerPerUser = 1;

constexpr TunerDeviceRecord kDevices[] = {
    {"HTTP", "network/http", kCapHttp | kCapNetwork, nullptr, kTunerPerUser},
    {"MMS", "network/mms", kCapMms | kCapNetwork, nullptr, kTunerPerUser},
};

constexpr uint32_t kReadIntervalMs = 1;
constexpr uint32_t kIdleIntervalMs = 10;
// A move is asked for on a host's call, which waits no longer for the server; its answer may come later.
constexpr Milliseconds kMovePatience = 1500ms;

/// Runs its own scans, because only so does it hear of a stop while a server keeps it waiting.
class NetTuner final : public BasicTuner {
 public:
  TunerResult Stop() override {
    BasicTuner::Stop();
    return StopTune(0);
  }

  TunerResult GetStatus(TunerFeatures* features) override {
    *features = {.flags = TunerFeatures::OwnScanFlag(Standard())};
    return kOk;
  }

  TunerResult Tune(const TuneParameters* parameters, uintptr_t, uint32_t) override {
    if (parameters->kind != TuneParameters::kName || !parameters->callback) return kUnsupported;
    StopTune(0);
    const auto body = [this, copy = *parameters](platform::StopToken& stop) mutable { Search(copy, stop); };
    return search_.Start("zv-net-open", body) ? kOk : kFailed;
  }

  TunerResult StopTune(uint32_t) override {
    search_.RequestStop();
    {
      const std::lock_guard lock(mutex_);
      if (connecting_) connecting_->Cancel();
      cut_ = connecting_;
      ++stops_;
      if (stream_) CutMoveAwaitingAnswer(*stream_);
    }
    search_.JoinStopped();
    return kOk;
  }

  TunerResult TuneFrequency(const TuneRequest* request) override { return TuneTo(*request, platform::StopToken()); }

  TunerResult PrepareRead(TunerReadPlan* read, TunerIdlePlan* idle) override {
    read->interval_ms = kReadIntervalMs;
    idle->interval_ms = kIdleIntervalMs;
    return kOk;
  }

  TunerResult ReadTS(const TunerBuffer* buffer, uint32_t* length) override {
    std::unique_lock lock(mutex_);
    *length = 0;
    if (!stream_ || stream_->end_reported || !IsDataOn()) return kOk;
    if (const auto& transfer = stream_->transfer) {
      *length = static_cast<uint32_t>(transfer->Read({buffer->data, buffer->capacity}));
    }
    const Transfer::State progress = stream_->Progress();
    if (*length > 0 || progress == Transfer::State::kReceiving || progress == Transfer::State::kConnecting ||
        IsInScanMode()) {
      return kOk;
    }
    stream_->end_reported = true;
    lock.unlock();
    Raise(progress == Transfer::State::kComplete ? TunerEvent::kEndOfStream : TunerEvent::kStreamLost);
    return kOk;
  }

  TunerResult SetProperty(const TunerProperty* property) override {
    if (property->id != TunerPropertyId::kByteOffset || !IsHttp()) return BasicTuner::SetProperty(property);
    const auto offset = ValueOf<uint64_t>(*property);
    return offset ? Seek(*offset) : kInvalidArgument;
  }

  TunerResult GetProperty(TunerProperty* property) override {
    const std::optional<Stream> stream = Current();
    const TunerPropertyId id = property->id;
    if (id == TunerPropertyId::kSeekMode) return AnswerSeekable(*property, stream && stream->seekable && IsHttp());
    if (!IsHttp() || (id != TunerPropertyId::kByteOffset && id != TunerPropertyId::kByteExtent)) {
      return BasicTuner::GetProperty(property);
    }
    if (!stream) return kFailed;
    return property->Answer(id == TunerPropertyId::kByteOffset ? stream->Offset() : stream->size);
  }

 private:
  struct Stream {
    uint64_t Offset() const { return transfer ? transfer->Offset() : stands_at; }
    Transfer::State Progress() const { return transfer ? transfer->Progress() : ended; }

    std::string url;
    uint64_t size = 0;
    bool seekable = false;
    /// Null after a seek to the end, and after one that the server did not follow. Still connecting after a seek
    /// whose answer is late.
    std::shared_ptr<Transfer> transfer;
    /// Where a stream without a transfer stands, and how it has ended there.
    uint64_t stands_at = 0;
    Transfer::State ended = Transfer::State::kComplete;
    bool end_reported = false;
  };

  bool IsHttp() const { return Standard() == TunerStandard::kHttp; }

  std::optional<Stream> Current() const {
    const std::lock_guard lock(mutex_);
    return stream_;
  }

  // The stream that is replaced is closed outside the lock.
  void Replace(std::optional<Stream> stream) {
    const std::lock_guard lock(mutex_);
    stream_.swap(stream);
  }

  struct Connection {
    std::shared_ptr<Transfer> transfer;  ///< Null unless the server delivered, or is still due to answer.
    bool cut = false;  ///< Short, by a stop, a `StopTune` or a later connection, rather than by the server.
  };

  /// Waits for the server's answer for at most `patience`, and then leaves the transfer connecting.
  Connection Connect(const std::string& url, uint64_t offset, const platform::StopToken& stop,
                     Milliseconds patience = kForever) {
    std::unique_lock lock(mutex_);
    if (stop.Requested() || State() != TunerState::kRunning) return {.cut = true};
    if (connecting_) connecting_->Cancel();
    // Known before its request goes out, so that a `StopTune` from then on cuts it.
    const auto transfer = std::make_shared<Transfer>(RequestFor(Standard(), url, offset));
    connecting_ = transfer;
    lock.unlock();
    const bool connected = transfer->AwaitConnection(patience).value_or(true);
    lock.lock();
    const bool cut = stop.Requested() || connecting_ != transfer || cut_ == transfer;
    if (connecting_ == transfer) connecting_ = nullptr;
    if (cut_ == transfer) cut_ = nullptr;
    return {connected && !cut ? transfer : nullptr, cut};
  }

  TunerResult TuneTo(const TuneRequest& request, const platform::StopToken& stop) {
    if (MeansStay(request)) return IsTuned() ? kOk : kFailed;
    const std::string url = ToUtf8(NameOf(request));
    // A client opens a URL and then tunes to it. One fetch serves both, which some URLs allow no more than.
    if (IsAtStartOf(url)) return kOk;
    SetUntuned();
    Replace(std::nullopt);
    const auto transfer = Connect(url, 0, stop).transfer;
    if (!transfer) return kFailed;
    Replace(Stream{url, transfer->Size(), transfer->IsSeekable(), transfer});
    SetTuned(request);
    return kOk;
  }

  bool IsAtStartOf(const std::string& url) const {
    const auto stream = Current();
    return stream && stream->url == url && stream->Offset() == 0 &&
           stream->Progress() == Transfer::State::kReceiving;
  }

  // A seek that is refused leaves the stream as it was, and so does one that the server does not follow on a stream
  // that cannot be moved. One that can is then lost where it was sent, since its reader waits for that place; and
  // a seek that is cut short leaves any stream there, silent, until it is moved again. On such a stream, a seek
  // whose answer is late succeeds, and the stream waits there for the answer, or is lost once that is overdue.
  TunerResult Seek(uint64_t offset) {
    std::optional<Stream> stream;
    uint64_t stops = 0;
    {
      const std::lock_guard lock(mutex_);
      stream = stream_;
      stops = stops_;
    }
    if (!stream) return kFailed;
    if (offset > INT64_MAX || (stream->size > 0 && offset > stream->size)) return kInvalidArgument;
    stream->end_reported = false;
    if (stream->size > 0 && offset == stream->size) {
      stream->transfer = nullptr;
      stream->stands_at = offset;
      stream->ended = Transfer::State::kComplete;
    } else if (offset != stream->Offset() || stream->Progress() == Transfer::State::kBroken) {
      const auto [transfer, cut] =
          Connect(stream->url, offset, platform::StopToken(), stream->seekable ? kMovePatience : kForever);
      if (!transfer && !cut && !stream->seekable) return kFailed;
      stream->transfer = transfer;
      if (!transfer) {
        stream->stands_at = offset;
        stream->ended = Transfer::State::kBroken;
        stream->end_reported = cut;
      }
    }
    const bool moved = stream->transfer || stream->ended == Transfer::State::kComplete;
    {
      const std::lock_guard lock(mutex_);
      // Also by a `StopTune` after its connecting had ended.
      if (stops_ != stops) CutMoveAwaitingAnswer(*stream);
      stream_.swap(stream);
    }
    return moved ? kOk : kFailed;
  }

  /// A move whose answer is still to come is cut as one under way is, and one that a cut has broken stays so.
  static void CutMoveAwaitingAnswer(Stream& stream) {
    const Transfer::State progress = stream.transfer ? stream.transfer->Progress() : Transfer::State::kComplete;
    if (progress != Transfer::State::kConnecting && progress != Transfer::State::kBroken) return;
    stream.transfer->Cancel();
    stream.end_reported = true;
  }

  void Search(TuneParameters& parameters, const platform::StopToken& stop) {
    // A search that was started from the report of the one before lets that end first.
    search_.JoinStopped();
    const auto report = [&](TunerScanEvent event, uintptr_t detail) {
      const TunerScanInfo info = {event, nullptr, detail, &parameters};
      parameters.callback.function(parameters.callback.context, event, kOk,
                                   event != TunerScanEvent::kStarted ? &info : nullptr);
    };
    report(TunerScanEvent::kStarted, 0);
    const TuneRequest request = {0, 0, reinterpret_cast<uintptr_t>(parameters.name), TuneExtraKind::kName};
    const uint32_t found = TuneTo(request, stop) == kOk;
    if (found > 0) report(TunerScanEvent::kProgress, 100);
    report(stop.Requested() ? TunerScanEvent::kStopped : TunerScanEvent::kComplete,
           reinterpret_cast<uintptr_t>(&found));
  }

  mutable std::mutex mutex_;
  std::optional<Stream> stream_;
  std::shared_ptr<Transfer> connecting_;
  /// The connection that `StopTune` cut short, until its connecting has seen that.
  std::shared_ptr<Transfer> cut_;
  /// Of `StopTune`, so that a seek knows whether one came while it ran.
  uint64_t stops_ = 0;
  platform::Thread search_;
};

}  // namespace
}  // namespace net_tuner

int32_t DetectTunerDevice(TunerDeviceRecord* records, int32_t capacity, uint32_t record_size) {
  return ReportDevices(net_tuner::kDevices, records, capacity, record_size);
}

ITuner* CreateTuner(void*, const TunerDeviceRecord*, TunerStandard) {
  return new (std::nothrow) net_tuner::NetTuner;
}

void DeleteTuner(ITuner* tuner) { delete tuner; }

}  // namespace zvmp
