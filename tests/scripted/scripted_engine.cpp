/*
 * Plays the part of the media engine: it records the calls made to it, keeps a playback state and
 * consumes data as a real player would. Entering a playing or paused state starts a worker thread,
 * which runs queued tasks and pulls data through the registered callbacks until Stop, Close or
 * Destroy ends it. Pushed data takes the same path into the received bytes. The mutex guards the
 * state shared between the test, the player and the worker, and is released around callbacks and
 * tasks so that these can call the engine again. Stopping joins the worker, so it must not be done
 * on the worker's own thread.
 */
#include "scripted/scripted_engine.h"

#include <algorithm>

#include "platform/text.h"

namespace zvmp::test {
namespace {

using enum EngineState;

template <typename T>
ModuleResult Answer(const T& value, void* out, uint32_t size) {
  // Only the exact size is accepted; otherwise nothing is written.
  if (size != sizeof value) return ZVMP_E_INVALIDARG;
  std::memcpy(out, &value, sizeof value);
  return ZVMP_OK;
}

}  // namespace

std::vector<std::string> ScriptedEngine::TakeCalls() {
  const std::lock_guard lock(mutex_);
  // Empties the log as well, so each call gives just what was logged since the one before.
  return std::exchange(calls_, {});
}

EngineState ScriptedEngine::State() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

Bytes ScriptedEngine::ConfigBytes(EngineConfig id) const {
  const std::lock_guard lock(mutex_);
  return config_.contains(id) ? config_.at(id) : Bytes();
}

Bytes ScriptedEngine::Received(size_t channel) const {
  const std::lock_guard lock(mutex_);
  return received_[channel];
}

size_t ScriptedEngine::ReceivedSize(size_t channel) const {
  const std::lock_guard lock(mutex_);
  return received_[channel].size();
}

std::optional<EngineServiceRecord> ScriptedEngine::Service() const {
  const std::lock_guard lock(mutex_);
  return service_;
}

void ScriptedEngine::Fail(const std::string& name, ModuleResult result) {
  const std::lock_guard lock(mutex_);
  // Stays in force for every later call of that name, until it is replaced with ZVMP_OK.
  failures_[name] = result;
}

void ScriptedEngine::Refuse(EngineConfig id) {
  const std::lock_guard lock(mutex_);
  // Applies to setting and getting alike.
  refused_.push_back(id);
}

void ScriptedEngine::SetMedia(uint32_t duration_ms, std::vector<EngineStream> streams) {
  const std::lock_guard lock(mutex_);
  duration_ms_ = duration_ms;
  streams_ = std::move(streams);
}

EngineCallbackTable ScriptedEngine::Callbacks() const {
  const std::lock_guard lock(mutex_);
  return callbacks_;
}

HRESULT ScriptedEngine::EmitFrame(uint32_t width, uint32_t height) {
  // One buffer serves all three planes, as 128 is mid grey in luma and neutral in chroma. The
  // halves round up: 5 x 3 has chroma planes of 3 x 2, whose 6 bytes fit in the 15. It lives only
  // until the callback returns.
  const Bytes grey(size_t{width} * height, 128);
  const uint32_t half_width = (width + 1) / 2;
  const uint32_t half_height = (height + 1) / 2;
  const EngineVideoFrame frame = {.layout = FrameLayout::kYuv420,
                                  .width = width,
                                  .heights = {height, half_height, half_height},
                                  .strides = {width, half_width, half_width},
                                  .planes = {grey.data(), grey.data(), grey.data()}};
  const uint32_t size = sizeof frame;
  // Works on a copy, because Callbacks() locks the mutex only for the copying and the callback
  // must run without it.
  const EngineCallbackTable callbacks = Callbacks();
  return callbacks.video_frame(&frame, &size, nullptr, callbacks.context);
}

void ScriptedEngine::EmitEvent(EngineEvent event, const void* data, uint32_t size) {
  const EngineCallbackTable callbacks = Callbacks();
  callbacks.event(&event, data, &size, callbacks.context);
}

void ScriptedEngine::OnEngineThread(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  // With no worker running, the task stays queued until Enter starts one.
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

ModuleResult ScriptedEngine::Log(const std::string& name, const std::string& argument) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(argument.empty() ? name : name + " " + argument);
  // A name never given to Fail() gets a value-initialised entry here, and the callers count on
  // that being ZVMP_OK.
  return failures_[name];
}

ModuleResult ScriptedEngine::Call(std::string_view name, int64_t number, const char16_t* text) {
  const bool has_number = name == "FastScan" || name == "SetPosition";
  const ModuleResult result =
      Log(std::string(name), has_number ? std::to_string(number) : ToUtf8(TextOrEmpty(text)));
  // A scripted failure is logged but changes nothing else: after a failing "Stop" the worker still
  // runs and the state is as before.
  if (result != ZVMP_OK) return result;

  if (name == "Play" || name == "Resume") return Enter(kPlaying);
  if (name == "Pause") return Enter(kPaused);
  if (name == "FastForward") return Enter(kFastForward);
  if (name == "FastScan") return Enter(kFastScan, static_cast<int32_t>(number));
  if (name == "Open") Open(text);
  if (name == "SetPosition") position_ms = static_cast<uint32_t>(number);
  if (name == "ShowNextFrame") EmitFrame(320, 240);
  if (name == "Stop" || name == "Close" || name == "Destroy") {
    // Must come before the lock below, since it takes the mutex itself and waits for a thread that
    // needs it too.
    EndWorker();
    position_ms = 0;
    const std::lock_guard lock(mutex_);
    // Stopping an engine that is closed leaves it closed; Close and Destroy always end in kClosed.
    state_ = name == "Stop" && state_ != kClosed ? kStopped : kClosed;
  }
  return ZVMP_OK;
}

void ScriptedEngine::Open(const std::u16string& url) {
  const bool is_broadcast = url == kEngineUrlTransportStream || url == kEngineUrlRtp || url == kEngineUrlCmmb;
  const bool is_file = !is_broadcast && Config<EngineDelivery>(EngineConfig::kDelivery) == EngineDelivery::kStored;
  {
    const std::lock_guard lock(mutex_);
    state_ = kStopped;
    url_ = url;
    // A file has no channels, so the worker pulls nothing for it. RTP is read over two, anything
    // else over one.
    channels_ = is_file ? 0 : url == kEngineUrlRtp ? 2 : 1;
    service_.reset();
  }
  ready_ = is_file;
  // A file is ready at once, other sources when Keep sees their first data. The lock is gone by
  // now, as EmitEvent takes it again.
  if (is_file) EmitEvent(EngineEvent::kReady);
}

ModuleResult ScriptedEngine::Enter(EngineState state, int32_t direction) {
  const std::lock_guard lock(mutex_);
  if (state_ == kClosed) return ZVMP_E_FAIL;
  state_ = state;
  direction_ = direction;
  // Only the first state after an opening or a stop starts a worker; going from playing to paused
  // and back keeps it and the received bytes. Those also outlive a stop, until the next start
  // clears them.
  if (!worker_.joinable()) {
    for (Bytes& bytes : received_) bytes.clear();
    end_reached = false;
    end_held_ = false;
    needs_service_ = true;
    stopping_ = false;
    worker_ = std::thread([this] { Work(); });
  }
  return ZVMP_OK;
}

void ScriptedEngine::EndWorker() {
  std::unique_lock lock(mutex_);
  // Moved out under the lock and joined outside it, because the worker needs the mutex to notice
  // stopping_. A second call finds no thread and returns.
  std::thread worker = std::move(worker_);
  stopping_ = true;
  wake_.notify_all();
  lock.unlock();
  if (worker.joinable()) worker.join();
}

void ScriptedEngine::Work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto tasks = std::exchange(tasks_, {});
    // While paused, or with pulls off, no channel is read, but tasks and a held end are still
    // dealt with.
    const size_t channels = pulls && state_ != kPaused ? channels_ : 0;
    lock.unlock();
    for (const auto& task : tasks) task();
    // Sends an end that was held back once the test clears holds_end; the exchange makes sure it
    // goes out a single time.
    if (!holds_end && end_held_.exchange(false)) EmitEvent(EngineEvent::kEndOfPlay);
    bool busy = !tasks.empty();
    for (size_t channel = 0; channel < channels; ++channel) busy |= Pull(channel);
    lock.lock();
    // Sleeps only after a turn that did nothing. The timeout is needed because new data, pulls and
    // holds_end do not signal wake_.
    if (!busy && !stopping_) wake_.wait_for(lock, std::chrono::milliseconds(only_drains ? 40 : 2));
  }
}

