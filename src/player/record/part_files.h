// Names and creates the files of one recording.
#pragma once

#include "platform/file.h"
#include "platform/file_claim.h"
#include "player/record/recording_plan.h"

namespace zvmp {

class PartFiles {
 public:
  /// An automatic name takes the time from now.
  explicit PartFiles(const RecordingPlan& plan);

  /// The next part; an automatic name passes over the numbers that are taken. A part is held (`FileClaim`) until
  /// `Release` or the next part, under every name of its file: an automatic name passes over one that another
  /// writer of the process holds too, and a full name, which replaces the file, waits for that writer up to
  /// `kWriterPatience` and then fails, leaving the file as it was. With a
  /// key, the key file is on the disk by then. After a failure the file is not open, nothing is left, and `Name` is
  /// that of the file that failed.
  platform::File CreateNext(const RecordingKey* key);
  /// For a file that the MP4 module makes, which takes its name only once it plays. The name is held, without
  /// waiting, under every name that it has on the disk: an automatic one passes over the numbers that are taken, as
  /// `CreateNext` does, and a full one is replaced by the module; false when another writer of the process holds it
  /// or the name is too long.
  bool ClaimName();
  /// Lets go of the part, once its file is closed.
  void Release() { claim_.Release(); }
  platform::FileClaim TakeClaim() { return std::move(claim_); }

  const std::u16string& Name() const { return name_; }

 private:
  std::u16string NameOf(std::u16string_view extension) const;
  /// Claims the file of `name_` and opens it to be written; `kAlreadyExists` when another writer holds it.
  platform::FileStatus Open(platform::FileClaim& claim, platform::File::Access access, platform::File& file) const;
  platform::FileStatus WriteKeyFile(const RecordingKey& key);

  const bool replaces_;
  std::u16string stem_;
  std::u16string extension_;
  uint32_t number_ = 0;
  std::u16string name_;
  platform::FileClaim claim_;
};

}  // namespace zvmp
