// A transport-stream file, read at the pace at which it was broadcast.
#pragma once

#include <chrono>
#include <optional>

#include "platform/file.h"

namespace zvmp::file_tuner {

/// The 27 MHz system clock of ISO/IEC 13818-1.
using StreamTime = std::chrono::duration<int64_t, std::ratio<1, 27'000'000>>;

class TsCapture {
 public:
  /// The rate of a stream without a program clock reference.
  static constexpr int64_t kFixedBitsPerSecond = 4'000'000;

  /// Nothing for a file that cannot be read or holds no packet.
  static std::optional<TsCapture> Open(const platform::NativePath& path);

  /// Copies the whole packets that are due when the stream's clock shows `now`, and answers their size.
  size_t Read(MutableByteSpan buffer, StreamTime now);
  /// When the last packet that was read was due. A seek leaves it as it is.
  StreamTime Clock() const { return pace_.clock; }
  bool AtEnd() const { return at_end_; }

  StreamTime Duration() const { return duration_; }
  /// Both take the rate to be even.
  StreamTime Position() const;
  void Seek(StreamTime position);

 private:
  struct Pace {
    void Pass(std::optional<StreamTime> packet_reference, StreamTime packet_time);

    StreamTime clock = {};
    std::optional<StreamTime> reference;  // The last one.
    StreamTime clock_at_reference = {};
  };

  explicit TsCapture(platform::File file) : file_(std::move(file)) {}

  bool Survey();
  /// Reads from the first packet at or after `offset`, and moves `offset` there.
  ByteSpan ReadPackets(uint64_t& offset, MutableByteSpan buffer) const;
  std::optional<StreamTime> ClockReferenceOf(ByteSpan packet) const;

  platform::File file_;
  uint64_t size_ = 0;
  std::optional<uint16_t> clock_pid_;
  StreamTime duration_ = {};
  StreamTime packet_time_ = {};  // On average.

  uint64_t offset_ = 0;
  bool at_end_ = false;
  Pace pace_;
};

}  // namespace zvmp::file_tuner
