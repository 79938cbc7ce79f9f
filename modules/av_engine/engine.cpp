/*
 * Carries out the player's calls and plays the media on a thread of its own. `Open` picks a source
 * from the URL and the delivery setting, and probes a stored file at once, so that one that cannot
 * be played is refused there. `Enter` and `ShowNextFrame` start the thread when it is first
 * needed; `Play` then runs on it, with one `Playback` for each service. Orders reach it through
 * the transport in `session_`, and pushed data through `stream_`. `Halt` must end the thread
 * before it clears what the two sides share.
 */
#include "engine.h"

#include <cstdlib>
#include <cstring>

namespace zvmp::av {
namespace {

// Tests let this module and the file tuner run faster than real time.
double Haste() {
  constexpr double kMostHaste = 1000;
  const char* text = std::getenv("ZVMP_AIR_SPEED");
  const double haste = text != nullptr ? std::strtod(text, nullptr) : 1;
  // Text that is no number parses as 0 and gives 1, as does 0.5; 5000 is cut to 1000.
  return haste > 1 ? std::min(haste, kMostHaste) : 1;
}

}  // namespace

Engine::Engine() : session_(Haste()) {}

ModuleResult Engine::SetConfig(EngineConfig id, const void* data, uint32_t size) {
  const ModuleResult result = session_.configuration.Set(id, data, size);
  // The transport gets the word that the configuration now holds, not the caller's bytes.
  if (id == EngineConfig::kRate) session_.transport.SetRate(session_.configuration.Word(id));
  return result;
}

ModuleResult Engine::GetConfig(EngineConfig id, void* out, uint32_t size) const {
  // These two are not stored settings: they are read from the transport at the time of the call.
  if (id != EngineConfig::kState && id != EngineConfig::kDirection)
    return session_.configuration.Get(id, out, size);
  const Transport& transport = session_.transport;
  const int32_t word = id == EngineConfig::kState ? static_cast<int32_t>(transport.State()) : transport.Direction();
  if (out == nullptr || size != sizeof word) return ZVMP_E_INVALIDARG;
  std::memcpy(out, &word, sizeof word);
  return ZVMP_OK;
}

ModuleResult Engine::RegisterCallbacks(const EngineCallbackTable& table) {
  // The thread uses `player` without a lock of its own here, so the table may change only while
  // the engine is closed and no thread runs.
  if (IsOpen()) return ZVMP_E_FAIL;
  session_.player = PlayerLink(table);
  return ZVMP_OK;
}

std::optional<Engine::Source> Engine::SourceOf(std::u16string_view url) const {
  if (url == kEngineUrlTransportStream) return Source::kTransportStream;
  if (url == kEngineUrlRtp) return Source::kRtp;
  if (url == kEngineUrlCmmb) return Source::kCmmb;
  if (url == kEngineUrlDab) return Source::kStream;
  if (url == kEngineUrlUnknown) return std::nullopt;
  // The fixed URLs above win over the delivery setting, and stored delivery wins over the stream
  // prefix.
  if (EngineDelivery{session_.configuration.Word(EngineConfig::kDelivery)} == EngineDelivery::kStored) {
    return Source::kFile;
  }
  return url.starts_with(kEngineUrlStreamPrefix) ? Source::kSeekableStream : Source::kStream;
}

ModuleResult Engine::Open(std::u16string_view url) {
  if (IsOpen()) return ZVMP_E_FAIL;
  const std::optional<Source> source = SourceOf(url);
  if (!source) return ZVMP_E_BAD_MEDIA;
  source_ = *source;
  session_.ready_announced = false;
  stream_->Reset();
  if (source == Source::kFile) {
    file_ = std::make_shared<FileInput>(url);
    if (const ModuleResult result = ProbeFile(); result != ZVMP_OK) return result;
  }
  // The state changes before the announcement, so a player that reacts to it finds the engine
  // open. Streams have no `playback_` yet and are announced from the thread.
  session_.transport.SetState(EngineState::kStopped);
  if (playback_) playback_->Announce();
  return ZVMP_OK;
}

ModuleResult Engine::ProbeFile() {
  if (!file_->IsOpen()) return ZVMP_E_FAIL;
  std::unique_ptr<Demuxer> demuxer = Demuxer::Open(file_, Demuxer::kStreams);
  if (!demuxer) return ZVMP_E_BAD_MEDIA;
  auto playback = std::make_unique<Playback>(session_, std::move(demuxer), Playback::kMedia);
  // `playback_` is set only once the file has proved playable; after a failure the state is still
  // closed.
  if (!playback->CanDecode()) return ZVMP_E_NO_DECODER;
  playback_ = std::move(playback);
  return ZVMP_OK;
}

ModuleResult Engine::Halt(EngineState state) {
  // A callback that runs on the engine's thread cannot stop it, since the thread would have to
  // wait for itself.
  if (thread_.IsCurrent()) return ZVMP_E_FAIL;
  // The thread may be waiting in the transport or for stream data, so both are aborted before it
  // is stopped.
  session_.transport.Abort();
  stream_->Abort();
  thread_.Stop();
  thread_started_ = false;
  playback_.reset();
  session_.transport.Reset(state);
  stream_->Reset();
  // A stop keeps the file and its description, and `Play` opens a new demuxer on it next time.
  if (state == EngineState::kClosed) {
    file_.reset();
    session_.configuration.SetMedia({}, {});
  }
  return ZVMP_OK;
}

ModuleResult Engine::Enter(EngineState state, int32_t direction) {
  if (!IsOpen() || !StartThread()) return ZVMP_E_FAIL;
  session_.transport.SetState(state, direction);
  return ZVMP_OK;
}

ModuleResult Engine::ShowNextFrame() {
  const EngineState state = session_.transport.State();
  // Starting the thread here lets a step work before playback was ever begun.
  if ((state != EngineState::kStopped && state != EngineState::kPaused) || !StartThread()) return ZVMP_E_FAIL;
  session_.transport.Step();
  return ZVMP_OK;
}

bool Engine::StartThread() {
  if (thread_started_) return true;
  // The player gives the length after Open.
  const uint32_t length = session_.configuration.Word(EngineConfig::kStreamLength);
  // The length is taken once per thread start; a later change has no effect until `Halt` has
  // cleared `thread_started_`.
  stream_->SetLength(source_ == Source::kSeekableStream && length > 0 ? std::optional(length) : std::nullopt);
  return thread_started_ = thread_.Start("zv-engine", [this](platform::StopToken&) { Play(); });
}

void Engine::Play() {
  const Source source = source_;
  if (source == Source::kRtp) return Drain(session_, DrainedSource::kRtp);
  if (source == Source::kCmmb) return Drain(session_, DrainedSource::kCmmb);

  const bool broadcast = source == Source::kTransportStream;
  // A new service is played from where it may begin, which the old demuxer may have read already.
  for (uint64_t restart = 0;; stream_->StartAt(restart)) {
    // Only the first round after `Open` finds a probed file here; later rounds, streams, and a
    // file after a stop need a new demuxer.
    std::unique_ptr<Playback> playback = std::move(playback_);
    if (!playback) {
      auto demuxer = Demuxer::Open(source == Source::kFile ? std::shared_ptr<Input>(file_) : stream_,
                                   broadcast ? Demuxer::kTransportStream : Demuxer::kStreams);
      if (!demuxer) break;
      playback = std::make_unique<Playback>(session_, std::move(demuxer),
                                            broadcast ? Playback::kBroadcast : Playback::kMedia);
    }
    if (!playback->CanDecode()) break;
    // This lets a wait for data end when the host selects another service. The lambda refers to
    // the local `playback`, so it must be removed before that is destroyed at the end of the
    // round.
    stream_->SetInterruption([&playback] { return playback->ServiceChangedMeanwhile(); });
    const Playback::Outcome outcome = playback->Run();
    stream_->SetInterruption(nullptr);
    if (outcome == Playback::Outcome::kAborted) return;
    // The loop passes this to `StartAt` after the old playback is gone and before the next demuxer
    // reads.
    restart = playback->ServiceChangeOffset();
  }
  // There is nothing in it to play.
  if (session_.transport.AwaitTime({}) != Transport::Cue::kInterrupted) {
    session_.player.Raise(EngineEvent::kEndOfPlay);
  }
}

ModuleResult Engine::Seek(MediaTime time) {
  // While the engine is closed, the time goes to the transport whatever the last source was.
  if (IsOpen() && source_ != Source::kFile) return ZVMP_E_UNSUPPORTED;
  session_.transport.Seek(time);
  return ZVMP_OK;
}

// The offset is a guess. The demuxer then asks for the exact place if it is not near.
ModuleResult Engine::SeekStream(EngineSeekRecord& record) {
  const std::optional<uint64_t> length = stream_->Size();
  const uint32_t duration_ms = ToMilliseconds(session_.configuration.Duration());
  if (!IsOpen() || !length || duration_ms == 0) return ZVMP_E_UNSUPPORTED;
  const uint64_t target_ms = std::min<uint64_t>(record.target_ms, duration_ms);
  // Assumes an even bit rate: with 1000001 bytes and 200000 ms, a target of 50000 ms gives byte
  // 250000. A target past the end was cut to the duration and gives the last byte. The stream is
  // prepared before the order that makes the thread seek.
  record.byte_offset = static_cast<int64_t>(stream_->PrepareMove((*length - 1) * target_ms / duration_ms));
  session_.transport.Seek(Milliseconds(target_ms));
  return ZVMP_OK;
}

ModuleResult Engine::Push(const uint8_t* data, int32_t size, uint32_t& taken) {
  if (!IsOpen()) return ZVMP_E_FAIL;
  // The two special sizes are compared first, so they need no data and never reach the check for
  // negative sizes.
  if (size == kPushEndOfStream) {
    stream_->PushEnd();
  } else if (size == kPushFlush) {
    stream_->PushFlush();
  } else if (size < 0 || data == nullptr) {
    return ZVMP_E_INVALIDARG;
  } else {
    taken = static_cast<uint32_t>(stream_->Push({data, static_cast<size_t>(size)}));
  }
  return ZVMP_OK;
}

}  // namespace zvmp::av
