// Writes what the engine reads, or the samples that it finds, to files.
#pragma once

#include <mutex>

#include "player/record/mp4_recording.h"
#include "player/record/ts_recording.h"

namespace zvmp {

/// The input may come from any thread at any time. `Prepare` and `Stop` do not overlap.
class CMediaRecorder {
 public:
  enum class SampleKind { kAudio = 1, kVideo = 2 };

  ~CMediaRecorder() { Stop(); }

  /// Makes the folder and starts a recording. False, with none running, when it cannot.
  bool Prepare(RecordingPlan plan);
  /// Cuts off the input and waits until all is written, but no longer than 2 s: a writer that is stuck in the file
  /// system is left to finish by itself, and the answer is then S_FALSE. From the callback it returns at once, and
  /// the writer finishes afterwards. A failure is the MP4 module's.
  HRESULT Stop();
  /// From `Prepare` to `Stop`, also when a limit or a failure has ended the writing.
  bool IsActive() const;

  void Push(ByteSpan stream);
  void SetPids(std::span<const uint32_t> pids);
  void Feed(SampleKind kind, ByteSpan sample, uint32_t time_ms);

 private:
  bool StartTransportStream(RecordingPlan plan);

  Mp4Recording mp4_;

  mutable std::mutex input_mutex_;
  std::shared_ptr<TsRecording> stream_sink_;
  IMp4Recorder* sample_sink_ = nullptr;

  platform::Thread writer_;
};

}  // namespace zvmp
