#include "playback.h"

#include <cstring>
#include <utility>

#include "stream_list.h"

namespace zvmp::av {
namespace {

using Cue = Transport::Cue;
using Gait = Transport::Gait;

constexpr MediaTime kSoundLead = 1s;
// How long a broadcast is played before it is announced without a stream that has given no frame.
constexpr MediaTime kAnnounceTime = 3s;
// The real time between two pictures of a backward scan, unless the key frames lie further apart.
constexpr MediaTime kScanInterval = 100ms;
constexpr MediaTime kMostReordering = 3s;
// Decoding times begin before 0, and those of samples have no sign.
constexpr MediaTime kSampleLead = 5s;
// The player says when a service's streams change, but not when the host selects another service. It is asked this
// often also while the demuxer waits for data, so that a selection is seen before the new service's first picture.
constexpr Milliseconds kServiceCheckInterval = 20ms;
constexpr MediaTime kDrainInterval = 10ms;
constexpr uint32_t kStartOfMedia = 1;

// Nothing for a missing stamp, or one so far out that sums of it could overflow.
std::optional<MediaTime> TimeOf(int64_t stamp, AVRational unit) {
  constexpr int64_t kFarthest = INT64_MAX / 8;
  if (stamp == AV_NOPTS_VALUE) return std::nullopt;
  const int64_t time = av_rescale_q(stamp, unit, {1, AV_TIME_BASE});
  return time > -kFarthest && time < kFarthest ? std::optional(MediaTime(time)) : std::nullopt;
}

template <size_t kSize>
std::span<const uint32_t> Listed(const uint32_t (&pids)[kSize]) {
  return {pids, std::ranges::find(pids, 0u)};
}

}  // namespace

void Session::AnnounceReady() {
  if (!std::exchange(ready_announced, true)) player.Raise(EngineEvent::kReady);
}

Playback::Playback(Session& session, std::unique_ptr<Demuxer> demuxer, Kind kind)
    : session_(session), demuxer_(std::move(demuxer)), kind_(kind) {
  session_.configuration.TakeSelectionChange();
  if (kind_ == kBroadcast) {
    service_ = session_.player.CurrentService();
    timeline_ = Timeline(session_.transport.Position());
  } else {
    program_ = FirstProgramWithMedia();
    if (const auto start = demuxer_->Start()) timeline_ = Timeline({}, -*start);
  }
  Select();
  // The first picture of a broadcast is decoded as soon as its packet has ended.
  whole_packets_ = kind_ == kBroadcast && HasVideo();
  if (whole_packets_) demuxer_->SetWholePackets(true);
}

// Choosing and describing streams.

void Playback::Select() {
  const uint32_t audio_index = session_.configuration.Word(EngineConfig::kAudioIndex);
  if (kind_ == kMedia) {
    const auto first_audio = NthStream(audio_.kind, 0);
    Choose(video_, NthStream(video_.kind, 0).value_or(kNoStream));
    Choose(audio_, NthStream(audio_.kind, audio_index).value_or(first_audio.value_or(kNoStream)));
  } else if (service_) {
    const auto pid = [](std::span<const uint32_t> pids, uint32_t index) {
      return pids.empty() ? kNoStream : static_cast<int>(pids[index < pids.size() ? index : 0]);
    };
    Choose(video_, pid(Listed(service_->video_pids), 0));
    Choose(audio_, pid(Listed(service_->audio_pids), audio_index));
  }
}

// A multiplex is played as a receiver would select it: as its first service of which the probe found pictures or
// sound. The others' streams, and those that its tables name but that never come, are left out.
const AVProgram* Playback::FirstProgramWithMedia() const {
  const auto streams = demuxer_->Streams();
  const auto carries_media = [](const AVStream& stream) {
    const AVCodecParameters& format = *stream.codecpar;
    const auto kind = KindOf(stream);
    const bool found = (kind == EngineStreamKind::kVideo && format.width > 0 && format.height > 0) ||
                       (kind == EngineStreamKind::kAudio && format.sample_rate > 0);
    return found && avcodec_find_decoder(format.codec_id) != nullptr;
  };
  for (const AVProgram* program : demuxer_->Programs()) {
    for (const unsigned index : std::span(program->stream_index, program->nb_stream_indexes)) {
      if (index < streams.size() && carries_media(*streams[index])) return program;
    }
  }
  return nullptr;
}

std::vector<const AVStream*> Playback::Playable() const {
  const auto streams = demuxer_->Streams();
  if (program_ == nullptr) return {streams.begin(), streams.end()};
  std::vector<const AVStream*> played;
  for (const unsigned index : std::span(program_->stream_index, program_->nb_stream_indexes)) {
    if (index < streams.size()) played.push_back(streams[index]);
  }
  return played;
}

// What was read before the player was asked belongs to the service that it answers with.
bool Playback::ServiceChanged() {
  service_check_ = platform::Deadline(kServiceCheckInterval);
  const uint64_t read = demuxer_->Offset();
  const auto service = session_.player.CurrentService();
  const bool changed = service && (!service_ || std::memcmp(&*service, &*service_, sizeof *service) != 0);
  if (!changed) before_change_ = read;
  return changed;
}

bool Playback::ServiceChangedMeanwhile() {
  if (kind_ == kBroadcast && !service_changed_ && service_check_.Passed()) service_changed_ = ServiceChanged();
  return service_changed_;
}

void Playback::Choose(Track& track, std::optional<int> id) {
  if (track.id == id) return;
  track.id = id;
  track.decoder.reset();
  timeline_.Forget(track.lane);
}

// Of those that can be decoded, for the first; otherwise as the player counts them.
std::optional<int> Playback::NthStream(EngineStreamKind kind, uint32_t index) const {
  const bool any = index == 0;
  for (const AVStream* stream : Playable()) {
    if (KindOf(*stream) != kind || (any && avcodec_find_decoder(stream->codecpar->codec_id) == nullptr)) continue;
    if (index-- == 0) return stream->index;
  }
  return std::nullopt;
}

bool Playback::CanDecode() const { return video_.id != kNoStream || audio_.id != kNoStream; }

std::vector<EngineStream> Playback::ListStreams() const {
  std::vector<EngineStream> list;
  const auto add = [&](EngineStream entry, int id) {
    for (const Track* track : {&video_, &audio_}) {
      if (kind_ == kBroadcast && track->id == id && track->decoder) Complete(entry, track->decoder->Context());
    }
    list.push_back(entry);
  };
  if (!service_) {
    for (const AVStream* stream : Playable()) {
      if (KindOf(*stream)) add(Describe(*stream, demuxer_->Duration()), stream->id);
    }
    return list;
  }
  const auto add_all = [&](EngineStreamKind kind, std::span<const uint32_t> pids, const EngineCodec* codecs) {
    for (const uint32_t pid : pids) add({.kind = kind, .codec = *codecs++}, static_cast<int>(pid));
  };
  add_all(EngineStreamKind::kVideo, Listed(service_->video_pids), service_->video_codecs);
  add_all(EngineStreamKind::kAudio, Listed(service_->audio_pids), service_->audio_codecs);
  add_all(EngineStreamKind::kSubtitle, Listed(service_->subtitle_pids), service_->subtitle_codecs);
  return list;
}

void Playback::Announce() {
  announced_ = true;
  LeaveFramingToLibav();
  session_.configuration.SetMedia(demuxer_->Duration(), ListStreams());
  session_.AnnounceReady();
}

void Playback::AnnounceOnceDecoded() {
  const auto known = [](const Track& track) {
    return track.id == kNoStream || (track.decoder && track.decoder->HasFrame());
  };
  if (!announced_ && (kind_ == kMedia || (known(video_) && known(audio_)) || end_time_ > kAnnounceTime)) Announce();
}

void Playback::ReportMissing() const {
  if (video_.id == kNoStream) session_.player.Raise(EngineEvent::kComponentMissing, EngineComponent::kVideo);
  if (audio_.id == kNoStream) session_.player.Raise(EngineEvent::kComponentMissing, EngineComponent::kAudio);
}

// Playing.

Playback::Outcome Playback::Run() {
  AnnounceOnceDecoded();
  ReportMissing();
  while (const auto order = session_.transport.TakeOrder()) {
    const bool told = session_.configuration.TakeSelectionChange();
    if (service_changed_ || (kind_ == kBroadcast && (told || service_check_.Passed()) && ServiceChanged()))
      return Outcome::kServiceChanged;
    if (told) Select();
    if (order->seek) Seek(*order->seek);
    if (video_.id == kNoStream) session_.transport.DropSteps();
    if (order->gait == Gait::kKeysBackward ? ScanBack(*order) : PlayPacket(*order)) continue;
    if (service_changed_) return Outcome::kServiceChanged;
    Finish(*order);
  }
  return Outcome::kAborted;
}

void Playback::Seek(MediaTime time) {
  scanned_to_ = time;
  if (!demuxer_->Seek(time)) return;
  skip_until_ = end_time_ = time;
  timeline_ = Timeline(time, -demuxer_->Start().value_or(0s));
  for (Track* track : {&video_, &audio_}) {
    if (track->decoder) track->decoder->Reset();
    track->next_time = time;
  }
}

const AVStream& Playback::StreamOfPacket() const {
  return *demuxer_->Streams()[static_cast<size_t>(packet_->stream_index)];
}

// Null for a stream that is not played.
Playback::Track* Playback::TrackOfPacket() {
  const AVStream& stream = StreamOfPacket();
  const int id = kind_ == kBroadcast ? stream.id : stream.index;
  for (Track* track : {&video_, &audio_}) {
    if (KindOf(stream) != track->kind || track->id.value_or(id) != id) continue;
    if (!track->decoder || !track->decoder->Decodes(stream)) track->decoder = Decoder::Open(stream);
    if (!track->decoder) break;
    track->id = id;
    return track;
  }
  return nullptr;
}

PacketTimes Playback::TimesOfPacket(Track& track) {
  const AVStream& stream = StreamOfPacket();
  const auto presentation = TimeOf(packet_->pts, stream.time_base);
  const auto decoding = packet_->dts != AV_NOPTS_VALUE ? TimeOf(packet_->dts, stream.time_base) : presentation;
  const MediaTime duration =
      std::clamp<MediaTime>(TimeOf(packet_->duration, stream.time_base).value_or(0s), 0s, 1s);
  PacketTimes times = {track.next_time, track.next_time, duration};
  if (decoding) {
    const MediaTime offset = demuxer_->MayJump() ? timeline_.OffsetFor(track.lane, *decoding, duration)
                                                 : -demuxer_->Start().value_or(0s);
    const MediaTime delay = presentation.value_or(*decoding) - *decoding;
    times.decoding = *decoding + offset;
    times.presentation = times.decoding + (delay > 0s && delay <= kMostReordering ? delay : 0s);
  }
  track.next_time = times.decoding + duration;
  end_time_ = std::max(end_time_, times.presentation + duration);
  return times;
}

bool Playback::PlayPacket(const Transport::Order& order) {
  if (!demuxer_->Read(*packet_)) return false;
  Track* track = TrackOfPacket();
  if (track == nullptr) return true;
  const PacketTimes times = TimesOfPacket(*track);
  if (order.gait == Gait::kKeysForward) {
    if (track == &Pacemaker() && (packet_->flags & AV_PKT_FLAG_KEY) != 0) ShowKeyFrame(*track, times);
    return true;
  }
  track->decoder->Send(*packet_, times);
  const bool normal = order.rate == kNormalRate;
  if (kind_ == kBroadcast && normal && track == &video_ && !track->started) {
    ShowFirstKeyFrame(*track, StreamOfPacket(), times);
  }
  if (normal && times.presentation >= skip_until_) {
    const ByteSpan sample = track->decoder->Sample(*packet_, times);
    if (!sample.empty()) session_.player.Record(track->kind, sample, ToMilliseconds(kSampleLead + times.decoding));
  }
  PresentFrames(*track, normal);
  return true;
}

bool Playback::ScanBack(const Transport::Order& order) {
  if (scanned_to_ <= 0s || !demuxer_->CanSeek()) return false;
  const MediaTime from = scanned_to_;
  Seek(std::max<MediaTime>(from - std::max<MediaTime>(kScanInterval * order.rate / kNormalRate, 1ms), 0s));
  skip_until_ = MediaTime::min();
  while (demuxer_->Read(*packet_)) {
    Track* track = TrackOfPacket();
    if (track != &Pacemaker()) continue;
    const PacketTimes times = TimesOfPacket(*track);
    if ((packet_->flags & AV_PKT_FLAG_KEY) == 0) continue;
    // Formats without an index land after the key frame, and need more steps to reach it.
    if (times.presentation < from) ShowKeyFrame(*track, times);
    scanned_to_ = std::min(scanned_to_, times.presentation);
    break;
  }
  return true;
}

void Playback::ShowKeyFrame(Track& track, const PacketTimes& times) {
  track.decoder->Send(*packet_, times);
  track.decoder->Drain();
  PresentFrames(track, false);
  track.decoder->Reset();
}

// A decoder holds a picture back until it has the pictures that may come before it. Nothing comes before the first
// key frame of a broadcast that is shown, so it is shown as soon as it is decoded: a second decoder is given the
// packet alone and emptied for it, and then given it again to go on from, in the track's place. Until then each
// picture is tried so, whatever its packet says, while the track's decoder keeps what it has seen: a stream that
// refreshes its pictures band by band instead of sending key frames becomes whole only in that decoder.
void Playback::ShowFirstKeyFrame(Track& track, const AVStream& stream, const PacketTimes& times) {
  if (!first_picture_decoder_ || !first_picture_decoder_->Decodes(stream)) {
    first_picture_decoder_ = Decoder::Open(stream);
    if (!first_picture_decoder_) return;
  }
  first_picture_decoder_->Send(*packet_, times);
  first_picture_decoder_->Drain();
  std::swap(track.decoder, first_picture_decoder_);
  only_whole_pictures_ = true;
  PresentFrames(track, true);
  only_whole_pictures_ = false;
  track.decoder->Reset();
  if (!track.started) {
    std::swap(track.decoder, first_picture_decoder_);
    return;
  }
  first_picture_decoder_.reset();
  track.shown_ahead = track.decoder->FrameTime();
  // A whole packet has no flags of libav's.
  packet_->flags |= AV_PKT_FLAG_KEY;
  track.decoder->Send(*packet_, times);
}

void Playback::LeaveFramingToLibav() {
  if (std::exchange(whole_packets_, false)) demuxer_->SetWholePackets(false);
}

// False when a new order came first.
bool Playback::PresentFrames(Track& track, bool audible) {
  Transport& transport = session_.transport;
  bool interrupted = false;
  while (track.decoder->Receive()) {
    const MediaTime time = track.decoder->FrameTime();
    if (interrupted || time < skip_until_ || time <= track.shown_ahead) continue;
    if (only_whole_pictures_ && !track.decoder->IsWholePicture()) continue;
    AnnounceOnceDecoded();
    const bool picture = &track == &video_;
    // A broadcast's pictures are sent ahead of its sound, and waiting for the first would only back the source up.
    if (!std::exchange(track.started, true) && picture) {
      transport.Restart();
      LeaveFramingToLibav();
    }
    const Cue cue =
        picture ? transport.AwaitPicture(time) : transport.AwaitTime(HasVideo() ? time - kSoundLead : time);
    interrupted = cue == Cue::kInterrupted;
    if (cue != Cue::kNow) continue;
    if (picture) {
      ShowPicture();
    } else if (audible) {
      session_.player.PlaySound(track.decoder->Frame(), static_cast<uint32_t>(track.decoder->Context().bit_rate));
    }
  }
  return !interrupted;
}

void Playback::ShowPicture() {
  if (!video_.decoder || !video_.decoder->HasFrame()) return;
  if (const AVFrame* picture = video_.decoder->Picture()) session_.player.ShowPicture(*picture);
}

// Plays what the decoders still hold, reports the end, and waits for a seek.
void Playback::Finish(const Transport::Order& order) {
  Transport& transport = session_.transport;
  if (order.gait == Gait::kKeysBackward) {
    if (transport.AwaitTime(0s) == Cue::kInterrupted) return;
    session_.player.Raise(EngineEvent::kEndOfPlay,
                          EngineEndOfPlay{.which_end = kStartOfMedia, .speed = -static_cast<int32_t>(order.rate)});
  } else {
    for (Track* track : {&video_, &audio_}) {
      if (!track->decoder) continue;
      track->decoder->Drain();
      const bool finished = PresentFrames(*track, order.rate == kNormalRate);
      track->decoder->Reset();
      if (!finished) return;
    }
    // A step beyond the last picture shows that one again.
    for (Cue cue; (cue = transport.AwaitTime(end_time_)) != Cue::kNow; ShowPicture()) {
      if (cue == Cue::kInterrupted || transport.AwaitStep() == Cue::kInterrupted) return;
    }
    if (!announced_) Announce();
    session_.player.Raise(EngineEvent::kEndOfPlay);
  }
  while (transport.AwaitStep() == Cue::kNow) ShowPicture();
}

void Drain(Session& session, DrainedSource source) {
  constexpr uintptr_t kRtpAudio = 0;
  constexpr uintptr_t kRtpVideo = 1;
  const PlayerLink& player = session.player;
  for (MediaTime time{}; session.transport.TakeOrder();) {
    session.transport.DropSteps();
    if (session.transport.AwaitTime(time) != Cue::kNow) continue;
    const PlayerLink::Block first =
        source == DrainedSource::kRtp ? player.ReadStream(kRtpAudio) : player.ReadCmmbSample();
    const PlayerLink::Block second = source == DrainedSource::kRtp ? player.ReadStream(kRtpVideo) : ByteSpan();
    if (!first || !second) return player.Raise(EngineEvent::kEndOfPlay);
    if (first->empty() && second->empty()) {
      time += kDrainInterval;
    } else {
      session.AnnounceReady();
    }
  }
}

}  // namespace zvmp::av
