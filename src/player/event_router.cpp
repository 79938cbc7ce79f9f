#include "player/event_router.h"

#include "framework/event_sink_list.h"
#include "framework/property_table.h"
#include "framework/time_span.h"
#include "platform/log.h"
#include "player/stream_records.h"
#include "player/track_selection.h"

namespace zvmp {
namespace {

// Sizes are scaled down by this before they are multiplied by a duration.
constexpr uint64_t kRangeUnit = 1024;

// The packed power-status word of the source, read into the three words that the host is given: a 7-bit value
// in bits 24-30, a flag in bit 31 and a 2-bit state in bits 22-23. The source alone knows what they mean.
struct PowerStatusFields {
  static constexpr uint32_t kValueShift = 24;
  static constexpr uint32_t kValueMask = 0x7F;
  static constexpr uint32_t kFlagShift = 31;
  static constexpr uint32_t kStateShift = 22;
  static constexpr uint32_t kStateMask = 0x3;

  explicit PowerStatusFields(uint32_t word)
      : value(word >> kValueShift & kValueMask),
        flag(word >> kFlagShift),
        state(word >> kStateShift & kStateMask) {}

  uint32_t value;
  uint32_t flag;
  uint32_t state;
};
static_assert(sizeof(PowerStatusFields) == 3 * sizeof(uint32_t), "the host reads three words");

}  // namespace

HRESULT EventRouter::OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) {
  if (cookie == 0) return E_INVALIDARG;
  // Whoever raised the event may hold what the operation in progress needs.
  const Turnstile::CallerScope scope(core_.turnstile, Turnstile::Caller::kWorker);
  return Guarded([&] { return Notify(code, p1, p2); });
}

HRESULT EventRouter::Notify(uint32_t code, uintptr_t p1, uintptr_t p2) {
  if (const auto answer = Serve(code, p1, p2)) return *answer;
  if (ActOnNotice(code, p1, p2)) return core_.sinks.Fire(code, p1, p2);
  if (code >= ZVMP_EV_GUI_First && code <= ZVMP_EV_GUI_Last) {
    DebugText(u"[CMediaPlayer::Notify] GUI operations\n");
    return core_.sinks.Fire(code - ZVMP_EV_GUI_First + ZVMP_EV_HOST_First, p1, p2);
  }
  return code > ZVMP_EV_InternalBase && code <= ZVMP_EV_InternalLast ? S_OK : core_.sinks.Fire(code, p1, p2);
}

std::optional<HRESULT> EventRouter::Serve(uint32_t code, uintptr_t p1, uintptr_t p2) {
  switch (code) {
    case ZVMP_EV_CMD_MediaPlayerStop: return with_.transport.StopInTurn();
    case ZVMP_EV_CMD_MediaPlayerPlay: return with_.transport.Play();
    case ZVMP_EV_CMD_MediaPlayerPause: return with_.transport.Pause();
    case ZVMP_EV_CMD_MediaPlayerResume: return with_.transport.Resume();
    case ZVMP_EV_CMD_MediaPlayerAudioOff: return core_.outputs.SetWanted(Outputs::kAudio, false);
    case ZVMP_EV_CMD_MediaPlayerAudioOn: return core_.outputs.SetWanted(Outputs::kAudio, true);
    case ZVMP_EV_CMD_MediaPlayerVideoOff: return core_.outputs.SetWanted(Outputs::kVideo, false);
    case ZVMP_EV_CMD_MediaPlayerVideoOn: return core_.outputs.SetWanted(Outputs::kVideo, true);
    case ZVMP_EV_CMD_MediaPlayerFileSeek:
      return with_.position.RelativeSeek(int64_t{static_cast<int32_t>(p1)} * kMillisecondsPerSecond);
    case ZVMP_EV_CMD_ResetEnginePosition: return with_.position.SetEnginePosition({});
    case ZVMP_EV_CMD_SeekSource: return with_.position.SeekSourceToOffset(JoinWords(p1, p2));
    case ZVMP_EV_CMD_SubtitleEnabled:
    case ZVMP_EV_CMD_SubtitleDisabled: return with_.subtitles.OpenExternalSubtitles();
    case ZVMP_EV_CMD_StopTimeShift: return with_.time_shift.Stop(PlayerCore::IfBusy::kPutOff);
    case ZVMP_EV_CMD_StopRecording: return with_.recording.OnStopRequest(p1);
    case ZVMP_EV_DTV_CaInfoAvailable: return CheckCaInfo();

    case ZVMP_EV_CMD_EngineStreamsChanged:
      with_.recording.RefreshPids();
      core_.engine.SetFlag(EngineConfig::kStreamsChanged, true);
      return S_OK;
    case ZVMP_EV_CMD_ApplySettings: with_.settings.ApplyAll(); return S_OK;
    case ZVMP_EV_CMD_RefreshState: core_.state.Refresh(); return S_OK;
    case ZVMP_EV_DTV_ScanStatus: core_.monitor.Report(FromParam<uint32_t>(p1)); return S_OK;
    case ZVMP_EV_DTV_ByteRange: PostTimeRange(FromParam<uint32_t>(p1), FromParam<void>(p2)); return S_OK;
    case ZVMP_EV_DTV_QueryPlayerState: return StoreOut(FromParam<int32_t>(p1), core_.state.State(), S_OK);
    case ZVMP_EV_DTV_StreamLost: return OnStreamLost(p1, p2);
    default: return std::nullopt;
  }
}

