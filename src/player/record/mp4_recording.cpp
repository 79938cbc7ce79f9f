#include "player/record/mp4_recording.h"

#include <cerrno>

#include "framework/disk_call.h"
#include "framework/module_folder.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/thread.h"
#include "player/record/part_files.h"

namespace zvmp {
namespace {

// How the log names this place.
constexpr char kLogPlace[] = "?Prepare3gpMp4Recorder@CMediaRecorder@@AAAJXZ";
constexpr int kLogLine = 230;
constexpr platform::Thread::Patience kLetGo = {0ms, u"[Mp4Recording] The module is still writing\n"};

// Holds the name against the transport-stream writers until the module's writer that a stop let go has closed its
// file, which its later Stops tell, on a thread that is left to end with that writer; then tells the host, as a
// transport-stream writer that was let go does.
void HoldUntilWritten(ComPtr<IMp4Recorder> recorder, platform::FileClaim claim, RecorderCallback report,
                      std::u16string name) {
  auto held = std::make_shared<platform::FileClaim>(std::move(claim));
  platform::Thread waiter;
  const auto wait = [recorder = std::move(recorder), held, report = std::move(report),
                     name = std::move(name)](platform::StopToken&) {
    const HRESULT written = AwaitLetGoWriter(*recorder);
    // Before the event, so that a host that hears it may record to the same name at once.
    held->Release();
    if (Failed(written)) report(RecorderCode::kWriteFailed, nullptr);
    report(RecorderCode::kFileClosed, name.c_str());
  };
  if (waiter.Start("zv-mp4-wait", wait)) waiter.StopWithin(kLetGo);
}

}  // namespace

HRESULT AwaitLetGoWriter(IMp4Recorder& recorder) {
  // Nothing cuts the wait short, a stop included: the name stays held for as long as the writer has the file. A
  // process that exits meanwhile waits only briefly for this thread, as for any that was let go.
  platform::Event never;
  for (;;) {
    const platform::Deadline next(kLetGoWriterPoll);
    const HRESULT stopped = recorder.Stop();
    if (stopped != S_FALSE) return stopped;
    never.Wait(next.Left());
  }
}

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
  const auto files = std::make_shared<PartFiles>(plan);
  if (!Prepare3gpMp4Recorder()) return nullptr;
  // The name is claimed, and the module begins its own file in Start: on the disk's thread, which holds its own
  // references. A module that started after the wait gave up is stopped there, and leaves no file since it has no
  // sample.
  const auto start = [recorder = recorder_, files] {
    // A full name is held against the transport-stream writers only: the module's own writers, which it alone
    // knows, hold their files in the module.
    if (files->ClaimName()) {
      const platform::NativePath path = files->Name();
      char narrow[kMaxPath] = {};
      if (CopyText(path.Text(), narrow) == path.Text().size() &&
          Succeeded(recorder->SetFileName(narrow, kMaxPath)) && Succeeded(recorder->Start())) {
        return true;
      }
      files->Release();
    }
    return false;
  };
  const auto stop_late = [recorder = recorder_, files](bool& started) {
    if (!started) return;
    AwaitLetGoWriter(*recorder);
    files->Release();
  };
  const std::optional<bool> started = AskDisk<bool>(plan.closing.get(), {plan.folder}, start, stop_late);
  if (started.value_or(false)) {
    claim_ = files->TakeClaim();
    name_ = files->Name();
    report_ = plan.report;
    return recorder_.Get();
  }
  if (started) {
    plan.report(RecorderCode::kOpenFailed, files->Name().c_str());
    return nullptr;
  }
  // The next start may not share the module's recorder with the call that is still waiting, nor its files.
  recorder_ = nullptr;
  if (!plan.closing || !plan.closing->IsSet()) plan.report(RecorderCode::kOpenFailed, plan.folder.c_str());
  return nullptr;
}

HRESULT Mp4Recording::Stop() {
  const HRESULT stopped = recorder_->Stop();
  if (stopped != S_FALSE) {
    claim_.Release();
    report_ = nullptr;
    return stopped;
  }
  // The next recording may not share the object with the wait for its writer.
  HoldUntilWritten(std::exchange(recorder_, nullptr), std::move(claim_), std::exchange(report_, nullptr),
                   std::exchange(name_, {}));
  return S_FALSE;
}

}  // namespace zvmp
