// 3GP/MP4 recordings, which a module writes.
#pragma once

#include "platform/module.h"
#include "player/record/recording_plan.h"
#include "zvmp/modules/recorder.h"

namespace zvmp {

/// Keeps the module and its object from one recording to the next.
class Mp4Recording {
 public:
  /// The object, started on a new file; null after a failure, which leaves no file.
  IMp4Recorder* Start(const RecordingPlan& plan);

 private:
  bool Prepare3gpMp4Recorder();

  platform::Module module_;
  ComPtr<IMp4Recorder> recorder_;
};

}  // namespace zvmp
