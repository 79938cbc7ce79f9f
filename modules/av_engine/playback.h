#pragma once

#include "configuration.h"
#include "decoder.h"
#include "demuxer.h"
#include "player_link.h"
#include "timeline.h"
#include "transport.h"

namespace zvmp::av {

/// What outlives a Stop, and is shared by the engine and its thread.
struct Session {
  explicit Session(double haste) : transport(haste) {}

  /// Tells the player, once for each Open, that the streams are known.
  void AnnounceReady();

  PlayerLink player;
  Configuration configuration;
  Transport transport;
  bool ready_announced = false;
};

/// Takes one demuxer's packets through the decoders to the player, each frame at its time. One thread does it all:
/// pictures set the pace, and sound may run a little ahead of them, as it would into a sound device's buffer.
class Playback {
 public:
  enum Kind {
    kMedia,      ///< Probed: its first video stream and the chosen audio stream.
    kBroadcast,  ///< The PIDs of the player's current service.
  };
  enum class Outcome { kAborted, kServiceChanged };

  Playback(Session& session, std::unique_ptr<Demuxer> demuxer, Kind kind);

  /// Whether there is audio or video that can be decoded; of `kMedia` only.
  bool CanDecode() const;
  /// Publishes the streams as they are known by now.
  void Announce();
  Outcome Run();
  /// For the input to ask while it waits for data. True once a broadcast's service has changed: the playback then
  /// ends as soon as the demuxer returns.
  bool ServiceChangedMeanwhile();
  /// After `kServiceChanged`: where the input may first hold the new service, which the demuxer may have read
  /// past before the change was seen.
  uint64_t ServiceChangeOffset() const { return before_change_; }

 private:
  struct Track {
    const EngineStreamKind kind;
    const Timeline::Lane lane;
    /// A PID or a stream index. Nothing for a broadcast of no known service: the first stream of the kind will do.
    std::optional<int> id;
    std::unique_ptr<Decoder> decoder;
    MediaTime next_time{};
    bool started = false;
    MediaTime shown_ahead = MediaTime::min();  // A picture shown before the decoder gave it, which it gives again.
  };
  static constexpr int kNoStream = -1;

  void Select();
  const AVProgram* FirstProgramWithMedia() const;
  std::vector<const AVStream*> Playable() const;
  bool ServiceChanged();
  void Choose(Track& track, std::optional<int> id);
  std::optional<int> NthStream(EngineStreamKind kind, uint32_t index) const;
  std::vector<EngineStream> ListStreams() const;
  void ReportMissing() const;
  void AnnounceOnceDecoded();

  const AVStream& StreamOfPacket() const;
  Track* TrackOfPacket();
  Track& Pacemaker() { return HasVideo() ? video_ : audio_; }
  bool HasVideo() const { return video_.id.value_or(kNoStream) != kNoStream; }
  PacketTimes TimesOfPacket(Track& track);

  void Seek(MediaTime time);
  bool PlayPacket(const Transport::Order& order);
  bool ScanBack(const Transport::Order& order);
  void ShowKeyFrame(Track& track, const PacketTimes& times);
  void ShowFirstKeyFrame(Track& track, const AVStream& stream, const PacketTimes& times);
  /// From the first picture on, libav finds where frames end.
  void LeaveFramingToLibav();
  bool PresentFrames(Track& track, bool audible);
  void ShowPicture();
  void Finish(const Transport::Order& order);

  Session& session_;
  const std::unique_ptr<Demuxer> demuxer_;
  const Kind kind_;
  const Owned<AVPacket> packet_ = Own(av_packet_alloc());
  std::optional<EngineServiceRecord> service_;
  /// Of a multiplex that is played as media: the service that is played. Null for all streams.
  const AVProgram* program_ = nullptr;
  platform::Deadline service_check_{0ms};
  uint64_t before_change_ = 0;  // Of the input, all that was read while the service was known to be the same.
  bool service_changed_ = false;
  bool whole_packets_ = false;
  bool only_whole_pictures_ = false;
  /// Until the first picture of a broadcast is shown: the decoder that tries each packet alone.
  std::unique_ptr<Decoder> first_picture_decoder_;
  Track video_{EngineStreamKind::kVideo, Timeline::kVideo};
  Track audio_{EngineStreamKind::kAudio, Timeline::kAudio};
  Timeline timeline_;
  MediaTime skip_until_ = MediaTime::min();  // Frames before a seek's target are decoded but not presented.
  MediaTime scanned_to_{};
  MediaTime end_time_{};
  bool announced_ = false;
};

/// For the sources whose samples we cannot decode: takes them from the player, and keeps time.
enum class DrainedSource { kRtp, kCmmb };
void Drain(Session& session, DrainedSource source);

}  // namespace zvmp::av
