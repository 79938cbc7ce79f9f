#include "player/engine_bridge.h"

#include "framework/containers.h"
#include "player/track_selection.h"

namespace zvmp {
namespace {

using enum EngineState;

constexpr EngineState kStartable[] = {kStopped, kPaused, kFastForward, kEnded};
constexpr EngineState kStoppable[] = {kPaused, kPlaying, kFastForward, kFastScan};

enum class SegmentMode : uint32_t { kUnknown = 0, kOne = 1, kFull = 2 };

EngineDelivery DeliveryOf(uint32_t source_type) {
  if (source_type & SOURCE_DELIVERY_LIVE) return EngineDelivery::kLive;
  if (source_type & SOURCE_DELIVERY_NETWORK) return EngineDelivery::kNetwork;
  return source_type & SOURCE_DELIVERY_STORED ? EngineDelivery::kStored : EngineDelivery::kUnknown;
}

}  // namespace

HRESULT EngineBridge::OpenEngine(const OpenSource& source) {
  if (!engine_.Exists()) return E_POINTER;
  const auto state = engine_.State();
  if (!state || !with_.core.IsOpen(source)) return E_FAIL;
  with_.callbacks.Rearm(state == kClosed);
  if (state != kClosed) {
    ApplySubtitleSelection(with_.core, with_.settings);
    return S_FALSE;
  }

  // Its pictures start again, and a loss of the stream that the engine before it was playing out is gone with it.
  with_.core.kept_picture.Forget();
  with_.core.stream_loss = PlayerCore::StreamLoss::kNone;
  if (Failed(with_.video_target.ApplySurface())) return E_FAIL;
  if (Failed(engine_.Set(EngineConfig::kDelivery, DeliveryOf(source.type)))) return E_FAIL;
  if (const HRESULT result = engine_.Open(with_.callbacks.Table(), source.EngineUrl()); Failed(result))
    return result;

  with_.video_target.ApplyRectangle();
  if (const uint64_t length = source.Path().length)
    engine_.Set(EngineConfig::kStreamLength, static_cast<uint32_t>(length));
  with_.settings.ApplyAll();
  // Which gave up on the folders once a Close had begun.
  if (source.IsClosing()) return E_FAIL;
  with_.equalizer.ApplyEqualizer();
  with_.subtitles.OpenExternalSubtitles();
  ApplySubtitleSelection(with_.core, with_.settings);
  ApplyAudioSelection(with_.core);
  return S_OK;
}

HRESULT EngineBridge::EnginePlay(const OpenSource& source) {
  const auto state = engine_.State();
  if (!state || !with_.core.IsOpen(source)) return E_FAIL;
  if (state == kPlaying) return S_FALSE;
  if (!ContainsValue(kStartable, *state)) return S_OK;

  if (!with_.core.resets_buffer) engine_.SetFlag(EngineConfig::kKeepBuffers, true);
  ApplyLanguage(source);
  ApplySegmentMode(source);
  const HRESULT result = engine_.Play();
  // An engine that was kept open still has the streams of the service before.
  if (state == kStopped && source.HasBroadcastControl() && !with_.core.customization.AllowsEngineClose()) {
    engine_.SetFlag(EngineConfig::kStreamsChanged, true);
  }
  return result;
}

HRESULT EngineBridge::EngineStop() {
  const auto state = engine_.State();
  if (!state) return E_FAIL;
  return ContainsValue(kStoppable, *state) ? engine_.Stop() : S_OK;
}

void EngineBridge::CloseEngine(Closing closing) {
  EngineStop();
  if (closing == kForced || with_.core.customization.AllowsEngineClose()) engine_.Close();
  with_.core.snapshot_available = false;
}

HRESULT EngineBridge::Restart(const OpenSource& source) {
  EngineStop();
  return EnginePlay(source);
}

void EngineBridge::ApplyLanguage(const OpenSource& source) {
  auto language = with_.core.customization.PreferredLanguage();
  if (!language) language = PropertyOf<uint32_t>(source.control, DTVPROP_SiLanguage);
  if (language.value_or(0) != 0) engine_.SetLanguage(*language);
}

void EngineBridge::ApplySegmentMode(const OpenSource& source) {
  const auto service = source.CurrentService().As<IISDBTTVService>();
  if (!service) return;
  const uint32_t kind = ValueOf(*service, &IISDBTTVService::GetSegmentKind);
  engine_.Set(EngineConfig::kSegmentMode, kind == kSegmentFull  ? SegmentMode::kFull
                                          : kind == kSegmentOne ? SegmentMode::kOne
                                                                : SegmentMode::kUnknown);
}

}  // namespace zvmp
