// Writes a recording's bytes into parts, within its limits.
#pragma once

#include "player/record/part_files.h"

namespace zvmp {

/// The first failure, or the total limit, is reported once and ends the recording.
class PartWriter {
 public:
  /// The plan outlives the writer. Each part gets a key file when the plan has a key.
  explicit PartWriter(const RecordingPlan& plan);

  /// False when the recording has ended.
  bool WriteChunk(ByteSpan bytes);
  /// The stream lacks these bytes after those written last. They count against the part that holds those, or
  /// before the first part against that one, and its `kFileClosed` says how many it lacks in all.
  void Dropped(uint64_t bytes) { dropped_in_part_ += bytes; }
  /// Closes the open part, if there is one.
  void Close();
  /// Of the latest part, or of the file that failed.
  const std::u16string& Name() const { return files_.Name(); }

 private:
  bool HasSpaceFor(size_t size) const;
  void OpenNextPart();
  void End(RecorderCode code, const char16_t* name = nullptr);

  const RecordingPlan& plan_;
  const uint64_t part_size_;
  PartFiles files_;
  platform::File file_;
  uint64_t left_in_part_ = 0;
  uint64_t left_in_total_;
  uint64_t dropped_in_part_ = 0;
  bool ended_ = false;
};

}  // namespace zvmp
