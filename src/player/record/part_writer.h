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
  /// Closes the open part, if there is one.
  void Close();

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
  bool ended_ = false;
};

}  // namespace zvmp
