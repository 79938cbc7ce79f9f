/*
 * Keeps the engine's settings in a map from id to raw bytes, beside the duration and stream list
 * that SetMedia supplies. Set files a value by its id, and Get answers from the same maps or
 * builds a record from the media data. One mutex guards all of it; only the selection flag is an
 * atomic, which TakeSelectionChange reads and clears without the lock.
 */
#include "configuration.h"

#include <cstring>

namespace zvmp::av {
namespace {

constexpr std::pair<EngineConfig, int32_t> kDefaults[] = {
    {EngineConfig::kVideoOutput, 1},   {EngineConfig::kAudioOutput, 1},    {EngineConfig::kVolume, 100},
    {EngineConfig::kCaptionIndex, -1}, {EngineConfig::kSubtitleIndex, -1}, {EngineConfig::kRate, 1000},
};

}  // namespace

Configuration::Configuration() {
  for (const auto& [id, value] : kDefaults) Set(id, &value, sizeof value);
}

ModuleResult Configuration::Set(EngineConfig id, const void* data, uint32_t size) {
  const std::lock_guard lock(mutex_);
  const auto word = reinterpret_cast<uintptr_t>(data);
  // For these ids the pointer itself is the value, so its bits are stored, null is accepted and
  // the caller's size is ignored.
  if (id == EngineConfig::kDisplayTarget0 || id == EngineConfig::kDisplayTarget2) {
    data = &word;
    size = sizeof word;
  }
  if (data == nullptr) return ZVMP_E_INVALIDARG;
  if (id == EngineConfig::kPictureAdjust) {
    if (size != sizeof(EnginePictureAdjust)) return ZVMP_E_INVALIDARG;
    const auto& adjust = *static_cast<const EnginePictureAdjust*>(data);
    // Adjustments are kept per bit, so setting one leaves the others as they were.
    picture_adjustments_[adjust.bit] = adjust.value;
  } else {
    values_[id] = ToBytes({static_cast<const uint8_t*>(data), size});
  }
  if (id == EngineConfig::kAudioIndex || id == EngineConfig::kStreamsChanged) selection_changed_ = true;
  return ZVMP_OK;
}

ModuleResult Configuration::Get(EngineConfig id, void* out, uint32_t size) const {
  if (size == 0) return ZVMP_OK;
  if (out == nullptr) return ZVMP_E_INVALIDARG;
  const std::lock_guard lock(mutex_);
  switch (id) {
    case EngineConfig::kMediaInfo: {
      if (size != sizeof(EngineMediaInfo)) return ZVMP_E_INVALIDARG;
      const auto count = [this](EngineStreamKind kind) {
        return static_cast<uint32_t>(std::ranges::count(streams_, kind, &EngineStream::kind));
      };
      *static_cast<EngineMediaInfo*>(out) = {.duration_ms = ToMilliseconds(duration_),
                                             .audio_streams = count(EngineStreamKind::kAudio),
                                             .video_streams = count(EngineStreamKind::kVideo),
                                             .subtitle_streams = count(EngineStreamKind::kSubtitle)};
      break;
    }
    case EngineConfig::kStreams:
      // Here the size counts records, not bytes: with 2 streams and a size of 4, the last two
      // records are blank.
      for (size_t i = 0; i < size; ++i) {
        static_cast<EngineStream*>(out)[i] = i < streams_.size() ? streams_[i] : EngineStream{};
      }
      break;
    case EngineConfig::kPictureAdjust: {
      if (size != sizeof(EnginePictureAdjust)) return ZVMP_E_INVALIDARG;
      auto& adjust = *static_cast<EnginePictureAdjust*>(out);
      const auto kept = picture_adjustments_.find(adjust.bit);
      adjust.value = kept != picture_adjustments_.end() ? kept->second : 0;
      break;
    }
    default:
      // Zeroing first covers an unset id and a stored value shorter than the request: 4 bytes read
      // into 8 leave the last 4 zero. A longer value is cut.
      std::memset(out, 0, size);
      if (const auto kept = values_.find(id); kept != values_.end()) {
        std::copy_n(kept->second.begin(), std::min<size_t>(size, kept->second.size()), static_cast<uint8_t*>(out));
      }
  }
  return ZVMP_OK;
}

uint32_t Configuration::Word(EngineConfig id) const {
  uint32_t word = 0;
  // The result can be ignored, since a refused Get leaves the word at 0. A stored -1 reads as
  // 0xFFFFFFFF.
  Get(id, &word, sizeof word);
  return word;
}

void Configuration::SetMedia(MediaTime duration, std::vector<EngineStream> streams) {
  // Both change under one lock, so media info never pairs a new duration with old stream counts.
  const std::lock_guard lock(mutex_);
  duration_ = duration;
  streams_ = std::move(streams);
}

MediaTime Configuration::Duration() const {
  const std::lock_guard lock(mutex_);
  return duration_;
}

}  // namespace zvmp::av
