// A multiplex that is made to be played round and round.
#pragma once

#include <chrono>
#include <functional>

#include "broadcast/multiplex.h"

namespace zvmp::broadcast {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 90'000>>;

/// A whole number of pictures at 25 Hz, and of AAC and AC-3 frames at 48 kHz.
constexpr std::chrono::seconds kLoopLength{8};

struct CodedStream {
  struct Unit {
    Bytes data;
    Ticks pts{};  ///< From the start of the clip, before which the first `dts` may lie.
    Ticks dts{};
    bool key = false;
  };
  uint8_t stream_type = 0;
  uint8_t stream_id = 0;
  std::vector<Unit> units;  ///< In decoding order.
};

/// Every continuity counter ends where it began, so that only the clock jumps at the seam, and says that it does.
class Loop {
 public:
  /// How often a table is sent: at `kLoopLength` every 100 and every 500 ms. Sixteen times brings a counter round.
  enum Repeats { kOften = 80, kSeldom = 16 };

  explicit Loop(std::chrono::seconds length = kLoopLength) : length_(length) {}

  Loop& AddSections(uint16_t pid, const std::vector<Bytes>& sections, Repeats repeats = kSeldom);
  /// Once in the loop, `at` after its start.
  Loop& AddSectionsAt(Ticks at, uint16_t pid, const std::vector<Bytes>& sections);
  /// The stream is as long as the loop.
  Loop& AddStream(uint16_t pid, const CodedStream& stream);
  /// A PCR every 40 ms, on a PID of its own or on a stream's.
  Loop& AddClock(uint16_t pid);

  Bytes Build() const;

 private:
  const Ticks length_;
  std::multimap<Ticks, std::function<void(Multiplex&)>> schedule_;
};

}  // namespace zvmp::broadcast
