// The files in which time shift keeps the stream.
#pragma once

#include <memory>
#include <string>

#include "platform/file.h"

namespace zvmp {

/// Locked for as long as it lives, so that players can share a folder, and deleted at its end.
class SegmentFile {
 public:
  /// Takes the first number after `sequence` that nobody has locked, overwriting a leftover of that name, and moves
  /// `sequence` on to it. Null when no file can be made.
  static std::shared_ptr<SegmentFile> Create(std::u16string_view folder, uint32_t& sequence);

  SegmentFile(std::u16string_view name, platform::File file) : name_(name), file_(std::move(file)) {}
  ~SegmentFile();

  /// One thread may read while another writes. Both are all or nothing.
  bool WriteAt(uint64_t offset, ByteSpan bytes) { return file_.WriteAt(offset, bytes); }
  bool ReadAt(uint64_t offset, MutableByteSpan buffer) const {
    return file_.ReadAt(offset, buffer) == buffer.size();
  }

 private:
  const platform::NativePath name_;
  platform::File file_;
};

}  // namespace zvmp
