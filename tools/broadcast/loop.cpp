/*
 * Schedules writes by their time in the loop and lets Build replay them in that order into a new
 * Multiplex. Entries for the same time run in the order they were added, so the order of the Add
 * calls decides which packet comes first.
 */
#include "broadcast/loop.h"

#include <algorithm>

namespace zvmp::broadcast {
namespace {

using namespace std::chrono_literals;

constexpr Ticks kFirstClock = 10s;
constexpr Ticks kClockInterval = 40ms;
constexpr Ticks kBufferDelay = 200ms;
constexpr uint64_t kClockTicksPerTick = 300;
constexpr size_t kCounterPeriod = 16;

// The offset keeps stamps positive even for a `dts` before the clip's start. Time 0 becomes
// 900,000.
uint64_t Stamp(Ticks time) { return static_cast<uint64_t>((kFirstClock + time).count()); }

// Spreads the end of a PID's last PES packet over as many packets as its counter is short of coming round.
void AddLastPes(Multiplex& out, uint16_t pid, ByteSpan pes, PacketOptions options) {
  ByteSpan tail = pes.last(std::min(kCounterPeriod, pes.size() - 1));
  out.AddPes(pid, pes.first(pes.size() - tail.size()), options);
  // Single bytes go out until one packet is missing. With 13 payloads sent, two carry a byte each
  // and the last packet makes 16. At worst 16 are needed, hence the 16 bytes held back.
  for (; tail.size() > 1 && (out.PayloadsSent(pid) + 1) % kCounterPeriod != 0; tail = tail.subspan(1)) {
    out.AddPacket(pid, false, tail.first(1));
  }
  out.AddPacket(pid, false, tail);
}

}  // namespace

Loop& Loop::AddSections(uint16_t pid, const std::vector<Bytes>& sections, Repeats repeats) {
  for (int i = 0; i < repeats; ++i) {
    // Captures copies, since the caller's sections may be gone when Build runs.
    schedule_.emplace(length_ * i / int{repeats}, [=](Multiplex& out) { out.AddSections(pid, sections); });
  }
  return *this;
}

Loop& Loop::AddSectionsAt(Ticks at, uint16_t pid, const std::vector<Bytes>& sections) {
  schedule_.emplace(at, [=](Multiplex& out) { out.AddSections(pid, sections); });
  return *this;
}

Loop& Loop::AddStream(uint16_t pid, const CodedStream& stream) {
  for (const CodedStream::Unit& unit : stream.units) {
    PesTimes times = {.pts = Stamp(unit.pts + kBufferDelay)};
    // Units are sent relative to the first `dts`. If that is -80 ms, each arrives 120 ms before
    // its decoding time.
    if (unit.dts != unit.pts) times.dts = Stamp(unit.dts + kBufferDelay);
    schedule_.emplace(
        unit.dts - stream.units.front().dts,
        [pid, pes = PesPacket(stream.stream_id, unit.data, times), last = &unit == &stream.units.back(),
         options = PacketOptions{.random_access = unit.key}](Multiplex& out) {
          if (last) return AddLastPes(out, pid, pes, options);
          out.AddPes(pid, pes, options);
        });
  }
  return *this;
}

Loop& Loop::AddClock(uint16_t pid) {
  for (Ticks time{}; time < length_; time += kClockInterval) {
    // Without payload the packet leaves the counter alone, so clocks can share a stream's PID.
    const PacketOptions options = {.pcr = Stamp(time) * kClockTicksPerTick, .discontinuity = time == 0s};
    schedule_.emplace(time, [=](Multiplex& out) { out.AddPacket(pid, false, {}, options); });
  }
  return *this;
}

Bytes Loop::Build() const {
  Multiplex out;
  for (const auto& [time, write] : schedule_) write(out);
  return out.Take();
}

}  // namespace zvmp::broadcast
