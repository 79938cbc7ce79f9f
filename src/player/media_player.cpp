#include "player/media_player.h"

#include "player/media_buffer.h"

namespace zvmp {
namespace {

/// The part that is the interface `iid`, or null.
template <typename... Interfaces>
void* FindPart(const GUID& iid, PlayerPart<Interfaces>&... parts) {
  void* found = nullptr;
  ((found = iid == Interfaces::kIid ? static_cast<Interfaces*>(&parts) : found), ...);
  return found;
}

}  // namespace

CMediaPlayer::CMediaPlayer(ControlFactory create_control)
    : ComExtension(u"Zelvan MediaPlayerControl Class"), create_control_(std::move(create_control)) {}

void* CMediaPlayer::FindInterface(const GUID& iid) {
  const uint32_t delivery = SourceDeliveryOf(core_.SourceType());
  if (iid == IID_IPlaybackPosition && !(delivery & (SOURCE_DELIVERY_STORED | SOURCE_DELIVERY_NETWORK)))
    return nullptr;
  if (iid == IID_ITimeShift && delivery != SOURCE_DELIVERY_LIVE) return nullptr;
  void* part = FindPart(iid, settings_, configuration_, trick_play_, position_, time_shift_, router_, equalizer_,
                        subtitles_, objects_, recording_, snapshots_);
  return part != nullptr ? part : ComExtension::FindInterface(iid);
}

HRESULT CMediaPlayer::Open(ISourceContext* context, WindowHandle window, const char16_t* path, uintptr_t cookie,
                           IEventSink* sink) {
  if (context == nullptr) return E_POINTER;
  // The source that is about to be closed may hold the only other reference.
  const ComPtr<ISourceContext> kept = context;
  // It closes the session that it replaces as a Close does, and so waits for its stuck writers as long, in all
  // with what opening the next one waits for.
  const platform::CallDeadline deadline(kClosePatience);
  const auto open = [&] {
    CloseSession();
    return OpenSession(*context, window, path, cookie, sink);
  };
  return Guarded([&] { return core_.InTurn(open, PlayerCore::IfBusy::kRefuse, true); });
}

HRESULT CMediaPlayer::OpenSession(ISourceContext& context, WindowHandle window, const char16_t* path,
                                  uintptr_t cookie, IEventSink* sink) {
  const auto source = std::make_shared<OpenSource>();
  source->context = &context;
  if (Failed(context.GetType(&source->type))) return E_OUTOFMEMORY;
  if (NeedsMediaBuffer(source->type))
    source->buffer = MakeObject<CZvmpMediaBuffer>(CZvmpMediaBuffer::kPlayerCapacity);

  const bool sink_is_new = Advise(cookie, sink) == S_OK;
  source->control = create_control_({source->type, &context, router_.Cookie(), &router_, source->buffer.Get()});
  if (!source->control) {
    if (sink_is_new) Unadvise(cookie, sink);
    return E_FAIL;
  }

  video_target_.KeepWindow(window);
  core_.has_video = true;
  core_.resets_buffer = true;
  core_.outputs.SetBlocked(false);
  core_.SetSource(source);

  // Everyone listens before anything can happen, and what is posted meanwhile waits until the player is open.
  IEventSink* control_sink = &source->control->TunerEventSink();
  core_.sinks.Advise(source->ControlCookie(), control_sink, SinkOwner::kLibrary);
  core_.notifier.Advise(source->ControlCookie(), control_sink);
  core_.notifier.Advise(router_.Cookie(), &router_);
  const HRESULT result = Guarded([&] { return Connect(*source, path); });
  if (!core_.IsOpen(*source)) return E_FAIL;
  if (Failed(result)) {
    CloseSession();
    return result;
  }

  if (ICustomizePlugin* plugin = core_.customization.Get())
    core_.sinks.Fire(ZVMP_EV_CMD_PluginReady, ToParam(plugin));
  core_.SetState(*source, kPlayerOpen);
  core_.notifier.Deliver();
  return result;
}

HRESULT CMediaPlayer::Connect(OpenSource& source, const char16_t* path) {
  if (Failed(core_.notifier.Start())) return E_FAIL;
  if (source.IsMedia() && path != nullptr) source.SetPath(path);
  if (source.IsStored() && source.Path().is_local_file && Failed(bridge_.OpenEngine(source))) {
    CloseSession();
    core_.sinks.Fire(ZVMP_EV_DTV_ConnectResult, ResultToParam(E_FAIL));
  }
  if (!core_.IsOpen(source)) return E_FAIL;

  const HRESULT result = source.control->Connect(path);
  if (Succeeded(result)) {
    for (const uint32_t spare_buffer : {1, 2}) source.control->SetMediaBuffer(spare_buffer, nullptr);
  }
  return result;
}

HRESULT CMediaPlayer::Close() {
  // Its waits for the operation in progress and for the writers stuck in the file system, together.
  const platform::CallDeadline deadline(kClosePatience);
  // Before the wait for the operation in progress, which may be moving the source.
  Guarded([this] {
    if (const auto source = core_.Source()) source->BeginClose();
    return S_OK;
  });
  // A call that is turned away finds the player being closed already.
  core_.InTurn([this] { return CloseSession(); }, PlayerCore::IfBusy::kPutOff, true);
  return S_OK;
}

HRESULT CMediaPlayer::CloseSession() {
  if (core_.state.State() == kPlayerRecording) recording_.StopRecording();
  if (core_.state.State() >= kPlayerTimeShift) time_shift_.StopTimeShift();
  // The phase also covers the release of the control, which waits for its threads.
  const Turnstile::PhaseScope closing(core_.turnstile, Turnstile::Phase::kClosing);
  const auto source = core_.Source();
  if (!source) {
    // A Close from a sink on the recorder's or the snapshot writer's thread could not wait for that thread, which
    // may still report the end of its file. This one waits, so that nothing follows it to the host.
    recorder_.Stop();
    core_.snapshot_writer.Stop();
    if (closed_reports_) closed_reports_->Shut();
    return S_OK;
  }

  subtitles_.RemoveAll();
  bridge_.CloseEngine(EngineBridge::kForced);
  recorder_.Stop();
  core_.snapshot_writer.Stop();
  // A writer that is stuck in the file system finishes later, unheard.
  closed_reports_ = source->reports;
  closed_reports_->Shut();
  snapshots_.FailPending();
  core_.kept_picture.Forget();
  core_.state.SetState(kPlayerClosed);

  IEventSink* control_sink = &source->control->TunerEventSink();
  source->control->BeginClose();
  core_.notifier.Stop();
  core_.notifier.Unadvise(router_.Cookie(), &router_);
  core_.notifier.Unadvise(source->ControlCookie(), control_sink);
  core_.sinks.Unadvise(source->ControlCookie(), control_sink);
  if (const auto device = source->Device()) device->Unadvise(router_.Cookie(), &router_);
  source->control->Disconnect();
  source->control->Unadvise(router_.Cookie(), &router_);

  core_.SetSource(nullptr);
  video_target_.Forget();
  tags_.Clear();
  return S_OK;
}

HRESULT CMediaPlayer::GetControl(IDigitalTVControl** out) {
  if (out == nullptr) return E_POINTER;
  const auto source = core_.Source();
  return source ? StoreObject(out, source->control) : E_NOINTERFACE;
}

HRESULT CMediaPlayer::GetUOPs(uint32_t* allowed, uint32_t* supported) {
  if (allowed == nullptr) return E_POINTER;
  *allowed = core_.state.Mask();
  return StoreOut(supported, kSupportedOperations, S_OK);
}

HRESULT CoCreateZVMediaPlayer(const GUID& iid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  return iid == IID_IMediaPlayerControl ? CreateInstance<CMediaPlayer>(iid, out) : E_FAIL;
}

}  // namespace zvmp
