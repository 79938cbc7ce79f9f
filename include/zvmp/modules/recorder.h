// The contract of the module that makes 3GP/MP4 recordings from the engine's coded samples.
//
// The player loads it from the module folder at the first such recording, makes one object and keeps it. Each
// recording is SetFileName, Start, any number of WriteSample, Stop. Calls come from several threads but never
// overlap.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr char16_t kMp4RecorderModule[] = u"ZvMp4Recorder_arm_ce.dll";
inline constexpr GUID CLSID_Mp4Recorder = MakeGuid("A74921DD-6D02-41BD-B5DD-57C65ED0A714");

struct IMp4Recorder : IUnknown {
  /// What the engine gave `audio_sample` or `video_sample` (ours: engine_sample.h), on its thread. `flags` is 0,
  /// and the result is not looked at.
  virtual HRESULT WriteSample(uint32_t is_video, uint32_t size, const uint8_t* data, uint32_t time_ms,
                              uint32_t flags) = 0;
  /// A path in UTF-8, in a buffer of `size` bytes. A file of that name is to be replaced; for an automatic name the
  /// player has found none. The file should take the name only once it plays, so that a host that is killed leaves
  /// the earlier file or one that plays: ours writes it under a temporary name beside it and renames it once it
  /// begins with its index, and writes a FIFO, a device or a link as it is.
  virtual HRESULT SetFileName(const char* path, uint32_t size) = 0;
  /// The player does not call this.
  virtual HRESULT Reserved() = 0;
  /// A failure leaves the file as it was, and the player reports `ZVMP_EV_RECORD_OpenFailed`. Ours fails while one
  /// of its writers that a stop let go still has the file, and does not open the file then, and when it cannot make
  /// its temporary file.
  virtual HRESULT Start() = 0;
  /// Completes the file. A failure, or S_FALSE, is what the host's `StopRecording` answers. It should not wait long
  /// for a disk that has stopped answering: ours gives up after 2 s and answers S_FALSE, and its thread completes
  /// the file later. After S_FALSE the player calls Stop again, on a thread of its own and with no other call
  /// between, until it answers otherwise, and holds the file's name against its other writers meanwhile: each such
  /// Stop should wait for the writer that was let go as long again, answering S_FALSE while it still has the file
  /// and then what the first Stop would have answered. A module that answers at once is asked at most once each
  /// 100 ms. The player then reports `ZVMP_EV_RECORD_FileClosed` (after `WriteFailed` for a failure), and makes
  /// another object for its next recording.
  virtual HRESULT Stop() = 0;
};

ZVMP_EXPORT HRESULT CoCreate3gpMp4Recorder(GUID clsid, IMp4Recorder** out);

}  // namespace zvmp
