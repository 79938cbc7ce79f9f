// The tuner module: a live tuner that plays "<kHz>.cmmb" from the folder ZVMP_AIR, and one for recordings.

#include <cstdlib>

#include "platform/file.h"
#include "platform/thread.h"
#include "sample.h"
#include "service_table.h"

namespace zvmp::cmmb {
namespace {

using platform::StopToken;

constexpr uint32_t kLiveTuner = 1;
constexpr uint32_t kStoredTuner = 2;
constexpr size_t kLargestFile = 256 << 20;
// SetRange holds both ends to this, so a scanned frequency fits in the 16 bits that a handle has
// for it.
constexpr uint32_t kHighestMhz = 3000;
constexpr uint32_t kKhzPerMhz = 1000;
constexpr uint32_t kGoodSignal = 4;
constexpr Milliseconds kOfferInterval = 10ms;
constexpr Milliseconds kReaderPatience = 2s;
/// For a run that has been replaced. It may be inside a callback that waits for whoever replaces it.
constexpr Milliseconds kHandOverPatience = 500ms;

std::string Setting(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? text : "";
}

Milliseconds FrameTime() {
  // strtol gives 0 for an unset or unreadable setting, which the clamp turns into real time: one
  // frame each second. A speed of 10 gives 100 ms, and anything above 1000 gives 1 ms.
  const long speed = std::strtol(Setting("ZVMP_AIR_SPEED").c_str(), nullptr, 10);
  return Milliseconds(1s) / std::clamp(speed, 1L, 1000L);
}

/// A file's content, as far as it is whole.
struct Multiplex {
  // Sorts the records into three groups and stops at the first one that is not whole. What is kept
  // is copied out, so the file's bytes may go once the constructor returns. If a service id occurs
  // twice, the later record wins.
  Multiplex(ByteSpan file, uint32_t mhz) {
    // Only the tuner knows where it found the multiplex.
    Bytes frequency;
    AppendNumber(frequency, 4, mhz * kCmmbFrequencyUnitsPerMhz);
    while (const auto record = TakeRecord(file)) {
      Reader in(record->body);
      if (record->kind == kService) {
        if (const auto service = Service::Read(in)) services[service->id] = *service;
      } else if (record->kind == kFrame) {
        // A frame's body is the service id in two bytes and then the data. Frames keep the order
        // of the file, and their index is the second at which they play.
        const uint32_t service_id = in.Number(2);
        if (in.Ok()) frames[service_id].push_back(ToBytes(in.Rest()));
      } else {
        Bytes body = ToBytes(record->body);
        // The frequency takes the first four bytes of the body. A shorter body is passed on
        // unchanged, as there is no room to write it.
        if (record->kind == kMultiplex && body.size() >= frequency.size())
          std::ranges::copy(frequency, body.begin());
        AppendRecord(tables, {record->kind, body});
      }
    }
  }

  std::map<uint32_t, Service> services;
  std::map<uint32_t, std::vector<Bytes>> frames;  ///< By service; one for each second.
  Bytes tables;                                   ///< For the demultiplexer.
};

/// What a service sends.
struct Feed {
  uint32_t access = 0;
  Bytes tables;
  std::vector<Bytes> frames;
};

// Scanning and playing each have a thread, and both get their input from Receive. A scan fills the
// service table and passes the raw tables out through Read; Tune makes a Feed, which Play pushes
// into the data source. The callers' threads and the two runs share the fields under mutex_,
// mostly through Get and Put, which lock it themselves and so must not be called with it held.
class Tuner final : public ComObject<ICmmbTuner, ICmmbTuneSource, ICmmbScanner> {
 public:
  explicit Tuner(uint32_t id) : id_(id) {}

  HRESULT Open() override {
    open_ = true;
    return S_OK;
  }
  HRESULT Close() override {
    open_ = false;
    return Stop();
  }
  HRESULT Stop() override {
    // Playing is asked to end first, so that it can wind down while the scan is being stopped.
    play_.RequestStop();
    scan_.Stop();
    play_.Stop();
    return S_OK;
  }
  HRESULT GetState(uint32_t* state) override { return Give(state, open_ ? kCmmbTunerReady : 0); }
  HRESULT SetCallback(CmmbTunerFunction* function, void* context) override {
    return Put(client_, Client{function, context});
  }
  HRESULT SetParam(uint32_t id, const void* value, uint32_t size) override {
    // The path is asked for whenever it is needed.
    if (id == kCmmbTunerAskForPath) return S_OK;
    if (id != kCmmbTunerDataSource || value == nullptr || size != sizeof(CmmbDataSource)) return E_INVALIDARG;
    return Put(source_, *static_cast<const CmmbDataSource*>(value));
  }
  HRESULT GetScanner(ICmmbScanner** out) override {
    // The temporary ComPtr takes a reference, and Detach leaves that reference to the caller.
    return out != nullptr ? Give(out, ComPtr<ICmmbScanner>(this).Detach()) : E_POINTER;
  }
  HRESULT GetServiceTable(ICmmbServiceTable** out) override {
    return out != nullptr ? Give(out, ComPtr<ServiceTable>(table_).Detach()) : E_POINTER;
  }

