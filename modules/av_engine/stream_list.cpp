/*
 * Describes libav streams in the engine's terms: kind, name, duration, codec and a row of numeric
 * parameters whose meaning depends on the kind. Describe fills an entry from what probing found,
 * and Complete later overwrites codec and parameters from a decoder; both go through SetFormat.
 */
#include "stream_list.h"

#include "demuxer.h"

namespace zvmp::av {
namespace {

// Searched by libav id, first match wins; several ids may share one engine codec, and an id
// without a row becomes kOther.
constexpr std::pair<AVCodecID, EngineCodec> kCodecs[] = {
    {AV_CODEC_ID_MP1, EngineCodec::kMpegAudio},
    {AV_CODEC_ID_MP2, EngineCodec::kMpegAudio},
    {AV_CODEC_ID_MP3, EngineCodec::kMpegAudio},
    {AV_CODEC_ID_AMR_NB, EngineCodec::kAmr},
    {AV_CODEC_ID_AMR_WB, EngineCodec::kAmrWideband},
    {AV_CODEC_ID_AAC, EngineCodec::kAac},
    {AV_CODEC_ID_AAC_LATM, EngineCodec::kAacLatm},
    {AV_CODEC_ID_WMAV1, EngineCodec::kAsfAudio},
    {AV_CODEC_ID_WMAV2, EngineCodec::kAsfAudio},
    {AV_CODEC_ID_AC3, EngineCodec::kAc3},
    {AV_CODEC_ID_MPEG1VIDEO, EngineCodec::kMpeg1Video},
    {AV_CODEC_ID_MPEG2VIDEO, EngineCodec::kMpeg2Video},
    {AV_CODEC_ID_MPEG4, EngineCodec::kMpeg4Video},
    {AV_CODEC_ID_H263, EngineCodec::kH263},
    {AV_CODEC_ID_H264, EngineCodec::kH264},
    {AV_CODEC_ID_WMV2, EngineCodec::kAsfVideo},
    {AV_CODEC_ID_WMV3, EngineCodec::kAsfVideo},
    {AV_CODEC_ID_ARIB_CAPTION, EngineCodec::kCaption},
    {AV_CODEC_ID_DVB_SUBTITLE, EngineCodec::kDvbSubtitle},
    {AV_CODEC_ID_MOV_TEXT, EngineCodec::kTextSubtitle},
    {AV_CODEC_ID_SUBRIP, EngineCodec::kTextSubtitle},
};
constexpr int kBitsPerSample = 16;
// Frame rates are given in hundredths: 30000/1001 becomes 2997.
constexpr int kFrameRateScale = 100;

EngineCodec CodecOf(AVCodecID id) {
  const auto* row = std::ranges::find(kCodecs, id, &std::pair<AVCodecID, EngineCodec>::first);
  return row != std::end(kCodecs) ? row->second : EngineCodec::kOther;
}

// A probed stream and a decoder name these fields alike.
template <typename Format>
void SetFormat(EngineStream& entry, const Format& format, AVRational frame_rate) {
  // As long as the entry's own array, so the copy below fits it exactly. Slots not set stay 0, as
  // do all of them for subtitles.
  std::array<int64_t, std::size(EngineStream{}.parameters)> values = {};
  if (entry.kind == EngineStreamKind::kAudio) {
    values = {format.sample_rate, 0, format.ch_layout.nb_channels, kBitsPerSample};
  } else if (entry.kind == EngineStreamKind::kVideo) {
    AVRational aspect = {0, 0};
    // Square or unknown pixels leave the aspect at 0, 0. Otherwise it is that of the whole
    // picture: 720x576 with 16:15 pixels gives 4, 3.
    if (const AVRational pixel = format.sample_aspect_ratio; pixel.num > 0 && pixel.num != pixel.den) {
      aspect = av_mul_q(pixel, {format.width, format.height});
    }
    // An unknown rate may be 0/0, which must not reach the division; it is reported as 0.
    const int64_t rate = frame_rate.den > 0 ? av_rescale(frame_rate.num, kFrameRateScale, frame_rate.den) : 0;
    values = {aspect.num, aspect.den, format.width, format.height, rate};
  }
  std::ranges::transform(values, entry.parameters, [](int64_t value) { return static_cast<uint32_t>(value); });
  entry.codec = CodecOf(format.codec_id);
}

}  // namespace

std::optional<EngineStreamKind> KindOf(const AVStream& stream) {
  // Comes before the switch because libav lists cover art as a video stream.
  if (IsCover(stream)) return std::nullopt;
  switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO: return EngineStreamKind::kAudio;
    case AVMEDIA_TYPE_VIDEO: return EngineStreamKind::kVideo;
    case AVMEDIA_TYPE_SUBTITLE: return EngineStreamKind::kSubtitle;
    default: return std::nullopt;
  }
}

EngineStream Describe(const AVStream& stream, MediaTime duration) {
  // Throws for a stream that KindOf gives nothing for, so callers must leave those out first.
  EngineStream entry{.kind = KindOf(stream).value(), .duration_ms = ToMilliseconds(duration)};
  const std::string_view title = TagText(stream.metadata, "title");
  CopyText(title.empty() ? TagText(stream.metadata, "language") : title, entry.name);
  SetFormat(entry, *stream.codecpar, stream.avg_frame_rate);
  return entry;
}

// Needs the kind already set, and keeps it, the name and the duration. Parameters are replaced as
// a whole, so a value the decoder doesn't know yet overwrites a probed one with 0.
void Complete(EngineStream& entry, const AVCodecContext& decoder) { SetFormat(entry, decoder, decoder.framerate); }

}  // namespace zvmp::av
