#include "player/snapshots.h"

#include "platform/format.h"
#include "player/capture_name.h"
#include "zvmp/com_object.h"

namespace zvmp {

HRESULT Snapshots::TakeSnapshot() {
  if (core_.snapshot_writer.IsBusy()) return S_FALSE;
  if (core_.Source() && !core_.has_video) return E_ACCESSDENIED;
  return core_.UserOperation(ZVMP_UOP_SNAPSHOT, [this](OpenSource&) {
    core_.snapshot_requests.Add(SnapshotRequests::Kind::kSnapshot);
    // The engine has stopped, and no picture comes after the last one.
    if (!core_.snapshot_available) ServeKeptPicture();
    return S_OK;
  });
}

std::optional<Snapshots::Events> Snapshots::TakeRequest() {
  const std::optional<SnapshotRequests::Kind> kind = core_.snapshot_requests.Take();
  if (!kind) return std::nullopt;
  return kind == SnapshotRequests::Kind::kThumbnail
             ? Events{ZVMP_EV_SNAPSHOT_ThumbnailStarted, ZVMP_EV_SNAPSHOT_ThumbnailFinished}
             : Events{ZVMP_EV_SNAPSHOT_Started, ZVMP_EV_SNAPSHOT_Finished};
}

void Snapshots::Offer(const EngineVideoFrame& frame) {
  // A medium that ends may end on this picture, and a request after it takes it.
  const auto source = core_.Source();
  if (source && !source->IsLive()) {
    Guarded([&] {
      core_.kept_picture.Keep(frame);
      return S_OK;
    });
  }
  Serve(frame, true);
}

void Snapshots::ServeKeptPicture() {
  if (core_.snapshot_requests.Count() == 0) return;
  // The kept picture is a copy of the engine's, which the plug-in's handler has not seen.
  if (const std::optional<Picture> kept = core_.kept_picture.Copy()) Serve(FrameOf(*kept), false);
}

void Snapshots::Serve(const EngineVideoFrame& frame, bool with_handler) {
  const std::optional<Events> events = TakeRequest();
  if (!events) return;
  uint32_t failure = ZVMP_SNAPSHOT_WriteFailed;
  Guarded([&] {
    const auto source = core_.Source();
    std::u16string name = source ? BuildSnapshotName() : u"";
    if (name.empty()) {
      failure = ZVMP_SNAPSHOT_NoName;
      return S_OK;
    }
    // A sink may close the player and let go of it, and a Close that gave up waiting may leave the writer in the
    // file system.
    const ComPtr<IUnknown> alive = &core_.player;
    const auto report = [this, alive, events, gate = source->reports](CSnapshotWriter::Code code,
                                                                      const char16_t* file, uint32_t why) {
      gate->Pass([&] { SnapshotEventCallback(*events, code, file, why); });
    };
    ComPtr<IFrameHandler> handler;
    if (with_handler) handler = core_.customization.FrameHandler();
    const HRESULT started = core_.snapshot_writer.Start(frame, std::move(name), std::move(handler), report);
    failure = started == S_OK      ? 0
              : started == S_FALSE ? ZVMP_SNAPSHOT_Busy
              : started == E_FAIL  ? ZVMP_SNAPSHOT_WriteFailed
                                   : ZVMP_SNAPSHOT_BadPicture;
    return S_OK;
  });
  if (failure != 0) core_.notifier.Post(events->finished, 0, failure);
  core_.state.Refresh();
}

void Snapshots::FailPending() {
  // A sink may ask again, and is not to be served here.
  for (size_t left = core_.snapshot_requests.Count(); left > 0; --left) {
    if (const auto events = TakeRequest()) core_.sinks.Fire(events->finished, 0, ZVMP_SNAPSHOT_NoPicture);
  }
}

std::u16string Snapshots::BuildSnapshotName() const {
  const auto source = core_.Source();
  const auto service = source ? source->CurrentService() : nullptr;
  if (!service) return {};
  const SYSTEMTIME now = platform::LocalTime();
  const std::u16string end = Format(u"%d.bmp", now.milliseconds);
  const std::u16string name =
      DatedStem(settings_.Text(ZVMP_PROP_SNAPSHOT_FOLDER), NamePrefixOf(*service, source->type), now, end.size()) +
      end;
  return name.size() < kMaxPath ? name : u"";
}

void Snapshots::SnapshotEventCallback(Events events, CSnapshotWriter::Code code, const char16_t* name,
                                      uint32_t failure) {
  const bool is_last = code != CSnapshotWriter::Code::kOpened;
  if (is_last) core_.state.Refresh();
  core_.sinks.Fire(is_last ? events.finished : events.started, ToParam(name), failure);
}

}  // namespace zvmp
