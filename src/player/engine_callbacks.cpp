#include "player/engine_callbacks.h"

#include "framework/property_table.h"
#include "guide/enumerator.h"
#include "player/raw_frame.h"
#include "player/service_records.h"

namespace zvmp {
namespace {

constexpr uint32_t kComponentKinds = 6;
constexpr uint32_t kEndOfMedia = 3;
constexpr auto kUnknownRecord = static_cast<ModuleResult>(E_FAIL);

/// The size that a raw frame's event gives: the width above the height, in 16 bits each.
constexpr uint32_t PackedSizeOf(uint32_t width, uint32_t height) { return width << 16 | (height & 0xFFFF); }

/// The other half of an ISDB-T service that is broadcast in full and in one segment; null when there is none.
ComPtr<ITVService> SegmentPartnerOf(ITVService& service) {
  const auto isdbt = Query<IISDBTTVService>(&service);
  return isdbt ? NextItem(ObjectOf(*isdbt, &IISDBTTVService::GetBundleCopy).Get()) : nullptr;
}

}  // namespace

template <auto kMember, auto kFailure, typename... Arguments>
decltype(kFailure) EngineCallbacks::Enter(Arguments... arguments, void* context) {
  auto result = kFailure;
  if (auto* self = static_cast<EngineCallbacks*>(context)) {
    const Turnstile::CallerScope scope(self->core_.turnstile, Turnstile::Caller::kEngine);
    Guarded([&] {
      result = (self->*kMember)(arguments...);
      return S_OK;
    });
  }
  return result;
}

EngineCallbackTable EngineCallbacks::Table() {
  return {.read_data = Entry<&EngineCallbacks::EngineReadData, int32_t{0}>(),
          .ts_data = Entry<&EngineCallbacks::TsDataCallback, E_FAIL>(),
          .video_frame = Entry<&EngineCallbacks::VideoFrameCallback, E_FAIL>(),
          .audio_frame = Entry<&EngineCallbacks::AudioFrameCallback, E_FAIL>(),
          .service_info = Entry<&EngineCallbacks::ServiceInfoCallback, ZVMP_E_FAIL>(),
          .event = Entry<&EngineCallbacks::OnEngineEvent, ZVMP_OK>(),
          .audio_sample = Entry<&EngineCallbacks::AudioSampleCallback, E_FAIL>(),
          .video_sample = Entry<&EngineCallbacks::VideoSampleCallback, E_FAIL>(),
          .raw_frame = Entry<&EngineCallbacks::RawFrameCallback, ZVMP_OK>(),
          .context = this};
}

void EngineCallbacks::Rearm(bool picture_size) {
  had_data_ = had_video_ = had_audio_ = false;
  reported_components_ = 0;
  if (picture_size) picture_size_.Set({});
}

void EngineCallbacks::PostOnce(std::atomic<bool>& posted, uint32_t code) {
  if (!posted.exchange(true)) core_.notifier.Post(code);
}

int32_t EngineCallbacks::EngineReadData(uintptr_t first, uint32_t* size, const uint8_t** data) {
  const auto source = core_.Source();
  const int32_t count = source ? source->control->ReadData(first, size, data) : 0;
  if (count > 0) {
    core_.monitor.CountBytes(static_cast<uint32_t>(count));
    PostOnce(had_data_, ZVMP_EV_PLAYER_FirstData);
  }
  return count;
}

HRESULT EngineCallbacks::TsDataCallback(const uint32_t* size, const uint8_t* const* data) {
  if (size != nullptr && data != nullptr && *data != nullptr) recorder_.Push({*data, *size});
  return S_OK;
}

HRESULT EngineCallbacks::FeedRecorder(CMediaRecorder::SampleKind kind, uint32_t size, const uint8_t* const* data,
                                      const uint32_t* time_ms) {
  if (data != nullptr && *data != nullptr) recorder_.Feed(kind, {*data, size}, time_ms != nullptr ? *time_ms : 0);
  return S_OK;
}

HRESULT EngineCallbacks::VideoFrameCallback(const EngineVideoFrame* frame, const uint32_t* size, void*) {
  if (frame != nullptr) {
    const std::pair picture(frame->width, frame->heights[0]);
    if (picture_size_.Exchange(picture) != picture) {
      core_.notifier.Post(ZVMP_EV_PLAYER_VideoSizeChanged, picture.first, picture.second);
    }
  }
  const bool is_picture = frame == nullptr || frame->layout != FrameLayout::kNoVideo;
  const bool video_changed = core_.has_video.exchange(is_picture) != is_picture;
  const bool became_available = !core_.snapshot_available.exchange(true);
  if (video_changed || became_available) core_.state.Refresh();

  PostOnce(had_video_, ZVMP_EV_PLAYER_FirstVideoFrame);
  if (size != nullptr && *size != 0) core_.monitor.CountVideoFrame();
  return DeliverSnapshotFrame(frame, size);
}

HRESULT EngineCallbacks::DeliverSnapshotFrame(const EngineVideoFrame* frame, const uint32_t* size) {
  if (frame == nullptr || size == nullptr || *size != sizeof *frame) return E_FAIL;
  if (frame->layout == FrameLayout::kNoVideo && core_.has_video.exchange(false)) core_.state.Refresh();
  if (!core_.has_video) return E_FAIL;
  snapshots_.Offer(*frame);
  return S_OK;
}

HRESULT EngineCallbacks::AudioFrameCallback(const EngineAudioFrame* frame, const uint32_t* count, void*) {
  PostOnce(had_audio_, ZVMP_EV_PLAYER_FirstAudioFrame);
  if (count != nullptr && *count > 0) core_.monitor.CountAudioFrame();
  if (frame == nullptr) return S_OK;

  if (reports_audio_format != 0) {
    const AudioFormat format = {frame->sample_rate, frame->channels, frame->bits_per_sample, frame->bit_rate};
    core_.sinks.Fire(ZVMP_EV_PLAYER_AudioFormat, ToParam(&format));
  }
  if (reports_spectrum != 0) {
    Spectrum spectrum;
    std::ranges::copy(frame->spectrum, spectrum.begin());
    if (spectrum_.Exchange(spectrum) != spectrum)
      core_.sinks.Fire(ZVMP_EV_PLAYER_AudioSpectrum, ToParam(spectrum.data()));
  }
  return S_OK;
}

ModuleResult EngineCallbacks::ServiceInfoCallback(void* record, const uint32_t* size, const ServiceInfoKind* kind) {
  const auto source = core_.Source();
  const auto service = source ? source->CurrentService() : nullptr;
  if (record == nullptr || size == nullptr || kind == nullptr || !service) return ZVMP_E_FAIL;

  const ServiceLayout layout(*service);
  ModuleResult result = ZVMP_OK;
  if (*kind == ServiceInfoKind::kPids && *size >= sizeof(EngineServiceRecord)) {
    auto* records = static_cast<EngineServiceRecord*>(record);
    layout.FillServiceRecord(records[0]);
    const auto partner = *size == 2 * sizeof(EngineServiceRecord) ? SegmentPartnerOf(*service) : nullptr;
    if (partner) ServiceLayout(*partner).FillServiceRecord(records[1]);
  } else if (*kind == ServiceInfoKind::kCodecs && *size == sizeof(EngineCodecLists)) {
    layout.FillCodecLists(*static_cast<EngineCodecLists*>(record));
  } else if (*kind == ServiceInfoKind::kDescriptors && *size == sizeof(EngineStreamDescriptors)) {
    layout.FillStreamDescriptors(*source->control, *static_cast<EngineStreamDescriptors*>(record));
  } else {
    result = kUnknownRecord;
  }
  core_.has_video = result == ZVMP_OK && layout.HasVideo();
  core_.state.Refresh();
  return result;
}

ModuleResult EngineCallbacks::OnEngineEvent(const EngineEvent* code, const void* data, const uint32_t* size) {
  if (code == nullptr) return ZVMP_OK;
  CNotifier& notifier = core_.notifier;
  const auto word = [data] { return ReadValue<uint32_t>(data, sizeof(uint32_t)); };
  switch (*code) {
    case EngineEvent::kEndOfPlay: OnEndOfPlay(static_cast<const EngineEndOfPlay*>(data)); break;
    case EngineEvent::kReady: notifier.Post(ZVMP_EV_DTV_StreamInfo); break;
    case EngineEvent::kVideoReport:
      if (data != nullptr) ReportComponentOnce(EngineComponent::kVideo);
      break;
    case EngineEvent::kAudioReport:
      if (data != nullptr) ReportComponentOnce(EngineComponent::kAudio);
      break;
    case EngineEvent::kComponentMissing:
      if (const auto component = word()) OnComponentMissing(EngineComponent{*component});
      break;
    case EngineEvent::kPictureAdjust:
      if (const auto report = ReadValue<EnginePictureAdjustReport>(data, size != nullptr ? *size : 0)) {
        picture_adjust_.Set(*report);
        notifier.Post(ZVMP_EV_DTV_PictureAdjustReport);
        notifier.Post(ZVMP_EV_CMD_ApplySettings);
      }
      break;
    case EngineEvent::kComponentsChanged:
      notifier.Post(ZVMP_EV_DTV_SubtitleListChanged);
      notifier.Post(ZVMP_EV_CMD_RefreshComponents);
      notifier.Post(ZVMP_EV_DTV_ComponentsChanged);
      break;
    case EngineEvent::kSeekSource:
      if (const auto offset = word()) notifier.Post(ZVMP_EV_CMD_SeekSource, 0, *offset);
      break;
    case EngineEvent::kNotice: core_.sinks.Fire(ZVMP_EV_PLAYER_EngineEvent18); break;
  }
  return ZVMP_OK;
}

void EngineCallbacks::OnEndOfPlay(const EngineEndOfPlay* end) {
  // A stream that broke off has not ended: its loss is reported now that what arrived has been played.
  auto loss = PlayerCore::StreamLoss::kPlayingOut;
  if (core_.stream_loss.compare_exchange_strong(loss, PlayerCore::StreamLoss::kPlayedOut)) {
    core_.notifier.Post(ZVMP_EV_DTV_StreamLost, PlayerCore::kLossPlayedOut);
    return;
  }
  if (loss == PlayerCore::StreamLoss::kPlayedOut) return;
  const auto [which_end, speed] = end != nullptr ? *end : EngineEndOfPlay{kEndOfMedia, kNormalSpeed};
  if (core_.customization.AllowsStopAtEnd()) core_.notifier.Post(ZVMP_EV_CMD_MediaPlayerStop);
  core_.notifier.Post(ZVMP_EV_PLAYER_RunStateChanged, static_cast<uintptr_t>(speed),
                      which_end > 0 && which_end < kEndOfMedia ? which_end : kEndOfMedia);
}

void EngineCallbacks::OnComponentMissing(EngineComponent component) {
  if (component == EngineComponent::kVideo) {
    core_.has_video = false;
    core_.snapshot_available = false;
    if (core_.snapshot_requests.Clear() > 0) core_.notifier.Post(ZVMP_EV_SNAPSHOT_NoVideo);
    core_.notifier.Post(ZVMP_EV_CMD_RefreshState, 1);
  }
  ReportComponentOnce(component);
}

void EngineCallbacks::ReportComponentOnce(EngineComponent component) {
  const auto number = static_cast<uint32_t>(component);
  if (number >= kComponentKinds || (reported_components_.fetch_or(1u << number) & 1u << number)) return;
  core_.sinks.Fire(ZVMP_EV_PLAYER_ComponentReport, 0, number + 1);
}

ModuleResult EngineCallbacks::RawFrameCallback(const EngineRawFrame* frame, const uint32_t* size, void*) {
  if (frame == nullptr || size == nullptr || *size != sizeof *frame) return ZVMP_E_INVALIDARG;
  const int32_t mode = settings_.Number(ZVMP_PROP_RAW_FRAME_MODE);
  const uint32_t packed_size = PackedSizeOf(frame->width, frame->height);

  if (frame->kind == RawFrameKind::kFormat) {
    core_.sinks.Fire(ZVMP_EV_PLAYER_FrameFormat, ToParam(frame->planes[0]), frame->format_value);
  } else if (frame->kind == RawFrameKind::kConverted && mode == kRawFramesBgra) {
    core_.sinks.Fire(ZVMP_EV_PLAYER_RawFrame, ToParam(frame->planes), packed_size);
  } else if (frame->kind == RawFrameKind::kYuv420 && mode == kRawFramesPlanar) {
    core_.sinks.Fire(ZVMP_EV_PLAYER_RawFrame, ToParam(frame->planes), packed_size != 0);
  } else if (frame->kind == RawFrameKind::kYuv420 && mode == kRawFramesBgra) {
    if (const auto pixels = ConvertKeyedFrame(*frame)) {
      const uint8_t* const planes[3] = {pixels->data()};
      core_.sinks.Fire(ZVMP_EV_PLAYER_RawFrame, ToParam(planes), packed_size);
    }
  }
  return ZVMP_OK;
}

}  // namespace zvmp
