#include "player/configuration.h"

#include "framework/accessors.h"
#include "framework/property_table.h"
#include "player/stream_records.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

uint32_t WordAt(const void* value) { return *ReadValue<uint32_t>(value, sizeof(uint32_t)); }

HRESULT OtherDisplayOption(uint32_t index) {
  return index == kDisplayOptionReserved ? E_NOINTERFACE : E_PROP_ID_UNSUPPORTED;
}

/// A blank one when there is none.
template <typename Record>
HRESULT ReadFirstStream(const Engine& engine, std::vector<Record> StreamRecords::* list, Record* out) {
  StreamRecords records;
  const HRESULT result = ReadStreamInfo(engine, &records);
  *out = (records.*list).empty() ? Record{} : (records.*list).front();
  return result;
}

template <typename Record>
HRESULT ReadFirstDuration(const Engine& engine, std::vector<Record> StreamRecords::* list, uint32_t* seconds) {
  Record record;
  const HRESULT result = ReadFirstStream(engine, list, &record);
  *seconds = record.duration_seconds;
  return result;
}

}  // namespace

class Configuration::Answer {
 public:
  Answer(void* buffer, uint32_t* size) : buffer_(buffer), size_(size) {}

  /// Hands out what `HRESULT read(T*)` leaves in a blank value, even when that fails.
  template <typename T, typename Read>
  HRESULT From(Read read, SizeRule::Fit fit = SizeRule::kAtLeast) const {
    if (!SizeRule{fit}.Accepts(*size_, sizeof(T))) return E_OUTOFMEMORY;
    T value = {};
    const HRESULT result = read(&value);
    std::memcpy(buffer_, &value, sizeof value);
    *size_ = sizeof value;
    return result;
  }
  HRESULT Word(uint32_t word) const {
    return From<uint32_t>([word](uint32_t* out) { return StoreOut(out, word); });
  }

 private:
  void* buffer_;
  uint32_t* size_;
};

