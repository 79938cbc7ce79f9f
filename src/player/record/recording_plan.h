// What a recording is told at its start, and what it reports.
#pragma once

#include <concepts>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/sync.h"
#include "player/capture_name.h"
#include "player/record/ts_packet_cipher.h"
#include "zvmp/player.h"

namespace zvmp {

/// How long a stop waits for a writer before it lets the writer go, and how long a writer waits for another that
/// still holds the file it is to replace.
inline constexpr Milliseconds kWriterPatience = 2s;

enum class RecorderCode {
  kTotalLimit = 1,
  kDiskFull = 2,
  kFileOpened = 3,
  kFolderFailed = 4,
  kFileClosed = 5,
  kOpenFailed = 6,
  kWriteFailed = 7,
};

/// `name` is that of a file or folder, or null. `dropped`, with `kFileClosed`, is how many bytes of the stream the
/// part lacks because its writer fell too far behind; 0 otherwise. No lock is held, and the callback may stop the
/// recorder.
class RecorderCallback {
 public:
  using Function = std::function<void(RecorderCode code, const char16_t* name, uint64_t dropped)>;

  RecorderCallback() = default;
  /// Not explicit, so that a plan takes a lambda as it is.
  template <std::convertible_to<Function> Callable>
  RecorderCallback(Callable callable) : function_(std::move(callable)) {}

  void operator()(RecorderCode code, const char16_t* name, uint64_t dropped = 0) const {
    function_(code, name, dropped);
  }

 private:
  Function function_;
};

struct RecordingPlan {
  uint32_t format = kRecordTransportStream;
  /// Empty for "Record" in the module folder.
  std::u16string folder;
  std::u16string name_prefix = kDefaultNamePrefix;
  std::u16string extension;
  /// With its extension. Unless it is empty it is used in place of the two above, and replaces an earlier file.
  std::u16string full_file_name;
  RecorderCallback report;
  /// Set when the player begins to close: the start then waits for the disk no longer.
  std::shared_ptr<platform::Event> closing;

  // The rest is for transport streams only.

  /// In bytes; 0 for none.
  uint64_t part_limit = 0;
  uint64_t total_limit = 0;
  uint64_t minimum_free_space = 0;
  bool encrypt = false;
  /// Drawn at random unless it is given.
  std::optional<RecordingKey> key;
  /// False for an input that is written as it comes.
  bool has_packets = true;
  /// None means all.
  std::vector<uint32_t> pids;
};

}  // namespace zvmp
