#include "file_tuner/ts_capture.h"

#include <algorithm>

namespace zvmp::file_tuner {
namespace {

using namespace std::chrono_literals;

constexpr size_t kPacketSize = TsCapture::kPacketSize;
constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kTimeCodeSize = 4;
constexpr size_t kTimeCodedPeriod = kPacketSize + kTimeCodeSize;
// Plain packets, packets after a 4-byte time code, and packets before 16 bytes of Reed-Solomon parity.
constexpr size_t kPeriods[] = {kPacketSize, kTimeCodedPeriod, kPacketSize + 16};
constexpr size_t kLongestPeriod = std::ranges::max(kPeriods);
// So many sync bytes in a row at one period show where packets begin: enough to tell the periods apart, and few
// enough that a damaged sync byte in every fourth packet costs that packet only.
constexpr size_t kSyncsInARow = 3;
// How much of each end of a file is searched for clock references: at 40 Mbit/s, twice their longest interval.
constexpr size_t kSurveyPackets = 5000;
// A read passes over at most so many windows without a packet, so that a stretch of noise holds nobody up.
constexpr int kMostEmptyWindowsPerRead = 8;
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

enum class Row { kWhole, kBroken, kUnknown };

// Whether sync bytes stand at `at` and after it at `period`, or the data ends too early to tell. Towards the file's
// end they count as far as the file reaches.
Row RowAt(ByteSpan data, size_t at, size_t period, bool file_ends) {
  size_t in_a_row = 0;
  while (in_a_row < kSyncsInARow && at + in_a_row * period < data.size() &&
         data[at + in_a_row * period] == kSyncByte) {
    ++in_a_row;
  }
  if (in_a_row == kSyncsInARow) return Row::kWhole;
  if (at + in_a_row * period < data.size()) return Row::kBroken;
  return file_ends ? Row::kWhole : Row::kUnknown;
}

// A time code's first byte holds the copy permission bits and the arrival time's top bits, and stays the same for
// 0.6 s: with bits 01 and 7 it is a sync byte. The packets then are those behind the time codes.
bool IsTimeCodeLikeAPacket(ByteSpan data, size_t at, size_t period, bool file_ends) {
  if (period != kTimeCodedPeriod) return false;
  // The packet right behind may have lost its own sync byte; then the next one tells.
  for (const size_t behind : {at + kTimeCodeSize, at + kTimeCodeSize + period}) {
    if (behind + kPacketSize <= data.size() && RowAt(data, behind, period, file_ends) == Row::kWhole) return true;
  }
  return false;
}

// The period of the packets that begin at `at`, 0 when none does, and nothing when the data ends too early to tell.
// The present period goes first: the last packets of a file, which have too few behind them to show a period, keep
// the capture's, on which a seek then counts.
std::optional<size_t> PeriodAt(ByteSpan data, size_t at, size_t present, bool file_ends) {
  if (at + kPacketSize > data.size()) return file_ends ? std::optional<size_t>(0) : std::nullopt;
  if (data[at] != kSyncByte) return 0;
  if (RowAt(data, at, present, file_ends) == Row::kWhole && !IsTimeCodeLikeAPacket(data, at, present, file_ends))
    return present;
  for (const size_t period : kPeriods) {
    const Row row = RowAt(data, at, period, file_ends);
    if (row == Row::kUnknown) return std::nullopt;
    if (row == Row::kWhole) return IsTimeCodeLikeAPacket(data, at, period, file_ends) ? 0 : period;
  }
  return 0;
}

}  // namespace

std::optional<TsCapture> TsCapture::Open(const platform::NativePath& path) {
  TsCapture capture(platform::File(path, platform::File::kRead));
  if (!capture.Survey()) return std::nullopt;
  return capture;
}

TsCapture::Window TsCapture::ReadWindow(uint64_t offset, size_t most, bool expected, Bytes& raw) const {
  raw.resize((most + kSyncsInARow) * kLongestPeriod);
  Window window = {.data = ByteSpan(raw).first(file_.ReadAt(offset, raw).value_or(0))};
  window.file_ends = window.data.size() < raw.size();
  const ByteSpan data = window.data;
  size_t at = 0;
  size_t period = period_;
  bool locked = expected;
  while (window.packets.size() < most && at + kPacketSize <= data.size()) {
    if (locked && data[at] == kSyncByte && !IsTimeCodeLikeAPacket(data, at, period, window.file_ends)) {
      window.packets.push_back({at, period});
      at += period;
      continue;
    }
    // A shorter period puts the next packet before the place where it was expected.
    if (locked && !window.packets.empty()) at = window.packets.back().start + kPacketSize;
    const std::optional<size_t> found = PeriodAt(data, at, period, window.file_ends);
    if (!found) break;
    locked = *found != 0;
    if (locked) {
      period = *found;
    } else {
      ++at;
    }
  }
  window.searched = std::min(at, data.size());
  if (window.file_ends && window.packets.size() < most) window.searched = data.size();
  return window;
}

std::optional<StreamTime> TsCapture::ClockReferenceOf(ByteSpan packet) const {
  return PidOf(packet) == clock_pid_ ? PcrOf(packet) : std::nullopt;
}

bool TsCapture::Survey() {
  size_ = file_.Size().value_or(0);
  Bytes start_bytes, end_bytes;
  Window start;
  uint64_t start_offset = 0;
  for (; start_offset < size_; start_offset += start.searched) {
    start = ReadWindow(start_offset, kSurveyPackets, false, start_bytes);
    if (!start.packets.empty() || start.file_ends || start.searched == 0) break;
  }
  if (start.packets.empty()) return false;
  first_packet_ = offset_ = start_offset + start.packets.front().start;
  period_ = start.packets.front().period;

  struct Reference {
    StreamTime time = {};
    int64_t packet = 0;
  };
  std::optional<Reference> first, last;
  Reference unspliced = {};  // The time and the packets of the intervals without a splice.
  const uint64_t end_offset = size_ - std::min<uint64_t>(size_, kSurveyPackets * period_);
  const Window end = ReadWindow(end_offset, kSurveyPackets, false, end_bytes);
  for (const auto& [window, offset] :
       {std::pair<const Window*, uint64_t>(&start, start_offset), {&end, end_offset}}) {
    for (const Located& located : window->packets) {
      const ByteSpan packet = window->data.subspan(located.start, kPacketSize);
      if (offset + located.start < first_packet_) continue;
      const auto index = static_cast<int64_t>((offset + located.start - first_packet_) / period_);
      if (!clock_pid_ && PcrOf(packet)) clock_pid_ = PidOf(packet);
      const auto time = ClockReferenceOf(packet);
      if (!time || (last && index <= last->packet)) continue;
      if (const auto interval = last ? Interval(last->time, *time) : std::nullopt) {
        unspliced = {unspliced.time + *interval, unspliced.packet + index - last->packet};
      }
      last = {*time, index};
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
  // The last packet may lack the parity that would follow it.
  const uint64_t packets = (size_ - first_packet_ + period_ - kPacketSize) / period_;
  duration_ = packet_time_ * static_cast<int64_t>(packets);
  return true;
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
  Window window;
  for (int empty = 0; empty < kMostEmptyWindowsPerRead; ++empty) {
    window = ReadWindow(offset_, buffer.size() / kPacketSize, true, raw_);
    if (!window.packets.empty() || window.searched == 0) break;
    offset_ += window.searched;
    skipped_ += window.searched;
    if (window.file_ends) break;
  }
  at_end_ = window.packets.empty() && window.file_ends;

  // Looks past a packet that seems early: a later reference may show that it is due after all.
  Pace ahead = pace_;
  size_t taken = 0;
  for (size_t i = 0; i < window.packets.size(); ++i) {
    ahead.Pass(ClockReferenceOf(window.data.subspan(window.packets[i].start, kPacketSize)), packet_time_);
    if (ahead.clock > now) continue;
    pace_ = ahead;
    taken = i + 1;
  }
  size_t expected = 0;
  for (size_t i = 0; i < taken; ++i) {
    const Located& packet = window.packets[i];
    std::ranges::copy(window.data.subspan(packet.start, kPacketSize), buffer.begin() + i * kPacketSize);
    skipped_ += packet.start - std::min(packet.start, expected);
    expected = packet.start + packet.period;
    period_ = packet.period;
  }
  offset_ += expected;
  return taken * kPacketSize;
}

StreamTime TsCapture::Position() const {
  return packet_time_ * static_cast<int64_t>((offset_ - first_packet_) / period_);
}

void TsCapture::Seek(StreamTime position) {
  const auto packet = static_cast<uint64_t>(std::clamp(position, StreamTime::zero(), duration_) / packet_time_);
  offset_ = first_packet_ + packet * period_;
  at_end_ = false;
  pace_.reference.reset();
}

}  // namespace zvmp::file_tuner
