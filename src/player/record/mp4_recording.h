// 3GP/MP4 recordings, which a module writes.
#pragma once

#include "platform/file_claim.h"
#include "platform/module.h"
#include "player/record/recording_plan.h"
#include "zvmp/modules/recorder.h"

namespace zvmp {

/// Keeps the module and its object from one recording to the next.
class Mp4Recording {
 public:
  /// The object, started on a new file; null after a failure, which is reported (`kOpenFailed`) unless the module
  /// is missing, and leaves no file and any other's file as it was.
  IMp4Recorder* Start(const RecordingPlan& plan);
  /// After a `Start`: what the module's Stop answers, S_FALSE when it let its writer go.
  HRESULT Stop();

 private:
  bool Prepare3gpMp4Recorder();

  platform::Module module_;
  ComPtr<IMp4Recorder> recorder_;
  // The name, against the transport-stream writers, from `Start` to `Stop`.
  platform::FileClaim claim_;
};

}  // namespace zvmp