bool EventRouter::ActOnNotice(uint32_t code, uintptr_t p1, uintptr_t p2) {
  const Engine& engine = core_.engine;
  switch (code) {
    case ZVMP_EV_CMD_SubtitleAttributeChanged: break;
    case ZVMP_EV_CMD_RefreshComponents:
    case ZVMP_EV_CMD_CurrentProgramChanged: ApplySubtitleSelection(core_, with_.settings); break;
    case ZVMP_EV_DTV_ComponentSelected: ApplyAudioSelection(core_); break;
    case ZVMP_EV_CMD_PartnerSelect: core_.resets_buffer = p1 != 0; break;
    case ZVMP_EV_DTV_TuneDone: with_.recording.RefreshPids(); break;
    case ZVMP_EV_DTV_StreamInfo: FireStreams(); break;
    case ZVMP_EV_DTV_PowerStatusWord: FirePowerStatus(static_cast<uint32_t>(p2)); break;
    case ZVMP_EV_DTV_PictureAdjustReport:
      with_.settings.AddPictureAdjustSettings(with_.callbacks.PictureAdjustReport());
      break;
    case ZVMP_EV_DTV_ProgramBlocked: BlockOutputs(true); break;
    case ZVMP_EV_DTV_ProgramAllowed: BlockOutputs(false); break;
    case ZVMP_EV_PGD_ServiceAdd:
    case ZVMP_EV_PGD_ServiceRemove: core_.notifier.Post(ZVMP_EV_CMD_RefreshState); break;
    case ZVMP_EV_DTV_ScanProgress: core_.monitor.Update(); break;
    case ZVMP_EV_DTV_SignalStatusChanged:
      if (auto status = static_cast<uint32_t>(p2); p1 == 0) core_.monitor.Report(&status);
      break;
    case ZVMP_EV_DTV_Envelope:
      if (p2 != 0) PostEnvelope(static_cast<uint32_t>(p1), *FromParam<EnvelopeParams>(p2));
      break;
    case ZVMP_EV_DTV_CaptionListQuery:
      if (!engine.Exists() || p1 == 0 || p2 == 0) break;
      *FromParam<CaptionInfoRecord>(p1) = ReadCaptionList(engine);
      *FromParam<uint32_t>(p2) = engine.Get<uint32_t>(EngineConfig::kCaptionIndex).value_or(0);
      break;
    case ZVMP_EV_DTV_Connected:
      if (p1 != 0) with_.recording.SetStreamExtension(FromParam<char16_t>(p1));
      break;
    case ZVMP_EV_DTV_SourceParams:
      if (p1 != 0) engine.SetBytes(EngineConfig::kSourceParams, FromParam<void>(p1), 3 * sizeof(uint32_t));
      break;
    // The window is the record's first field.
    case ZVMP_EV_DTV_BmlEngineStart: StoreOut(FromParam<WindowHandle>(p1), with_.video_target.Window()); break;
    default: {
      const auto source = core_.Source();
      return source && ActOnSourceNotice(*source, code, p1, p2);
    }
  }
  return true;
}

bool EventRouter::ActOnSourceNotice(OpenSource& source, uint32_t code, uintptr_t p1, uintptr_t p2) {
  switch (code) {
    case ZVMP_EV_TUNER_StartOffset: source.SetStreamLength(JoinWords(p1, p2)); break;
    case ZVMP_EV_CAS_StatusChanged: OnCaStatus(source, FromParam<ICAStatus>(p1)); break;
    case ZVMP_EV_CMD_FlushMediaBuffers:
      if (source.buffer && core_.resets_buffer) source.buffer->Reset();
      break;
    case ZVMP_EV_DTV_StreamUrl:
      if (p1 != 0 && p2 != 0) source.SetPath(FromParam<char16_t>(p1));
      break;
    case ZVMP_EV_DTV_ConnectResult:
      if (const auto device = Succeeded(ResultFromParam(p1)) ? source.Device() : nullptr) {
        const OwnSinkAdvice own;
        device->Advise(Cookie(), this);
      }
      break;
    case ZVMP_EV_DTV_UseDataSourceCallback: {
      const DataSourceCallback callback = {p1 != 0 ? PushDataCallback : nullptr, &core_};
      source.control->SetProperty(DTVPROP_DataSourceCallback, &callback, sizeof callback);
      break;
    }
    default: return false;
  }
  return true;
}