// The URL and the table change only while there is no worker.
bool ScriptedEngine::Pull(size_t channel) {
  if (needs_service_ && url_ == kEngineUrlTransportStream) AskForService();

  uint32_t size = kBlockSize;
  const uint8_t* data = nullptr;
  // For CMMB the first argument carries the address of the data pointer and the third is null;
  // otherwise they are the channel and that address.
  const int32_t count = url_ == kEngineUrlCmmb ? callbacks_.read_data(reinterpret_cast<uintptr_t>(&data), &size,
                                                                      nullptr, callbacks_.context)
                                               : callbacks_.read_data(channel, &size, &data, callbacks_.context);
  // Only channel 0 can end playback, so -1 on the second RTP channel just counts as no data. So
  // does 0 on either, and the worker may then sleep.
  if (count == -1 && channel == 0) ReachEnd();
  if (count <= 0) return false;

  size = static_cast<uint32_t>(count);
  if (callbacks_.ts_data != nullptr) callbacks_.ts_data(&size, &data, callbacks_.context);
  Keep(channel, {data, size});
  return true;
}

void ScriptedEngine::ReachEnd() {
  end_reached = true;
  if (holds_end) {
    end_held_ = true;
  } else {
    EmitEvent(EngineEvent::kEndOfPlay);
  }
}

