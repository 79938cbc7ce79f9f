#include "player/record/media_recorder.h"

#include "framework/disk_call.h"
#include "framework/module_folder.h"
#include "framework/names.h"
#include "platform/file_system.h"

namespace zvmp {
namespace {

constexpr platform::Thread::Patience kStopPatience = {kWriterPatience, u"[CMediaRecorder::Stop] Still writing\n"};
// In the module folder, when no record folder is set.
constexpr std::u16string_view kDefaultFolderName = u"Record";
// The starts that come together share the folder's making.
constexpr DiskQuestion<bool> kMakesDefaultFolder{"whether the default folder is made"};
constexpr DiskQuestion<bool> kMakesFolderPath{"whether the folder and those above it are made"};

// A folder that does not answer within the disk's patience counts as one that cannot be made, unless the player is
// closing, which hears of nothing.
bool MakeFolder(RecordingPlan& plan) {
  const bool is_default = plan.folder.empty();
  if (is_default) plan.folder = SubFolder(ModuleFolder(), kDefaultFolderName);
  const auto make = [is_default, folder = plan.folder] {
    if (!is_default) return CreateDirectoryPath(WithSeparator(folder));
    platform::CreateFolder(folder);
    return platform::IsFolder(folder);
  };
  const auto* question = is_default ? &kMakesDefaultFolder : &kMakesFolderPath;
  const bool made = AskDisk<bool>(plan.closing.get(), {plan.folder}, make, nullptr, EarlierCall::kAwait, question)
                        .value_or(false);
  if (made || (plan.closing && plan.closing->IsSet())) return made;
  plan.report(is_default ? RecorderCode::kFolderFailed : RecorderCode::kOpenFailed,
              is_default ? nullptr : plan.folder.c_str());
  return false;
}

}  // namespace

bool CMediaRecorder::Prepare(RecordingPlan plan) {
  if (IsActive() || !MakeFolder(plan)) return false;
  if (plan.format == kRecordTransportStream) return StartTransportStream(std::move(plan));
  IMp4Recorder* started = plan.format == kRecordMp4 ? mp4_.Start(plan) : nullptr;
  const std::lock_guard lock(input_mutex_);
  sample_sink_ = started;
  return started != nullptr;
}

bool CMediaRecorder::StartTransportStream(RecordingPlan plan) {
  const auto recording = TsRecording::Create(std::move(plan));
  // The writer touches nothing of the recorder, which it may outlive. It waits for no other writer but one that
  // still holds the file it is to replace (`PartFiles`).
  const auto write = [recording](platform::StopToken& stop) { recording->WriteUntil(stop); };
  if (!recording || !writer_.Start("zv-record", write)) return false;
  const std::lock_guard lock(input_mutex_);
  stream_sink_ = recording;
  return true;
}

HRESULT CMediaRecorder::Stop() {
  std::unique_lock lock(input_mutex_);
  const auto recording = std::exchange(stream_sink_, nullptr);
  const bool had_samples = std::exchange(sample_sink_, nullptr) != nullptr;
  lock.unlock();

  const bool ended = writer_.StopWithin(kStopPatience);
  const HRESULT module = had_samples ? mp4_.Stop() : S_OK;
  if (Failed(module) || module == S_FALSE) return module;
  return ended ? S_OK : S_FALSE;
}

bool CMediaRecorder::IsActive() const {
  const std::lock_guard lock(input_mutex_);
  return stream_sink_ || sample_sink_ != nullptr;
}

void CMediaRecorder::Push(ByteSpan stream) {
  const std::lock_guard lock(input_mutex_);
  if (stream_sink_) stream_sink_->Push(stream);
}

void CMediaRecorder::SetPids(std::span<const uint32_t> pids) {
  const std::lock_guard lock(input_mutex_);
  if (stream_sink_) stream_sink_->SetPids(pids);
}

void CMediaRecorder::Feed(SampleKind kind, ByteSpan sample, uint32_t time_ms) {
  const std::lock_guard lock(input_mutex_);
  if (sample_sink_ == nullptr) return;
  sample_sink_->WriteSample(kind == SampleKind::kVideo, static_cast<uint32_t>(sample.size()), sample.data(),
                            time_ms, 0);
}

}  // namespace zvmp
