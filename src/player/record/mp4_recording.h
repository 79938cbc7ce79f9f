// 3GP/MP4 recordings, which a module writes.
#pragma once

#include "platform/file_claim.h"
#include "platform/module.h"
#include "player/record/recording_plan.h"
#include "zvmp/modules/recorder.h"

namespace zvmp {

/// How often the module is asked whether its writer that a stop let go has ended, at most.
inline constexpr Milliseconds kLetGoWriterPoll = 100ms;

/// Asks the module, through its Stop, until that answers other than S_FALSE, which is returned: after a stop that
/// let the module's writer go, until that writer has closed its file. A module that answers at once is asked once
/// each `kLetGoWriterPoll`.
HRESULT AwaitLetGoWriter(IMp4Recorder& recorder);

/// Keeps the module and its object from one recording to the next.
class Mp4Recording {
 public:
  /// The object, started on a new file; null after a failure, which is reported (`kOpenFailed`) unless the module
  /// is missing, and leaves no file and any other's file as it was.
  IMp4Recorder* Start(const RecordingPlan& plan);
  /// After a `Start`: what the module's Stop answers, S_FALSE when it let its writer go. That writer's end is then
  /// reported as `kFileClosed`, after a `kWriteFailed` when the file could not be completed.
  HRESULT Stop();

 private:
  bool Prepare3gpMp4Recorder();

  platform::Module module_;
  ComPtr<IMp4Recorder> recorder_;
  // The name, against the transport-stream writers, from `Start` to `Stop`.
  platform::FileClaim claim_;
  // Of the recording from `Start` to `Stop`, for a writer that the stop lets go.
  std::u16string name_;
  RecorderCallback report_;
};

}  // namespace zvmp
