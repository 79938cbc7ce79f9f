/*
 * Turns the engine's calls into calls of the player's callback table, each tested for null first.
 * Stream data comes in through the two read methods, which both end in Accept; pictures, sound,
 * samples and events go out. Sizes and codes go by address, mostly of locals here, so those
 * pointers hold only during the call.
 */
#include "player_link.h"

#include "libav.h"

namespace zvmp::av {
namespace {

// 18800 bytes, a whole number of 188-byte transport stream packets.
constexpr uint32_t kBlockSize = 100 * 188;
constexpr int32_t kEndOfStream = -1;
constexpr uint32_t kBitsPerSample = 16;

}  // namespace

PlayerLink::Block PlayerLink::ReadStream(uintptr_t channel) const {
  uint32_t size = kBlockSize;
  const uint8_t* data = nullptr;
  // Without a callback the count is 0, which Accept takes for "no data yet" and not for the end.
  const int32_t count = table_.read_data ? table_.read_data(channel, &size, &data, table_.context) : 0;
  return Accept(count, data);
}

PlayerLink::Block PlayerLink::ReadCmmbSample() const {
  uint32_t size = kBlockSize;
  const uint8_t* data = nullptr;
  const uint8_t* unused = nullptr;
  // Here the channel argument carries the address of `data`, and the usual out pointer is ignored.
  // If nothing is written there, `data` stays null and Accept gives an empty block.
  const int32_t count =
      table_.read_data ? table_.read_data(reinterpret_cast<uintptr_t>(&data), &size, &unused, table_.context) : 0;
  return Accept(count, data);
}

PlayerLink::Block PlayerLink::Accept(int32_t count, const uint8_t* data) const {
  // Must come before the next test, which would take -1 for a mere lack of data.
  if (count == kEndOfStream) return std::nullopt;
  if (count <= 0 || data == nullptr) return ByteSpan();
  const auto size = static_cast<uint32_t>(count);
  if (table_.ts_data) table_.ts_data(&size, &data, table_.context);
  return ByteSpan(data, size);
}

std::optional<EngineServiceRecord> PlayerLink::CurrentService() const {
  EngineServiceRecord record;
  const uint32_t size = sizeof record;
  const ServiceInfoKind kind = ServiceInfoKind::kPids;
  if (!table_.service_info || table_.service_info(&record, &size, &kind, table_.context) != ZVMP_OK) return {};
  // Only the first PID of each kind counts; a service with sound alone passes.
  if (record.video_pids[0] == 0 && record.audio_pids[0] == 0) return {};
  return record;
}

void PlayerLink::ShowPicture(const AVFrame& frame) const {
  const auto width = static_cast<uint32_t>(frame.width);
  const auto height = static_cast<uint32_t>(frame.height);
  EngineVideoFrame picture{.layout = FrameLayout::kYuv420, .width = width};
  // The key colour stays 0, 0, 0, which no picture holds.
  EngineRawFrame raw{.kind = RawFrameKind::kYuv420, .width = width, .height = height};
  for (size_t plane = 0; plane < std::size(picture.planes); ++plane) {
    // Chroma rows round up: a height of 135 gives planes of 135, 68 and 68 rows.
    picture.heights[plane] = plane == 0 ? height : (height + 1) / 2;
    picture.strides[plane] = raw.strides[plane] = static_cast<uint32_t>(frame.linesize[plane]);
    // Both structures point into the frame's own buffers, with no copy.
    picture.planes[plane] = raw.planes[plane] = frame.data[plane];
  }
  const uint32_t picture_size = sizeof picture;
  const uint32_t raw_size = sizeof raw;
  if (table_.video_frame) table_.video_frame(&picture, &picture_size, nullptr, table_.context);
  if (table_.raw_frame) table_.raw_frame(&raw, &raw_size, nullptr, table_.context);
}

void PlayerLink::PlaySound(const AVFrame& frame, uint32_t bit_rate) const {
  const EngineAudioFrame sound{.sample_rate = static_cast<uint32_t>(frame.sample_rate),
                               .channels = static_cast<uint32_t>(frame.ch_layout.nb_channels),
                               .bit_rate = bit_rate,
                               .bits_per_sample = kBitsPerSample};
  // libav counts samples per channel: 1024 for a stereo frame of 1024 pairs.
  const auto samples = static_cast<uint32_t>(frame.nb_samples);
  if (table_.audio_frame) table_.audio_frame(&sound, &samples, nullptr, table_.context);
}

void PlayerLink::Record(EngineStreamKind kind, ByteSpan sample, uint32_t time_ms) const {
  // Every kind but video goes to the audio callback.
  const auto callback = kind == EngineStreamKind::kVideo ? table_.video_sample : table_.audio_sample;
  const uint8_t* data = sample.data();
  if (callback) callback(static_cast<uint32_t>(sample.size()), &data, &time_ms, table_.context);
}

void PlayerLink::Raise(EngineEvent code, const void* data, uint32_t size) const {
  if (table_.event) table_.event(&code, data, &size, table_.context);
}

}  // namespace zvmp::av
