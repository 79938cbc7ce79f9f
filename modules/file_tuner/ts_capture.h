// A transport-stream file, read at the pace at which it was broadcast.
#pragma once

#include <chrono>
#include <optional>

#include "platform/file.h"

namespace zvmp::file_tuner {

/// The 27 MHz system clock of ISO/IEC 13818-1.
using StreamTime = std::chrono::duration<int64_t, std::ratio<1, 27'000'000>>;

/// Reads captures of 188-byte packets, of 192-byte ones (a time code before each, as Blu-ray discs and many
/// recorders write them) and of 204-byte ones (16 parity bytes after each, from measuring receivers), and gives
/// plain 188-byte packets. The period is found again wherever the sync bytes lose it, so a capture may change it.
class TsCapture {
 public:
  /// The rate of a stream without a program clock reference.
  static constexpr int64_t kFixedBitsPerSecond = 4'000'000;
  static constexpr size_t kPacketSize = 188;

  /// Nothing for a file that cannot be read or holds no packet.
  static std::optional<TsCapture> Open(const platform::NativePath& path);

  /// Copies the whole packets that are due when the stream's clock shows `now`, and answers their size. What lies
  /// between packets, a packet without its sync byte among it, is passed over.
  size_t Read(MutableByteSpan buffer, StreamTime now);
  /// When the last packet that was read was due. A seek leaves it as it is.
  StreamTime Clock() const { return pace_.clock; }
  bool AtEnd() const { return at_end_; }
  /// The distance from one packet's sync byte to the next's, where the capture was last read.
  size_t PacketPeriod() const { return period_; }
  /// The bytes that were passed over so far.
  uint64_t SkippedBytes() const { return skipped_; }

  /// The capture's file, which it reads no more.
  platform::File TakeFile() { return std::move(file_); }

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
  /// Where a packet lies in a window of the file.
  struct Located {
    size_t start;   // Its sync byte.
    size_t period;  // Where the next one is expected.
  };
  struct Window {
    ByteSpan data;
    bool file_ends = false;
    std::vector<Located> packets;
    /// Where the search for packets stopped; the window is of no further use before it.
    size_t searched = 0;
  };

  explicit TsCapture(platform::File file) : file_(std::move(file)) {}

  bool Survey();
  /// At most `most` packets from `offset` on, read into `raw`. `expected` says that one begins at `offset`, at the
  /// present period.
  Window ReadWindow(uint64_t offset, size_t most, bool expected, Bytes& raw) const;
  std::optional<StreamTime> ClockReferenceOf(ByteSpan packet) const;

  platform::File file_;
  uint64_t size_ = 0;
  std::optional<uint16_t> clock_pid_;
  StreamTime duration_ = {};
  StreamTime packet_time_ = {};  // On average.

  uint64_t offset_ = 0;  // Where the next packet is expected.
  size_t period_ = kPacketSize;
  uint64_t first_packet_ = 0;  // Where the first is; a seek keeps that phase.
  uint64_t skipped_ = 0;
  bool at_end_ = false;
  Pace pace_;
  Bytes raw_;
};

}  // namespace zvmp::file_tuner
