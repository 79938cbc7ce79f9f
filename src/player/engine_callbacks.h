// What the engine calls, on its own threads.
#pragma once

#include "player/record/media_recorder.h"
#include "player/snapshots.h"

namespace zvmp {

/// Nothing here waits for a turn: what changes the player's state is posted. Reads and frames allocate nothing,
/// but for the first of their kind and the conversion of raw frames.
class EngineCallbacks {
 public:
  EngineCallbacks(PlayerCore& core, const Settings& settings, CMediaRecorder& recorder, Snapshots& snapshots)
      : core_(core), settings_(settings), recorder_(recorder), snapshots_(snapshots) {}

  EngineCallbackTable Table();

  /// Has the first data, frames and component reports announced again; with `picture_size` that too.
  void Rearm(bool picture_size);

  HRESULT DeliverSnapshotFrame(const EngineVideoFrame* frame, const uint32_t* size);
  EnginePictureAdjustReport PictureAdjustReport() const { return picture_adjust_.Get(); }

  /// The host's switches for `ZVMP_EV_PLAYER_AudioFormat` and `ZVMP_EV_PLAYER_AudioSpectrum`.
  std::atomic<uint32_t> reports_audio_format = 0;
  std::atomic<uint32_t> reports_spectrum = 0;

 private:
  using Spectrum = std::array<uint32_t, kEngineSpectrumBands>;

  /// The table's entry for a member. It answers `kFailure` without a context, and in place of an exception.
  template <auto kMember, auto kFailure, typename... Arguments>
  static decltype(kFailure) Enter(Arguments... arguments, void* context);
  template <auto kMember, auto kFailure, typename Result, typename... Arguments>
  static constexpr auto EntryOf(Result (EngineCallbacks::*)(Arguments...)) {
    return &Enter<kMember, kFailure, Arguments...>;
  }
  template <auto kMember, auto kFailure>
  static constexpr auto Entry() {
    return EntryOf<kMember, kFailure>(kMember);
  }

  int32_t EngineReadData(uintptr_t first, uint32_t* size, const uint8_t** data);
  HRESULT TsDataCallback(const uint32_t* size, const uint8_t* const* data);
  HRESULT AudioSampleCallback(uint32_t size, const uint8_t* const* data, const uint32_t* time_ms) {
    return FeedRecorder(CMediaRecorder::SampleKind::kAudio, size, data, time_ms);
  }
  HRESULT VideoSampleCallback(uint32_t size, const uint8_t* const* data, const uint32_t* time_ms) {
    return FeedRecorder(CMediaRecorder::SampleKind::kVideo, size, data, time_ms);
  }
  HRESULT FeedRecorder(CMediaRecorder::SampleKind kind, uint32_t size, const uint8_t* const* data,
                       const uint32_t* time_ms);
  HRESULT VideoFrameCallback(const EngineVideoFrame* frame, const uint32_t* size, void* extra);
  HRESULT AudioFrameCallback(const EngineAudioFrame* frame, const uint32_t* count, void* extra);
  ModuleResult ServiceInfoCallback(void* record, const uint32_t* size, const ServiceInfoKind* kind);
  ModuleResult OnEngineEvent(const EngineEvent* code, const void* data, const uint32_t* size);
  ModuleResult RawFrameCallback(const EngineRawFrame* frame, const uint32_t* size, void* extra);

  void OnEndOfPlay(const EngineEndOfPlay* end);
  void OnComponentMissing(EngineComponent component);
  void ReportComponentOnce(EngineComponent component);
  void PostOnce(std::atomic<bool>& posted, uint32_t code);

  PlayerCore& core_;
  const Settings& settings_;
  CMediaRecorder& recorder_;
  Snapshots& snapshots_;
  std::atomic<bool> had_data_ = false;
  std::atomic<bool> had_video_ = false;
  std::atomic<bool> had_audio_ = false;
  std::atomic<uint32_t> reported_components_ = 0;
  Shared<std::pair<uint32_t, uint32_t>> picture_size_;
  Shared<Spectrum> spectrum_;
  Shared<EnginePictureAdjustReport> picture_adjust_;
};

}  // namespace zvmp
