#include "file_tuner/ts_capture.h"

#include <algorithm>

namespace zvmp::file_tuner {
namespace {

using namespace std::chrono_literals;

constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
// How much of each end of a file is searched for clock references: at 40 Mbit/s, twice their longest interval.
constexpr size_t kSurveySize = 5000 * kPacketSize;
constexpr StreamTime kClockPeriod{(int64_t{1} << 33) * 300};
// A greater step between two references is a splice, not a pause.
constexpr StreamTime kLongestReferenceInterval = 1s;
constexpr StreamTime kFixedPacketTime = StreamTime(1s) * (kPacketSize * 8) / TsCapture::kFixedBitsPerSecond;
// No broadcast is faster.
constexpr StreamTime kShortestPacketTime = kFixedPacketTime / 50;
constexpr int kWidestRateSwing = 4;

uint16_t PidOf(ByteSpan packet) { return static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]); }

// ISO/IEC 13818-1, 2.4.3.4.
std::optional<StreamTime> PcrOf(ByteSpan packet) {
  const bool damaged = (packet[1] & 0x80) != 0;
  const bool has_adaptation_field = (packet[3] & 0x20) != 0;
  if (damaged || !has_adaptation_field || packet[4] < 7 || (packet[5] & 0x10) == 0) return std::nullopt;
  int64_t bits = 0;
  for (const uint8_t byte : packet.subspan(6, 6)) bits = bits << 8 | byte;
  return StreamTime((bits >> 15) * 300 + (bits & 0x1FF));
}

StreamTime Between(StreamTime earlier, StreamTime later) {
  return (later - earlier + 2 * kClockPeriod) % kClockPeriod;
}

// Nothing across a splice.
std::optional<StreamTime> Interval(StreamTime earlier, StreamTime later) {
  const StreamTime interval = Between(earlier, later);
  return interval > 0s && interval <= kLongestReferenceInterval ? std::optional(interval) : std::nullopt;
}

// Where packets begin: a sync byte with another a packet further on, as far as the data reaches.
size_t FindPacket(ByteSpan data) {
  const auto is_sync = [&](size_t at) { return at >= data.size() || data[at] == kSyncByte; };
  size_t at = 0;
  while (at < data.size() && !(is_sync(at) && (at == 0 || is_sync(at + kPacketSize)))) ++at;
  return at;
}

}  // namespace

std::optional<TsCapture> TsCapture::Open(const platform::NativePath& path) {
  TsCapture capture(platform::File(path, platform::File::kRead));
  if (!capture.Survey()) return std::nullopt;
  return capture;
}

ByteSpan TsCapture::ReadPackets(uint64_t& offset, MutableByteSpan buffer) const {
  while (true) {
    const ByteSpan data = buffer.first(file_.ReadAt(offset, buffer).value_or(0));
    if (data.size() < kPacketSize) return {};
    if (const size_t skipped = FindPacket(data); skipped > 0) {
      offset += skipped;
      continue;
    }
    size_t size = 0;
    while (size + kPacketSize <= data.size() && data[size] == kSyncByte) size += kPacketSize;
    return data.first(size);
  }
}

std::optional<StreamTime> TsCapture::ClockReferenceOf(ByteSpan packet) const {
  return PidOf(packet) == clock_pid_ ? PcrOf(packet) : std::nullopt;
}

bool TsCapture::Survey() {
  size_ = file_.Size().value_or(0);
  struct Reference {
    StreamTime time;
    int64_t packet;
  };
  std::optional<Reference> first, last;
  Reference unspliced = {};  // The time and the packets of the intervals without a splice.
  bool has_packets = false;
  Bytes buffer(kSurveySize);
  for (uint64_t offset : {uint64_t{0}, size_ - std::min<uint64_t>(size_, kSurveySize)}) {
    ByteSpan rest = ReadPackets(offset, buffer);
    has_packets |= !rest.empty();
    for (auto packet = static_cast<int64_t>(offset / kPacketSize); !rest.empty(); ++packet) {
      if (!clock_pid_ && PcrOf(rest)) clock_pid_ = PidOf(rest);
      const auto time = ClockReferenceOf(rest);
      rest = rest.subspan(kPacketSize);
      if (!time || (last && packet <= last->packet)) continue;
      if (const auto interval = last ? Interval(last->time, *time) : std::nullopt) {
        unspliced = {unspliced.time + *interval, unspliced.packet + packet - last->packet};
      }
      last = {*time, packet};
      if (!first) first = last;
    }
  }

  packet_time_ = kFixedPacketTime;
  if (unspliced.packet > 0) {
    // The two ends tell the true average, unless the file was spliced somewhere between them.
    const StreamTime sampled = unspliced.time / unspliced.packet;
    const StreamTime overall = Between(first->time, last->time) / (last->packet - first->packet);
    const bool plausible = overall < sampled * kWidestRateSwing && sampled < overall * kWidestRateSwing;
    packet_time_ = std::max(plausible ? overall : sampled, kShortestPacketTime);
  }
  duration_ = packet_time_ * static_cast<int64_t>(size_ / kPacketSize);
  return has_packets;
}

// Between two references packets follow at the average rate; each reference puts the clock right again.
void TsCapture::Pace::Pass(std::optional<StreamTime> packet_reference, StreamTime packet_time) {
  const auto interval = packet_reference && reference ? Interval(*reference, *packet_reference) : std::nullopt;
  clock = interval ? clock_at_reference + *interval : clock + packet_time;
  if (!packet_reference) return;
  reference = packet_reference;
  clock_at_reference = clock;
}

size_t TsCapture::Read(MutableByteSpan buffer, StreamTime now) {
  const ByteSpan packets = ReadPackets(offset_, buffer);
  at_end_ = packets.empty();
  size_t taken = 0;
  // Looks past a packet that seems early: a later reference may show that it is due after all.
  Pace ahead = pace_;
  for (size_t at = 0; at < packets.size(); at += kPacketSize) {
    ahead.Pass(ClockReferenceOf(packets.subspan(at)), packet_time_);
    if (ahead.clock > now) continue;
    pace_ = ahead;
    taken = at + kPacketSize;
  }
  offset_ += taken;
  return taken;
}

StreamTime TsCapture::Position() const { return packet_time_ * static_cast<int64_t>(offset_ / kPacketSize); }

void TsCapture::Seek(StreamTime position) {
  offset_ = static_cast<uint64_t>(std::clamp(position, StreamTime::zero(), duration_) / packet_time_) * kPacketSize;
  at_end_ = false;
  pace_.reference.reset();
}

}  // namespace zvmp::file_tuner