  HRESULT StartScan() override {
    Retire(play_);
    // The range is copied here, so a later SetRange affects only the next scan.
    return Run(scan_, "zv-cmmb-scan", [this, range = Get(range_)](StopToken& stop) { Scan(range, stop); });
  }
  HRESULT StopScan(uint32_t) override {
    scan_.Stop();
    return S_OK;
  }
  HRESULT Read(uint8_t* buffer, uint32_t* size, uint32_t* flag) override {
    if (buffer == nullptr || size == nullptr || flag == nullptr) return E_POINTER;
    const std::lock_guard lock(mutex_);
    *flag = read_ == 0;
    *size = static_cast<uint32_t>(std::min<size_t>(*size, unread_.size() - read_));
    // With 10000 bytes waiting and a buffer of 4096, successive calls give 4096, 4096, 1808 and
    // then 0 bytes. The flag is set only on the first, while read_ is still 0.
    std::copy_n(unread_.data() + read_, *size, buffer);
    read_ += *size;
    // The reader has come back for more, and so has dealt with the last piece.
    if (*size == 0) drained_.Set();
    return S_OK;
  }

  HRESULT Tune(uint32_t handle) override {
    return Guarded([&] {
      Multiplex multiplex = Receive(ChannelOf(handle));
      const uint32_t id = ServiceIdOf(handle);
      // Nothing has been replaced yet, so a handle that is not on the air leaves the earlier
      // service playing.
      if (!multiplex.services.contains(id)) return E_FAIL;
      // The feed is never changed once it is shared. A run that is still ending keeps its own
      // reference to the old one.
      Put(feed_, std::make_shared<const Feed>(
                     Feed{multiplex.services[id].access, multiplex.tables, std::move(multiplex.frames[id])}));
      return PlayFrom(0);
    });
  }
  HRESULT GetPosition(int64_t* seconds, uint32_t) override {
    return IsStored() ? Give(seconds, static_cast<int64_t>(position_)) : E_NOTIMPL;
  }
  HRESULT GetDuration(int64_t* seconds, uint32_t) override {
    const auto feed = Get(feed_);
    // One frame is one second, so the number of frames is the duration.
    return IsStored() && feed ? Give(seconds, std::ssize(feed->frames)) : E_FAIL;
  }
  HRESULT Seek(int64_t seconds, uint32_t) override {
    int64_t duration = 0;
    if (Failed(GetDuration(&duration, 0))) return E_FAIL;
    // Seeking to the very end is allowed: with 60 frames, Seek(60) starts a run that sends nothing
    // and reports the end at once.
    return seconds >= 0 && seconds <= duration ? PlayFrom(static_cast<size_t>(seconds)) : E_INVALIDARG;
  }
  // These steer hardware, of which there is none.
  HRESULT Command(uint32_t, const void*, uint32_t) override { return S_OK; }
  HRESULT SetTimer(uint32_t, const void*) override { return S_OK; }
  HRESULT CaCommand(uint32_t, uint32_t) override { return S_OK; }

  HRESULT SelectService(uint32_t handle) override { return Put(selected_, handle); }
  HRESULT GetSelectedService(uint32_t* handle) override { return Give(handle, Get(selected_)); }

  HRESULT ChannelToFrequency(uint32_t channel, uint32_t* frequency) override { return Give(frequency, channel); }
  HRESULT SetRange(uint32_t start, uint32_t end, uint32_t bandwidth) override {
    // The ends may come in either order, and the step is at least 1 because Scan divides by it.
    // For 5000, 470 and 0 the range becomes 470 to 3000 in steps of 1.
    const auto [low, high] = std::minmax(start, end);
    return Put(range_, Range{std::min(low, kHighestMhz), std::min(high, kHighestMhz), std::max(bandwidth, 1u)});
  }

 private:
  struct Client {
    CmmbTunerFunction* function = nullptr;
    void* context = nullptr;
  };
  struct Range {
    uint32_t start = 0, end = 0, step = 1;
  };

