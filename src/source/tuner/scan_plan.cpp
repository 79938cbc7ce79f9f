#include "source/tuner/scan_plan.h"

namespace zvmp::source {
namespace {

constexpr uint32_t kMegahertz = 1'000'000;
constexpr uint32_t kAtscBandwidthHz = 6 * kMegahertz;
constexpr uint32_t kFirstAtscChannel = 2;
constexpr uint32_t kLastAtscChannel = 69;

constexpr struct {
  uint32_t first_channel, last_channel, first_mhz;
} kAtscBands[] = {{kFirstAtscChannel, 4, 57}, {5, 6, 79}, {7, 13, 177}, {14, kLastAtscChannel, 473}};

std::optional<TuneRequest> ChannelRequest(uint32_t channel) {
  const uint32_t frequency = AtscChannelFrequencyHz(channel);
  if (frequency == 0) return std::nullopt;
  return TuneRequest{frequency, kAtscBandwidthHz, channel, TuneExtraKind::kChannel};
}

}  // namespace

uint32_t AtscChannelFrequencyHz(uint32_t channel) {
  for (const auto& [first, last, first_mhz] : kAtscBands) {
    if (channel >= first && channel <= last) return first_mhz * kMegahertz + (channel - first) * kAtscBandwidthHz;
  }
  return 0;
}

ScanPlan::ScanPlan(const TuneParameters& parameters, TunerStandard standard)
    : parameters_(parameters), standard_(standard) {
  if (parameters_.kind == TuneParameters::kRanges) {
    auto& [count, ranges] = parameters_.ranges;
    count = std::min(count, TuneParameters::kMaxRanges);
    for (size_t i = 0; i < count; ++i) {
      if (ranges[i].start_hz > ranges[i].end_hz) std::swap(ranges[i].start_hz, ranges[i].end_hz);
      KeepOffset(ranges[i].extra, ranges[i].extra_kind, i);
    }
  } else if (parameters_.kind == TuneParameters::kList) {
    KeepOffset(parameters_.list.extra, parameters_.list.extra_kind, 0);
  } else if (parameters_.kind == TuneParameters::kName) {
    std::end(parameters_.name)[-1] = u'\0';
  }
}

void ScanPlan::KeepOffset(uintptr_t& extra, TuneExtraKind kind, size_t place) {
  if (kind != TuneExtraKind::kOffset || extra == 0) return;
  offsets_[place] = *reinterpret_cast<const TuneOffset*>(extra);
  extra = reinterpret_cast<uintptr_t>(&offsets_[place]);
}

std::optional<TuneRequest> ScanPlan::Next() {
  switch (parameters_.kind) {
    case TuneParameters::kRanges: return NextInRanges();
    case TuneParameters::kList: return NextInList();
    case TuneParameters::kChannelRange: return NextInChannelRange();
    case TuneParameters::kChannelList: return NextInChannelList();
    case TuneParameters::kName:
      if (index_++ > 0) break;
      return TuneRequest{0, 0, reinterpret_cast<uintptr_t>(parameters_.name), TuneExtraKind::kName};
  }
  return std::nullopt;
}

std::optional<TuneRequest> ScanPlan::NextInRanges() {
  const auto& [count, ranges] = parameters_.ranges;
  for (; index_ < count; ++index_, steps_taken_ = 0) {
    const auto& range = ranges[index_];
    if (range.step_hz == 0) break;
    if (range.bandwidth_hz != ranges[batch_start_].bandwidth_hz || range.extra != ranges[batch_start_].extra)
      batch_start_ = index_;
    const uint64_t frequency = range.start_hz + uint64_t{steps_taken_} * range.step_hz;
    if (frequency > range.end_hz) continue;
    ++steps_taken_;
    return TuneRequest{static_cast<uint32_t>(frequency), range.bandwidth_hz, range.extra,
                       ranges[batch_start_].extra_kind};
  }
  return std::nullopt;
}

std::optional<TuneRequest> ScanPlan::NextInList() {
  const auto& list = parameters_.list;
  if (index_ >= std::min(list.count, TuneParameters::kMaxListed)) return std::nullopt;
  const uintptr_t extra = list.extra_kind == TuneExtraKind::kOffset ? list.extra : list.extras[index_];
  return TuneRequest{list.frequencies_hz[index_++], list.bandwidth_hz, extra, list.extra_kind};
}

std::optional<TuneRequest> ScanPlan::NextInChannelRange() {
  if (standard_ != TunerStandard::kAtsc && standard_ != TunerStandard::kAtscMh) return std::nullopt;
  const uint32_t channel = std::max(parameters_.channel_range.first, kFirstAtscChannel) + index_++;
  return channel <= parameters_.channel_range.last ? ChannelRequest(channel) : std::nullopt;
}

std::optional<TuneRequest> ScanPlan::NextInChannelList() {
  const auto& [count, channels] = parameters_.channel_list;
  while (standard_ == TunerStandard::kAtsc && index_ < std::min(count, TuneParameters::kMaxListed)) {
    if (const auto request = ChannelRequest(channels[index_++])) return request;
  }
  return std::nullopt;
}

}  // namespace zvmp::source
