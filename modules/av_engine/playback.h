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

 private:
  struct Track {
    const EngineStreamKind kind;
    const Timeline::Lane lane;
    /// A PID or a stream index. Nothing for a broadcast of no known service: the first stream of the kind will do.
    std::optional<int> id;
    std::unique_ptr<Decoder> decoder;
    MediaTime next_time{};
    bool started = false;
  };
  static constexpr int kNoStream = -1;

  void Select();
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
  bool PresentFrames(Track& track, bool audible);
  void ShowPicture();
  void Finish(const Transport::Order& order);

  Session& session_;
  const std::unique_ptr<Demuxer> demuxer_;
  const Kind kind_;
  const Owned<AVPacket> packet_ = Own(av_packet_alloc());
  std::optional<EngineServiceRecord> service_;
  platform::Deadline service_check_{0ms};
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