HRESULT Configuration::SetConfig(GUID set, uint32_t index, const void* value) {
  if (value == nullptr) return E_POINTER;
  if (set == ZVMP_CFG_Outputs) return SetOutputs(index, value);
  if (set == ZVMP_CFG_PlaySpeed) return SetPlaySpeed(index, value);
  if (set == ZVMP_CFG_RecordingKey) return SetRecordingKey(index, value);
  if (set == ZVMP_CFG_DisplayOption) {
    if (index != kDisplayOptionEngine) return OtherDisplayOption(index);
    return core_.engine.Set(EngineConfig::kHostDisplayOption, WordAt(value));
  }
  if (set == ZVMP_CFG_AudioSpectrum) {
    if (index != 0) return E_PROP_ID_UNSUPPORTED;
    with_.callbacks.reports_spectrum = WordAt(value);
    return with_.equalizer.EnableEqualizer(WordAt(value));
  }
  if (set == ZVMP_CFG_HostContext) {
    if (index != 0) return E_PROP_ID_UNSUPPORTED;
    host_context_ = value;
    return S_OK;
  }
  return set == ZVMP_CFG_MediaInfo ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

HRESULT Configuration::SetRecordingKey(uint32_t index, const void* value) {
  if (index != kRecordingKeyFixed && index != kRecordingKeyRandom) return E_PROP_ID_UNSUPPORTED;
  std::optional<RecordingKey> key;
  if (index == kRecordingKeyFixed) std::memcpy(key.emplace().bytes.data(), value, sizeof key->bytes);
  with_.recording.SetKey(key);
  return S_OK;
}

HRESULT Configuration::GetConfig(GUID set, uint32_t index, void* value, uint32_t* size) {
  if (value == nullptr || size == nullptr) return E_POINTER;
  if (*size == 0) return E_INVALIDARG;
  const Answer answer(value, size);
  if (set == ZVMP_CFG_Outputs) return GetOutputs(index, answer);
  if (set == ZVMP_CFG_PlaySpeed) return GetPlaySpeed(index, answer);
  if (set == ZVMP_CFG_MediaInfo) return Guarded([&] { return GetMediaInfo(index, answer); });
  if (set == ZVMP_CFG_DisplayOption) {
    if (index != kDisplayOptionEngine) return OtherDisplayOption(index);
    return answer.From<uint32_t>([this](uint32_t* out) {
      return core_.engine.GetBytes(EngineConfig::kHostDisplayOption, out, sizeof *out);
    });
  }
  if (set == ZVMP_CFG_AudioSpectrum) {
    return index == 0 ? answer.Word(with_.callbacks.reports_spectrum) : E_PROP_ID_UNSUPPORTED;
  }
  return set == ZVMP_CFG_RecordingKey ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

HRESULT Configuration::SetOutputs(uint32_t index, const void* value) {
  switch (index) {
    case kOutputAudio: return core_.outputs.SetWanted(Outputs::kAudio, WordAt(value) != 0);
    case kOutputVideo: return core_.outputs.SetWanted(Outputs::kVideo, WordAt(value) != 0);
    case kOutputAudioFormatReports: with_.callbacks.reports_audio_format = WordAt(value); return S_OK;
    default: return E_PROP_ID_UNSUPPORTED;
  }
}

HRESULT Configuration::GetOutputs(uint32_t index, const Answer& answer) {
  if (index == kOutputAudioFormatReports) return answer.Word(with_.callbacks.reports_audio_format);
  if (index != kOutputAudio && index != kOutputVideo) return E_PROP_ID_UNSUPPORTED;
  const Outputs::Kind kind = index == kOutputAudio ? Outputs::kAudio : Outputs::kVideo;
  return answer.From<uint32_t>([&](uint32_t* out) { return core_.outputs.Get(kind, out); });
}

HRESULT Configuration::SetPlaySpeed(uint32_t index, const void* value) {
  if (index > kPlaySpeedBackwardThreshold) return E_PROP_ID_UNSUPPORTED;
  const uint32_t word = WordAt(value);
  if (index == kPlaySpeedCurrent && word == 0) return E_INVALIDARG;
  return core_.InTurn([this, index, word] {
    if (index != kPlaySpeedCurrent) return with_.trick_play.SetThreshold(index == kPlaySpeedForwardThreshold, word);
    const bool forward = static_cast<int32_t>(word) > 0;
    return with_.trick_play.SetPlaySpeed(forward ? word : 0 - word, forward);
  });
}

HRESULT Configuration::GetPlaySpeed(uint32_t index, const Answer& answer) {
  if (index > kPlaySpeedBackwardThreshold) return E_PROP_ID_UNSUPPORTED;
  if (index != kPlaySpeedCurrent)
    return answer.Word(with_.trick_play.Threshold(index == kPlaySpeedForwardThreshold));
  return answer.From<int32_t>([this](int32_t* out) { return with_.trick_play.GetPlaySpeed(out); });
}

HRESULT Configuration::GetMediaInfo(uint32_t index, const Answer& answer) {
  const Engine& engine = core_.engine;
  switch (index) {
    case kMediaInfoAudioStream:
      return answer.From<AudioStreamRecord>(
          [&](auto* out) { return ReadFirstStream(engine, &StreamRecords::audio, out); }, SizeRule::kExactly);
    case kMediaInfoVideoStream:
      return answer.From<VideoStreamRecord>(
          [&](auto* out) { return ReadFirstStream(engine, &StreamRecords::video, out); }, SizeRule::kExactly);
    case kMediaInfoAudioSeconds:
      return answer.From<uint32_t>(
          [&](auto* out) { return ReadFirstDuration(engine, &StreamRecords::audio, out); });
    case kMediaInfoVideoSeconds:
      return answer.From<uint32_t>(
          [&](auto* out) { return ReadFirstDuration(engine, &StreamRecords::video, out); });
    case kMediaInfoMetadata:
    case kMediaInfoPicture: return GetTags(index, answer);
    default: return E_PROP_ID_UNSUPPORTED;
  }
}

HRESULT Configuration::GetTags(uint32_t index, const Answer& answer) {
  const auto source = core_.Source();
  const StreamPath path = source ? source->Path() : StreamPath{};
  if (!path.is_local_file) return E_PROP_ID_UNSUPPORTED;
  if (index == kMediaInfoPicture) {
    return answer.From<MediaPicture>([&](auto* out) { return with_.tags.ReadMetadataPicture(path.text, out); });
  }
  const std::u16string folder = with_.settings.Text(ZVMP_PROP_METADATA_PICTURE_FOLDER);
  return answer.From<MediaMetadata>([&](auto* out) { return with_.tags.ReadMetadata(path.text, folder, out); });
}

}  // namespace zvmp