  template <typename T>
  T Get(const T& field) {
    // Callers work on a copy, so a client's callback runs without the lock and can call the tuner
    // again.
    const std::lock_guard lock(mutex_);
    return field;
  }
  template <typename T>
  HRESULT Put(T& field, T value) {
    const std::lock_guard lock(mutex_);
    field = std::move(value);
    return S_OK;
  }
  bool IsStored() const { return id_ == kStoredTuner; }

  static void Retire(platform::Thread& thread) {
    thread.RequestStop();
    thread.WaitForEnd(kHandOverPatience);
  }
  /// The run holds the tuner, which a callback may let go of.
  HRESULT Run(platform::Thread& thread, const char* name, platform::Thread::Body body) {
    Retire(thread);
    return Guarded([&] {
      // The body captures a bare this, which stays valid because self holds a reference for as
      // long as the run's function exists.
      return thread.Start(name, [self = ComPtr<Tuner>(this), body](StopToken& stop) { body(stop); }) ? S_OK
                                                                                                     : E_FAIL;
    });
  }

  template <typename T>
  void Report(uint32_t code, T record, const StopToken& stop) {
    const Client client = Get(client_);
    record.context = client.context;
    // The stop token is checked just before the call, so a run that has been asked to end starts
    // no further reports.
    if (client.function != nullptr && !stop.Requested()) client.function(&record, 0, code);
  }
  std::u16string Request(uint32_t code) {
    const Client client = Get(client_);
    uint32_t id = id_;
    CmmbPathRequest request = {.id = id, .context = client.context};
    // The client writes its answer into the request during the call. Without a client the path
    // stays empty.
    if (client.function != nullptr) client.function(&id, reinterpret_cast<uintptr_t>(&request), code);
    return std::u16string(FieldText(request.path));
  }

  Multiplex Receive(uint32_t mhz) {
    const std::string air = Setting("ZVMP_AIR");
    if (!IsStored() && air.empty()) return {{}, mhz};
    const std::string path =
        IsStored() ? ToUtf8(Request(kCmmbTunerPathWanted)) : air + "/" + std::to_string(mhz * kKhzPerMhz) + ".cmmb";
    // A file that cannot be read becomes an empty multiplex, which Scan takes for silence and Tune
    // for failure. At 474 MHz the live tuner looks for "474000.cmmb".
    return {platform::ReadWholeFile(path, kLargestFile).value_or(Bytes()), mhz};
  }

  void Scan(const Range& range, StopToken& stop) {
    table_->Clear();
    // Both ends count as steps, but the last step may fall short of the end: 470 to 480 in steps
    // of 8 gives 10 / 8 + 1 = 2, namely 470 and 478.
    CmmbScanRecord progress = {
        .tuner_id = id_, .step_count = (range.end - range.start) / range.step + 1, .start_frequency = range.start};
    Report(kCmmbTunerScanProgress, progress, stop);
    while (progress.step < progress.step_count && !stop.Requested()) {
      progress.frequency = range.start + progress.step * range.step;
      const Multiplex multiplex = Receive(progress.frequency);
      // The services go into the table before the tables are offered and progress is reported, so
      // a client that reacts to either finds them there.
      for (const auto& [id, service] : multiplex.services) table_->Add(progress.frequency, service);
      progress.signal_found = !multiplex.services.empty();
      if (progress.signal_found) AwaitReading(multiplex.tables, stop);
      progress.multiplexes_found += progress.signal_found;
      progress.services_found += static_cast<uint32_t>(multiplex.services.size());
      // The last step would give 100, which is held at 99 because 100 is kept for the report after
      // the loop. A scan that was stopped does not send that report.
      progress.percent = std::min(++progress.step * 100 / progress.step_count, 99u);
      Report(kCmmbTunerScanProgress, progress, stop);
    }
    progress.percent = 100;
    Report(kCmmbTunerScanProgress, progress, stop);
  }

  void AwaitReading(const Bytes& tables, StopToken& stop) {
    {
      // Read sets the event under the same lock, so an answer about the previous tables cannot
      // arrive after the reset. The lock has to be released before the wait, or Read could not get
      // in.
      const std::lock_guard lock(mutex_);
      unread_ = tables;
      read_ = 0;
      drained_.Reset();
    }
    stop.WaitFor(drained_, kReaderPatience);
  }

  HRESULT PlayFrom(size_t frame) {
    // The old run is retired before the position is set, as it would otherwise go on counting over
    // the new one.
    Retire(play_);
    position_ = frame;
    return Run(play_, "zv-cmmb-play",
               [this, frame, feed = Get(feed_)](StopToken& stop) { Play(*feed, frame, stop); });
  }

