/*
 * Spreads a stream of bytes over successive part files until a limit or a failure ends it.
 * `left_in_part_` starts at zero, so the loop in `WriteChunk` opens the first part just as it
 * opens later ones. `End` sets `ended_`, which stops the loop and keeps later reasons unreported.
 */
#include "player/record/part_writer.h"

#include "platform/file_system.h"

namespace zvmp {
namespace {

constexpr uint64_t kMegabyte = 1 << 20;

uint64_t OrNoLimit(uint64_t limit) { return limit != 0 ? limit : UINT64_MAX; }

/// Whole units, so that each part can be decrypted, and played, without the others.
uint64_t PartSize(uint64_t limit) {
  // With units of 376 bytes a limit of 1000 gives 752, and one below 376 still gives a whole unit.
  return std::max<uint64_t>(OrNoLimit(limit) / kCipherUnitSize, 1) * kCipherUnitSize;
}

}  // namespace

PartWriter::PartWriter(const RecordingPlan& plan)
    : plan_(plan),
      part_size_(PartSize(plan.part_limit)),
      files_(plan),
      left_in_total_(OrNoLimit(plan.total_limit)) {}

bool PartWriter::WriteChunk(ByteSpan bytes) {
  if (!HasSpaceFor(bytes.size())) End(RecorderCode::kDiskFull, file_ ? files_.Name().c_str() : nullptr);
  while (!ended_ && !bytes.empty()) {
    const auto size = static_cast<size_t>(std::min<uint64_t>({bytes.size(), left_in_part_, left_in_total_}));
    // Tested before the part, so that a spent total opens no empty file. In this branch and the
    // next `size` is 0, and the subtractions below change nothing.
    if (left_in_total_ == 0) {
      End(RecorderCode::kTotalLimit);
    } else if (left_in_part_ == 0) {
      OpenNextPart();
    } else if (!file_.Write(bytes.first(size))) {
      End(RecorderCode::kWriteFailed);
    }
    bytes = bytes.subspan(size);
    left_in_part_ -= size;
    left_in_total_ -= size;
  }
  return !ended_;
}

bool PartWriter::HasSpaceFor(size_t size) const {
  const std::optional<uint64_t> space = platform::FreeDiskSpace(plan_.folder);
  // An unknown amount of space counts as enough; a known one is rounded down to whole megabytes.
  return !space || *space / kMegabyte * kMegabyte >= std::max<uint64_t>(size, plan_.minimum_free_space);
}

void PartWriter::OpenNextPart() {
  Close();
  // Closing the previous part may have failed and ended the recording.
  if (ended_) return;
  file_ = files_.CreateNext(plan_.key ? &*plan_.key : nullptr);
  if (!file_) return End(RecorderCode::kOpenFailed, files_.Name().c_str());
  left_in_part_ = part_size_;
  plan_.report(RecorderCode::kFileOpened, files_.Name().c_str());
}

void PartWriter::Close() {
  if (!file_) return;
  if (!file_.Close()) End(RecorderCode::kWriteFailed);
  // Before the event, so that a host that hears it may record to the same name at once.
  files_.Release();
  plan_.report(RecorderCode::kFileClosed, files_.Name().c_str(), std::exchange(dropped_in_part_, 0));
}

void PartWriter::End(RecorderCode code, const char16_t* name) {
  if (!std::exchange(ended_, true)) plan_.report(code, name);
}

}  // namespace zvmp
