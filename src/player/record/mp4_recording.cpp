#include "player/record/mp4_recording.h"

#include <cerrno>

#include "framework/module_folder.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "player/record/part_files.h"

namespace zvmp {
namespace {

// How the log names this place.
constexpr char kLogPlace[] = "?Prepare3gpMp4Recorder@CMediaRecorder@@AAAJXZ";
constexpr int kLogLine = 230;

}  // namespace

bool Mp4Recording::Prepare3gpMp4Recorder() {
  if (recorder_) return true;
  const std::u16string path = ModuleFolder() + kMp4RecorderModule;
  if (!module_) module_ = platform::Module::Load(path);
  if (!module_) {
    DebugLog("[%s-%d] Fail to load library: %s, error code:%d\n", kLogPlace, kLogLine, path, errno);
    return false;
  }
  auto* create = module_.Find<decltype(CoCreate3gpMp4Recorder)>("CoCreate3gpMp4Recorder");
  IMp4Recorder* made = nullptr;
  if (create != nullptr && Succeeded(create(CLSID_Mp4Recorder, &made)))
    recorder_ = ComPtr<IMp4Recorder>::Adopt(made);
  return static_cast<bool>(recorder_);
}

IMp4Recorder* Mp4Recording::Start(const RecordingPlan& plan) {
  PartFiles files(plan);
  if (!Prepare3gpMp4Recorder()) return nullptr;
  // A full name is held against the transport-stream writers only: the module's own writers, which it alone knows,
  // hold their files in the module.
  if (files.ClaimName()) {
    const platform::NativePath path = files.Name();
    char narrow[kMaxPath] = {};
    if (CopyText(path.Text(), narrow) == path.Text().size() &&
        Succeeded(recorder_->SetFileName(narrow, kMaxPath)) && Succeeded(recorder_->Start())) {
      claim_ = files.TakeClaim();
      return recorder_.Get();
    }
    files.DropName();
  }
  plan.report(RecorderCode::kOpenFailed, files.Name().c_str());
  return nullptr;
}

HRESULT Mp4Recording::Stop() {
  const HRESULT stopped = recorder_->Stop();
  claim_.Release();
  return stopped;
}

}  // namespace zvmp
