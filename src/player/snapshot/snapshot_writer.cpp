#include "player/snapshot/snapshot_writer.h"

#include "platform/file_system.h"
#include "player/snapshot/picture.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

// A stop is honoured between pieces.
constexpr size_t kPieceSize = 256 << 10;
constexpr platform::Thread::Patience kStopPatience = {3s, u"[CSnapshotWriter::Stop] Still writing\n"};

bool WriteInPieces(platform::File& file, ByteSpan bytes, const platform::StopToken& stop) {
  while (!bytes.empty()) {
    const ByteSpan piece = bytes.first(std::min(bytes.size(), kPieceSize));
    if (stop.Requested() || !file.Write(piece)) return false;
    bytes = bytes.subspan(piece.size());
  }
  return file.Close();
}

}  // namespace

struct CSnapshotWriter::Job {
  std::optional<Bytes> Encode() const {
    if (!handler) return EncodeBitmap(*picture);
    EngineVideoFrame filled = frame;
    if (Failed(handler->FillPlanes(&filled))) return std::nullopt;
    const std::optional<Picture> supplied = CopyPicture(filled);
    handler->ReleaseFrame(&filled);
    return supplied ? EncodeBitmap(*supplied) : std::nullopt;
  }

  bool Write(const platform::StopToken& stop) const {
    const std::optional<Bytes> bitmap = Encode();
    platform::File file = bitmap ? platform::File(name, platform::File::kCreate) : platform::File();
    if (!file) return false;
    report(Code::kOpened, name.c_str());
    if (WriteInPieces(file, *bitmap, stop)) return true;
    platform::DeleteFile(name);
    return false;
  }

  // First, and so released last: it may be what keeps the handler's module loaded.
  Callback report;
  EngineVideoFrame frame;
  std::u16string name;
  ComPtr<IFrameHandler> handler;
  std::optional<Picture> picture;
};

HRESULT CSnapshotWriter::Start(const EngineVideoFrame& frame, std::u16string name, ComPtr<IFrameHandler> handler,
                               Callback report) {
  if (name.empty()) return E_INVALIDARG;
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
  // The run before has done its work, but may still be in its last report.
  thread_.RequestStop();
  auto body = [busy = busy_, job = std::move(job)](platform::StopToken& stop) { Run(job, *busy, stop); };
  return thread_.Start("zv-snapshot", std::move(body), platform::Priority::kLow) ? S_OK : E_FAIL;
}

void CSnapshotWriter::Run(const Job& job, std::atomic<bool>& busy, platform::StopToken& stop) {
  const bool written = Guarded([&] { return job.Write(stop) ? S_OK : E_FAIL; }) == S_OK;
  busy = false;
  job.report(written ? Code::kWritten : Code::kFailed, written ? job.name.c_str() : nullptr);
}

void CSnapshotWriter::Stop() { thread_.StopWithin(kStopPatience); }

}  // namespace zvmp
