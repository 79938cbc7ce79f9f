#pragma once

#include <optional>

#include "platform/file.h"

namespace zvmp::av {

/// The bytes of the media. The demuxer sees nothing else of the outside world.
class Input {
 public:
  virtual ~Input() = default;
  /// Waits for some of the bytes at `offset`. 0 at the end, after an error, and once the input was aborted.
  virtual size_t Read(uint64_t offset, MutableByteSpan buffer) = 0;
  /// Nothing for an input that can only be read in order.
  virtual std::optional<uint64_t> Size() const = 0;
};

class FileInput final : public Input {
 public:
  explicit FileInput(const platform::NativePath& path) : file_(path, platform::File::kRead) {}

  bool IsOpen() const { return static_cast<bool>(file_); }
  size_t Read(uint64_t offset, MutableByteSpan buffer) override { return file_.ReadAt(offset, buffer).value_or(0); }
  std::optional<uint64_t> Size() const override { return file_.Size(); }

 private:
  platform::File file_;
};

}  // namespace zvmp::av
