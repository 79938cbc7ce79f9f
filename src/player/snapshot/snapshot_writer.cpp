/*
 * Encodes a picture as a bitmap and writes it to a file on a low-priority thread. Start claims the
 * busy flag, Begin secures the pixels on the caller's thread and launches the run, and Run writes
 * the file, frees the flag and makes the last report. The run owns its job and shares the flag and
 * events, so it needs nothing of the writer object itself.
 */
#include "player/snapshot/snapshot_writer.h"

#include "platform/file_system.h"
#include "player/snapshot/picture.h"
#include "zvmp/com_object.h"
#include "zvmp/events.h"

namespace zvmp {
namespace {

// A stop is honoured between pieces.
constexpr size_t kPieceSize = 256 << 10;
constexpr platform::Thread::Patience kStopPatience = {3s, u"[CSnapshotWriter::Stop] Still writing\n"};

/// 0, or why not all was written.
uint32_t WriteInPieces(platform::File& file, ByteSpan bytes, const platform::StopToken& stop) {
  while (!bytes.empty()) {
    const ByteSpan piece = bytes.first(std::min(bytes.size(), kPieceSize));
    if (stop.Requested()) return ZVMP_SNAPSHOT_Stopped;
    if (!file.Write(piece)) return ZVMP_SNAPSHOT_WriteFailed;
    bytes = bytes.subspan(piece.size());
  }
  // A close that fails counts as a failed write, though every piece was accepted.
  return file.Close() ? 0 : ZVMP_SNAPSHOT_WriteFailed;
}

}  // namespace

struct CSnapshotWriter::Job {
  std::optional<Bytes> Encode() const {
    if (!handler) return EncodeBitmap(*picture);
    EngineVideoFrame filled = frame;
    if (Failed(handler->FillPlanes(&filled))) return std::nullopt;
    const std::optional<Picture> supplied = CopyPicture(filled);
    // Released whether or not the copy succeeded; the encoding works on the copy alone.
    handler->ReleaseFrame(&filled);
    return supplied ? EncodeBitmap(*supplied) : std::nullopt;
  }

  /// 0, or why there is no file.
  uint32_t Write(const platform::StopToken& stop) const {
    // Encoded before the file is opened, so a bad picture never touches the disk and is reported
    // without `kOpened`.
    const std::optional<Bytes> bitmap = Encode();
    if (!bitmap) return ZVMP_SNAPSHOT_BadPicture;
    platform::File file(name, platform::File::kWrite);
    if (!file) return ZVMP_SNAPSHOT_WriteFailed;
    report(Code::kOpened, name.c_str(), 0);
    const uint32_t failure = WriteInPieces(file, *bitmap, stop);
    if (failure != 0) platform::DeleteFile(name);
    return failure;
  }

  // First, and so released last: it may be what keeps the handler's module loaded.
  Callback report;
  // With a handler, the run has its pixels filled in; without one, only `picture` is read.
  EngineVideoFrame frame;
  std::u16string name;
  ComPtr<IFrameHandler> handler;
  std::optional<Picture> picture;
};

HRESULT CSnapshotWriter::Start(const EngineVideoFrame& frame, std::u16string name, ComPtr<IFrameHandler> handler,
                               Callback report) {
  if (name.empty()) return E_INVALIDARG;
  // The exchange lets one of several simultaneous callers through; the others leave the flag as it
  // is.
  if (busy_->exchange(true)) return S_FALSE;
  const HRESULT result =
      Guarded([&] { return Begin({std::move(report), frame, std::move(name), std::move(handler)}); });
  if (Failed(result)) *busy_ = false;
  return result;
}

HRESULT CSnapshotWriter::Begin(Job job) {
  if (job.handler) {
    if (const HRESULT taken = job.handler->TakeFrame(&job.frame); Failed(taken)) return taken;
  } else {
    job.picture = CopyPicture(job.frame);
    if (!job.picture) return E_INVALIDARG;
  }
  // The run before has done its work, but may still be in its last report, which is heard first.
  thread_.RequestStop();
  auto reported = std::make_shared<platform::Event>();
  auto body = [busy = busy_, job = std::move(job), before = std::exchange(last_reported_, reported),
               reported](platform::StopToken& stop) {
    const struct Reported {
      ~Reported() { event.Set(); }
      platform::Event& event;
    } done{*reported};
    // A stop cuts this wait short, and Run still follows, so that the picture gets its last
    // report.
    if (before && !before->IsSet()) stop.WaitFor(*before);
    Run(job, *busy, stop);
  };
  return thread_.Start("zv-snapshot", std::move(body), platform::Priority::kLow) ? S_OK : E_FAIL;
}

void CSnapshotWriter::Run(const Job& job, std::atomic<bool>& busy, platform::StopToken& stop) {
  // Stands if Write is left by an exception, before it can return a reason.
  uint32_t failure = ZVMP_SNAPSHOT_WriteFailed;
  Guarded([&] {
    failure = job.Write(stop);
    return S_OK;
  });
  // Cleared before the report, so that whoever hears it can already start the next picture.
  busy = false;
  job.report(failure == 0 ? Code::kWritten : Code::kFailed, failure == 0 ? job.name.c_str() : nullptr, failure);
}

void CSnapshotWriter::Stop() { thread_.StopWithin(kStopPatience); }

}  // namespace zvmp
