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
  const std::optional<Events> events = TakeRequest();
  if (!events) return;
  const HRESULT started = Guarded([&] {
    const auto source = core_.Source();
    if (!source) return E_FAIL;
    // A sink may close the player and let go of it, and a Close that gave up waiting may leave the writer in the
    // file system.
    const ComPtr<IUnknown> alive = &core_.player;
    const auto report = [this, alive, events, gate = source->reports](CSnapshotWriter::Code code,
                                                                      const char16_t* name) {
      gate->Pass([&] { SnapshotEventCallback(*events, code, name); });
    };
    return core_.snapshot_writer.Start(frame, BuildSnapshotName(), core_.customization.FrameHandler(), report);
  });
  if (started != S_OK) core_.notifier.Post(events->finished);
  core_.state.Refresh();
}

void Snapshots::FailPending() {
  // A sink may ask again, and is not to be served here.
  for (size_t left = core_.snapshot_requests.Count(); left > 0; --left) {
    if (const auto events = TakeRequest()) core_.sinks.Fire(events->finished);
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

void Snapshots::SnapshotEventCallback(Events events, CSnapshotWriter::Code code, const char16_t* name) {
  const bool is_last = code != CSnapshotWriter::Code::kOpened;
  if (is_last) core_.state.Refresh();
  core_.sinks.Fire(is_last ? events.finished : events.started, ToParam(name));
}

}  // namespace zvmp