void ScriptedEngine::AskForService() {
  // Cleared before asking, so that a kStreamsChanged arriving during the callback leads to another
  // request instead of being lost.
  needs_service_ = false;
  EngineServiceRecord record;
  const uint32_t size = sizeof record;
  const ServiceInfoKind kind = ServiceInfoKind::kPids;
  const bool answered = callbacks_.service_info(&record, &size, &kind, callbacks_.context) == ZVMP_OK;
  const std::lock_guard lock(mutex_);
  // Without an answer the previous record remains.
  if (answered) service_ = record;
}

void ScriptedEngine::Keep(size_t channel, ByteSpan bytes) {
  // The first data after Open raises kReady, ahead of being stored. Stopping does not reset the
  // flag, so playing again raises no second one.
  if (!ready_.exchange(true)) EmitEvent(EngineEvent::kReady);
  const std::lock_guard lock(mutex_);
  if (!only_drains) Append(received_[channel], bytes);
}

ModuleResult ScriptedEngine::SetConfig(EngineConfig id, const void* data, uint32_t size) {
  const std::lock_guard lock(mutex_);
  if (std::ranges::count(refused_, id) > 0) return ZVMP_E_UNSUPPORTED;
  // The worker asks for the service again at its next pull.
  if (id == EngineConfig::kStreamsChanged) needs_service_ = true;
  // For these two the pointer argument is itself the value, so its own bytes are stored and it is
  // never followed. The size can therefore be at most that of a pointer.
  const bool is_the_value = id == EngineConfig::kDisplayTarget0 || id == EngineConfig::kDisplayTarget2;
  config_[id] = ToBytes({static_cast<const uint8_t*>(is_the_value ? &data : data), size});
  return ZVMP_OK;
}

ModuleResult ScriptedEngine::GetConfig(EngineConfig id, void* out, uint32_t size) {
  const std::lock_guard lock(mutex_);
  const auto count = [this](EngineStreamKind kind) {
    return static_cast<uint32_t>(std::ranges::count(streams_, kind, &EngineStream::kind));
  };
  if (std::ranges::count(refused_, id) > 0) return ZVMP_E_UNSUPPORTED;
  switch (id) {
    case EngineConfig::kState: return Answer(state_, out, size);
    case EngineConfig::kDirection: return Answer(direction_, out, size);
    case EngineConfig::kMediaInfo:
      return Answer(EngineMediaInfo{.duration_ms = duration_ms_,
                                    .audio_streams = count(EngineStreamKind::kAudio),
                                    .video_streams = count(EngineStreamKind::kVideo),
                                    .subtitle_streams = count(EngineStreamKind::kSubtitle)},
                    out, size);
    case EngineConfig::kStreams:
      // Here size counts streams, not bytes: room for 4 with 2 streams set fills 2 entries and
      // leaves the rest untouched.
      std::copy_n(streams_.begin(), std::min<size_t>(size, streams_.size()), static_cast<EngineStream*>(out));
      return ZVMP_OK;
    default:
      // Other settings can be read back only after SetConfig stored them, and with the same size.
      if (!config_.contains(id) || config_[id].size() != size) return ZVMP_E_UNSUPPORTED;
      std::memcpy(out, config_[id].data(), size);
      return ZVMP_OK;
  }
}

ModuleResult ScriptedEngine::RegisterCallBack(const EngineCallbackTable& table) {
  const std::lock_guard lock(mutex_);
  callbacks_ = table;
  return failures_["RegisterCallBack"];
}

ModuleResult ScriptedEngine::GetPosition(uint32_t* milliseconds) {
  *milliseconds = position_ms;
  return ZVMP_OK;
}

ModuleResult ScriptedEngine::SetPositionEx(EngineSeekRecord* record) {
  const ModuleResult result = Log("SetPositionEx", std::to_string(record->target_ms));
  // Widened before multiplying, so a late target does not overflow 32 bits. After a failure the
  // record keeps its offset.
  if (result == ZVMP_OK) record->byte_offset = static_cast<int64_t>(record->target_ms) * kBytesPerMillisecond;
  return result;
}

ModuleResult ScriptedEngine::PushData(const uint8_t* data, int32_t size, uint32_t* taken) {
  *taken = 0;
  // Handled before the state check, so a flush is accepted and logged even when stopped. Other
  // pushes are not logged.
  if (size == kPushFlush) return Log("Flush");
  // Depends on the order of EngineState: every value up to kStopped refuses data.
  if (State() <= kStopped) return ZVMP_E_FAIL;
  if (size == kPushEndOfStream) {
    ReachEnd();
  } else {
    *taken = static_cast<uint32_t>(size);
    // A push is taken whole, never in part, and goes to channel 0.
    Keep(0, {data, *taken});
  }
  return ZVMP_OK;
}

}  // namespace zvmp::test