HRESULT EventRouter::OnStreamLost(uintptr_t p1, uintptr_t p2) {
  using enum PlayerCore::StreamLoss;
  if (p1 != PlayerCore::kLossPlayedOut) {
    const auto source = core_.Source();
    const auto engine_state = core_.engine.State().value_or(EngineState::kClosed);
    const bool plays = source && source->IsMedia() && SourceDeliveryOf(source->type) == SOURCE_DELIVERY_NETWORK &&
                       engine_state >= EngineState::kPaused && engine_state <= EngineState::kFastScan;
    auto loss = kNone;
    if (plays && core_.stream_loss.compare_exchange_strong(loss, kPlayingOut)) {
      // The engine's end of play brings the loss back here.
      core_.EndStreamForEngine();
      return S_OK;
    }
    // Heard again, of the same loss.
    if (loss != kNone) return S_OK;
  } else if (core_.stream_loss != kPlayedOut) {
    // A play from the beginning or a move has come between the engine's end and this report, and it stands.
    return S_OK;
  }
  core_.notifier.Post(ZVMP_EV_CMD_MediaPlayerStop);
  return p1 != PlayerCore::kLossPlayedOut ? core_.sinks.Fire(ZVMP_EV_DTV_StreamLost, p1, p2)
                                          : core_.sinks.Fire(ZVMP_EV_DTV_StreamLost);
}

void EventRouter::PostEnvelope(uint32_t code, const EnvelopeParams& params) {
  core_.notifier.Post(code, params.p1, params.p2, std::make_shared<ComPtr<IUnknown>>(params.keep_alive));
}

void EventRouter::PostTimeRange(const uint32_t* mode, const void* byte_range) {
  using ByteRange = std::array<uint64_t, 2>;
  const auto bytes = ReadValue<ByteRange>(byte_range, sizeof(ByteRange));
  const auto source = core_.Source();
  if (mode == nullptr || *mode != 0 || !bytes || !source) return;
  const uint64_t units = PropertyOf<uint64_t>(source->Device(), DEVPROP_ByteExtent).value_or(0) / kRangeUnit;
  SYSTEMTIME duration;
  if (units == 0 || Failed(with_.position.GetDuration(&duration))) return;

  const auto times = std::make_shared<std::array<SYSTEMTIME, 2>>();
  std::ranges::transform(*bytes, times->begin(), [&](uint64_t position) {
    return MillisecondsToTime(position / kRangeUnit * TimeToMilliseconds(duration) / units);
  });
  core_.notifier.Post(ZVMP_EV_PLAYER_TimeRange, ToParam(&times->front()), ToParam(&times->back()), times);
}

void EventRouter::FireStreams() {
  StreamRecords records;
  if (Failed(ReadStreamInfo(core_.engine, &records))) return;
  const auto fire = [this](uint32_t code, const auto& list) {
    if (!list.empty()) core_.sinks.Fire(code, list.size(), ToParam(list.data()));
  };
  core_.sinks.Fire(ZVMP_EV_DTV_SubtitleListChanged);
  fire(ZVMP_EV_PLAYER_AudioStreams, records.audio);
  fire(ZVMP_EV_PLAYER_VideoStreams, records.video);
  if (records.video.empty()) core_.sinks.Fire(ZVMP_EV_PLAYER_VideoSizeChanged, 0, 0);
  fire(ZVMP_EV_PLAYER_SubtitleStreams, records.subtitles);
}

void EventRouter::FirePowerStatus(uint32_t status) {
  if (power_status_.exchange(status) == status) return;
  const PowerStatusFields fields(status);
  core_.sinks.Fire(ZVMP_EV_SYS_PowerStatus, ToParam(&fields), fields.state);
}

void EventRouter::BlockOutputs(bool blocked) {
  core_.outputs.SetBlocked(blocked);
  core_.outputs.Apply();
  with_.settings.Apply(ZVMP_PROP_SUBTITLE_ENABLE);
}

HRESULT EventRouter::CheckCaInfo() {
  const auto source = core_.Source();
  const auto service = source ? source->CurrentService() : nullptr;
  if (!service) return E_UNEXPECTED;
  const uint32_t access = ValueOf(*service, &ITVService::GetAccessState);
  return access >= kAccessFree && access <= kAccessScrambled ? core_.sinks.Fire(ZVMP_EV_DTV_CaInfoAvailable)
                                                             : S_FALSE;
}

// While a CMMB service cannot be descrambled, the monitor must not take the lack of frames for bad reception.
void EventRouter::OnCaStatus(const OpenSource& source, ICAStatus* status) {
  if (status == nullptr || !source.IsLive() || SourceFamilyOf(source.type) != SourceFamilyOf(SOURCE_TYPE_CMMB))
    return;
  uint32_t code = CA_STATUS_OK;
  if (Failed(status->GetStatus(&code, nullptr, 0))) return;
  if (code == CA_STATUS_OK) {
    core_.UpdateMonitorService(source);
  } else {
    core_.monitor.Update();
  }
}

int32_t EventRouter::PushDataCallback(void* context, uint32_t, const uint8_t* data, int32_t size, uint32_t* taken) {
  if (context == nullptr) return 0;
  const auto& core = *static_cast<PlayerCore*>(context);
  const ComPtr<IUnknown> alive = &core.player;
  return Succeeded(core.engine.PushData(data, size, taken));
}

}  // namespace zvmp
