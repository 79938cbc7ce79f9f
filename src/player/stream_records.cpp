/*
 * Copies what the engine tells of its streams and captions into the records handed to callers.
 * ReadStreamInfo asks for the counts, sizes a buffer by them, fetches the entries and sorts them
 * by kind into three lists. ReadCaptionList fills one record of limited size. Streams beyond
 * kMaxStreamRecords in a list are dropped without an error.
 */
#include "player/stream_records.h"

#include "framework/language.h"
#include "framework/time_span.h"
#include "player/codecs.h"

namespace zvmp {
namespace {

// Far above any real medium; a module's counts are not trusted with the size of an allocation.
constexpr uint64_t kMostEngineStreams = 4096;
// The engine's frame rate is passed on unchanged beside this divisor: 2997 reads as 29.97.
constexpr uint32_t kFrameRateScale = 100;
// Indexed by the engine's language number, so the order matters. Entry 0 is the empty code.
constexpr LanguageCode kCaptionLanguages[] = {{}, {"eng"}, {"fra"}, {"chn"}, {"jpn"}, {"por"}};

/// Null when the list is full.
template <typename Record>
Record* AddRecord(std::vector<Record>& records, const EngineStream& stream) {
  if (records.size() == kMaxStreamRecords) return nullptr;
  Record& record = records.emplace_back();
  record.codec = SubtypeFromCode(stream.kind, stream.codec);
  CopyText(ToUtf16(FieldText(stream.name)), record.name);
  // Good only until the next record is added, since growth may move the records.
  return &record;
}

void AddAudio(std::vector<AudioStreamRecord>& records, const EngineStream& stream) {
  AudioStreamRecord* record = AddRecord(records, stream);
  if (record == nullptr) return;
  // The same five parameters mean other things for video; audio uses the first, third and fourth.
  [[maybe_unused]] const auto [sample_rate, unused1, channels, bits_per_sample, unused4] = stream.parameters;
  record->channels = channels;
  record->sample_rate = sample_rate;
  record->bits_per_sample = bits_per_sample;
  record->duration_seconds = stream.duration_ms / kMillisecondsPerSecond;
}

void AddVideo(std::vector<VideoStreamRecord>& records, const EngineStream& stream) {
  VideoStreamRecord* record = AddRecord(records, stream);
  if (record == nullptr) return;
  const auto [aspect_width, aspect_height, width, height, frame_rate] = stream.parameters;
  // Only 0:0 counts as not given. The picture size then stands in, so 720 by 576 gives 720:576.
  const bool has_aspect = aspect_width != 0 || aspect_height != 0;
  record->width = width;
  record->height = height;
  record->aspect_width = has_aspect ? aspect_width : width;
  record->aspect_height = has_aspect ? aspect_height : height;
  record->frame_rate = frame_rate;
  record->frame_rate_scale = kFrameRateScale;
  record->duration_seconds = stream.duration_ms / kMillisecondsPerSecond;
}

void AddSubtitle(std::vector<SubtitleStreamRecord>& records, const EngineStream& stream) {
  if (SubtitleStreamRecord* record = AddRecord(records, stream)) CopyText(FieldText(record->name), record->text);
}

}  // namespace

HRESULT ReadStreamInfo(const Engine& engine, StreamRecords* records) {
  if (!engine.Exists()) return E_POINTER;
  const auto info = engine.Get<EngineMediaInfo>(EngineConfig::kMediaInfo);
  if (!info) return E_FAIL;
  // Widened before adding, so that 32-bit counts cannot wrap to a small sum and pass the limit
  // below.
  const uint64_t count = uint64_t{info->audio_streams} + info->video_streams + info->subtitle_streams;
  if (count > kMostEngineStreams) return E_FAIL;

  // One spare entry, so that the pointer is never null. It is of no kind.
  std::vector<EngineStream> streams(static_cast<size_t>(count) + 1);
  if (Failed(engine.GetBytes(EngineConfig::kStreams, streams.data(), static_cast<uint32_t>(count)))) return E_FAIL;
  // Reached only after the fetch succeeded, so a failure leaves the lists as they were. Records
  // are appended; the caller's lists are not cleared first.
  for (const EngineStream& stream : streams) {
    switch (stream.kind) {
      case EngineStreamKind::kAudio: AddAudio(records->audio, stream); break;
      case EngineStreamKind::kVideo: AddVideo(records->video, stream); break;
      case EngineStreamKind::kSubtitle: AddSubtitle(records->subtitles, stream); break;
    }
  }
  return S_OK;
}

CaptionInfoRecord ReadCaptionList(const Engine& engine) {
  const auto list = engine.Get<EngineCaptionList>(EngineConfig::kCaptionList).value_or(EngineCaptionList{});
  // The clamp bounds the writes to the record's arrays, whatever count the engine gives.
  CaptionInfoRecord record = {.count = std::min(list.count, CaptionInfoRecord::kMaxEntries)};
  for (uint32_t i = 0; i < record.count; ++i) {
    const EngineCaptionList::Entry& entry = list.entries[i];
    // The table has entries 0 to 5, so a language number of 6 or more falls back to the empty
    // code.
    record.languages[i] =
        PackLanguageCode(kCaptionLanguages[entry.language < std::size(kCaptionLanguages) ? entry.language : 0]);
    // The copy writes no terminator; a shorter name is ended by the zeros that the record starts
    // with.
    ToUtf16(FieldText(entry.name)).copy(record.names[i], CaptionInfoRecord::kNameLength);
  }
  return record;
}

}  // namespace zvmp