  // The air goes round, and does not wait for a receiver that is busy. A recording does neither.
  void Play(const Feed& feed, size_t frame, StopToken& stop) {
    Report(kCmmbTunerSignal, CmmbSignalRecord{.words = {kGoodSignal}}, stop);
    for (; !IsStored() || frame < feed.frames.size(); ++frame) {
      // The tables go out again before each frame, so a receiver that starts late still gets them.
      // They are offered once, even from a recording.
      if (!feed.tables.empty()) Offer(*MakeObject<Sample>(CmmbSampleKind::kMultiplex, feed.tables, true), stop);
      // A service without frames still sends its tables. The test also keeps the remainder below
      // from dividing by zero.
      if (!feed.frames.empty()) {
        const auto sample =
            MakeObject<Sample>(CmmbSampleKind::kMedia, feed.frames[frame % feed.frames.size()], false, feed.access);
        // A live sample is offered once and then lost. A recording offers the same sample every 10
        // ms until it is taken or the run is stopped, and so also waits for a source to be set.
        while (!Offer(*sample, stop) && IsStored() && stop.SleepFor(kOfferInterval)) {
        }
      }
      // A run that has been replaced must leave here, before it writes a position that now belongs
      // to its successor.
      if (stop.Requested()) return;
      position_ = frame + 1;
      if (!stop.SleepFor(frame_time_)) return;
    }
    if (!stop.Requested()) Request(kCmmbTunerEnded);
  }

  bool Offer(Sample& sample, const StopToken& stop) {
    const CmmbDataSource source = Get(source_);
    // Only S_FALSE asks for the sample again, which is what SampleQueue::Feed answers when it is
    // full. A source that fails counts as having taken it.
    return source.function != nullptr && !stop.Requested() &&
           source.function(&sample, 0, source.context) != S_FALSE;
  }

  const uint32_t id_;
  // Read once for each tuner, whereas Receive looks up the folder anew each time.
  const Milliseconds frame_time_ = FrameTime();
  const ComPtr<ServiceTable> table_ = MakeObject<ServiceTable>();
  std::atomic<bool> open_ = false;
  std::atomic<size_t> position_ = 0;
  platform::Event drained_;

  // Guards the fields from here down to read_, which never exceeds the size of unread_.
  std::mutex mutex_;
  Client client_;
  CmmbDataSource source_;
  Range range_;
  uint32_t selected_ = 0;
  std::shared_ptr<const Feed> feed_;
  Bytes unread_;
  size_t read_ = 0;

  // Members are destroyed in reverse order, so the threads go before the fields that their runs
  // use.
  platform::Thread scan_;
  platform::Thread play_;
};

/// Its two tuners never come or go, and each client gets one of its own.
class Controller final : public ComObject<ICmmbTunerController> {
 public:
  HRESULT SetChangeCallback(CmmbTunerChangeFunction*, void*) override { return S_OK; }
  HRESULT GetTunerCount(uint32_t* count) override { return Give(count, std::size(kIds)); }
  HRESULT GetTunerIds(uint32_t count, uint32_t* ids) override {
    if (ids == nullptr || count > std::size(kIds)) return E_INVALIDARG;
    std::copy_n(kIds, count, ids);
    return S_OK;
  }
  HRESULT GetTunerProperty(uint32_t tuner_id, CmmbTunerProperty id, void* buffer, uint32_t* size) override {
    if (buffer == nullptr || size == nullptr) return E_POINTER;
    const bool stored = tuner_id == kStoredTuner;
    if (id == CmmbTunerProperty::kDisplayName) {
      CopyText(stored ? u"Recordings" : u"File tuner", {static_cast<char16_t*>(buffer), *size});
      return S_OK;
    }
    // The capabilities need a size of exactly 8 bytes.
    if (id != CmmbTunerProperty::kCapabilities || *size != sizeof(uint64_t)) return E_INVALIDARG;
    return Give(static_cast<uint64_t*>(buffer), stored ? kCmmbTunerIsStored : 0);
  }
  HRESULT GetTuner(uint32_t tuner_id, IUnknown** out) override {
    if (out == nullptr || (tuner_id != kLiveTuner && tuner_id != kStoredTuner)) return E_INVALIDARG;
    // Tuner has several interfaces, so the cast settles which one the caller's IUnknown comes
    // from. Detach hands over the only reference.
    return Guarded([&] { return Give(out, static_cast<ICmmbTuner*>(MakeObject<Tuner>(tuner_id).Detach())); });
  }

 private:
  static constexpr uint32_t kIds[] = {kLiveTuner, kStoredTuner};
};

}  // namespace
}  // namespace zvmp::cmmb

zvmp::HRESULT zvmp::CoCreateCmmbTunerController(const GUID& iid, void** out) {
  return CreateInstance<cmmb::Controller>(iid, out);
}
