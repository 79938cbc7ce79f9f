// Names and creates the files of one recording.
#pragma once

#include "platform/file.h"
#include "player/record/recording_plan.h"

namespace zvmp {

class PartFiles {
 public:
  /// An automatic name takes the time from now.
  explicit PartFiles(const RecordingPlan& plan);

  /// The next part; an automatic name passes over the numbers that are taken. With a key, the key file is on the
  /// disk by then. After a failure the file is not open, nothing is left, and `Name` is that of the file that
  /// failed.
  platform::File CreateNext(const RecordingKey* key);
  const std::u16string& Name() const { return name_; }

 private:
  platform::File Create(std::u16string_view extension, platform::File::Access access);
  platform::FileStatus WriteKeyFile(const RecordingKey& key);

  const bool replaces_;
  std::u16string stem_;
  std::u16string extension_;
  uint32_t number_ = 0;
  std::u16string name_;
};

}  // namespace zvmp
