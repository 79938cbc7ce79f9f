// The media player: it opens and closes sources, and leaves every other job to a member.
#pragma once

#include "player/configuration.h"
#include "player/event_router.h"
#include "player/media_objects.h"

namespace zvmp {

// A session lasts from `Open` to `Close`. Both do their work through `core_.InTurn`, so that
// opening and closing do not overlap, and the private methods below expect to run inside such a
// turn.
class CMediaPlayer final : public ComObject<IMediaPlayerControl> {
 public:
  using ControlFactory = std::function<ComPtr<ISourceControl>(const ControlSetup&)>;

  explicit CMediaPlayer(ControlFactory create_control = CreateSourceControl);

  // `OpenSession` takes S_OK to mean that the sink is new, and withdraws it after a failure to
  // make the control only in that case.
  HRESULT Advise(uintptr_t cookie, IEventSink* sink) override {
    return core_.sinks.Advise(cookie, sink, SinkOwner::kHost);
  }
  HRESULT Unadvise(uintptr_t cookie, IEventSink* sink) override { return core_.sinks.Unadvise(cookie, sink); }
  // Refused while another operation is in progress. Otherwise the session that is open is closed
  // first, even if the new one then fails.
  HRESULT Open(ISourceContext* context, WindowHandle window, const char16_t* path, uintptr_t cookie,
               IEventSink* sink) override;
  // Marks the source as closing before it waits for its turn, which cuts short a device move that
  // would hold the turn up. The answer is S_OK even when the closing is put off.
  HRESULT Close() override;
  HRESULT GetControl(IDigitalTVControl** out) override;
  HRESULT GetState(int32_t* state) override { return StoreOut(state, core_.state.State()); }
  HRESULT GetUOPs(uint32_t* allowed, uint32_t* supported) override;
  HRESULT Play() override { return transport_.Play(); }
  HRESULT Pause() override { return transport_.Pause(); }
  HRESULT Resume() override { return transport_.Resume(); }
  HRESULT Stop() override { return transport_.Stop(); }
  HRESULT SetDisplayTarget(const uintptr_t* block, uint32_t size) override {
    return video_target_.SetDisplayTarget(block, size);
  }
  HRESULT SetVideoWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override {
    return video_target_.SetVideoWindow(window, x, y, width, height);
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT PauseLive() override { return time_shift_.PauseLive(); }
  HRESULT ResumeLive() override { return time_shift_.ResumeLive(); }
  uint32_t GetUOPsForState(int32_t state) override { return core_.GetUOPsForState(state); }
  HRESULT DeliverSnapshotFrame(const EngineVideoFrame* frame, const uint32_t* size, void*) override {
    return callbacks_.DeliverSnapshotFrame(frame, size);
  }

 private:
  // The answer depends on the source: the position is offered only for stored or network delivery,
  // and the time shift only for live delivery. Other ids are sought among the members, then in the
  // base class.
  void* FindInterface(const GUID& iid) override;

  // Lets everyone listen before `Connect`, and releases the posted events only once the state is
  // open.
  HRESULT OpenSession(ISourceContext& context, WindowHandle window, const char16_t* path, uintptr_t cookie,
                      IEventSink* sink);
  // May close the session itself when the engine cannot open a local file, so the caller must ask
  // whether the source is still open before it uses the result.
  HRESULT Connect(OpenSource& source, const char16_t* path);
  // Stops the engine, the recorder and the snapshot writer before it disconnects the control that
  // feeds them. With no source it still waits for the last two.
  HRESULT CloseSession();

  const ControlFactory create_control_;

  // Each member uses only those above it.
  PlayerCore core_{*static_cast<IMediaPlayerControl*>(this)};
  Settings settings_{core_};
  VideoTarget video_target_{core_.engine};
  MediaTags tags_{core_.engine};
  Equalizer equalizer_{core_};
  Subtitles subtitles_{core_, *this};
  MediaObjects objects_{core_};
  CMediaRecorder recorder_;
  Snapshots snapshots_{core_, settings_};
  EngineCallbacks callbacks_{core_, settings_, recorder_, snapshots_};
  EngineBridge bridge_{{core_, settings_, video_target_, callbacks_, equalizer_, subtitles_}};
  TrickPlay trick_play_{core_};
  Position position_{core_, bridge_};
  TimeShift time_shift_{core_, bridge_};
  Recording recording_{core_, settings_, bridge_, recorder_};
  Transport transport_{core_, bridge_, trick_play_, position_, time_shift_, snapshots_};
  Configuration configuration_{core_, {settings_, callbacks_, equalizer_, trick_play_, tags_, recording_}};
  EventRouter router_{
      core_, {settings_, video_target_, callbacks_, subtitles_, position_, time_shift_, recording_, transport_}};
  /// Of the opening that was closed last; used in turns only.
  std::shared_ptr<ReportGate> closed_reports_;
};

}  // namespace zvmp
