#pragma once

#include <span>

#include "input.h"
#include "libav.h"
#include "media_time.h"

namespace zvmp::av {

/// libavformat, reading one `Input`. It is allowed no protocol, so no media can make it open a file or a URL.
class Demuxer {
 public:
  enum Probing {
    kTransportStream,  ///< None: the streams appear as their packets do, so that a broadcast starts at once.
    kHeaders,          ///< The format and its tags.
    kStreams,          ///< Also each stream's parameters.
  };

  /// Null when the input is of no format that we play.
  static std::unique_ptr<Demuxer> Open(std::shared_ptr<Input> input, Probing probing);

  /// False at the end. Damage is passed over.
  bool Read(AVPacket& packet);
  /// To the last key frame at or before the time.
  bool Seek(MediaTime time);

  bool CanSeek() const { return io_->seekable != 0; }
  /// How much of the input libav has been given.
  uint64_t Offset() const { return offset_; }
  /// Whether packets are handed over as the container has them. Otherwise libav finds where each frame ends, and
  /// for video it knows that only once the next picture has come.
  void SetWholePackets(bool whole);
  /// Whether the format allows its time stamps to jump.
  bool MayJump() const { return (format_->iformat->flags & AVFMT_TS_DISCONT) != 0; }
  /// The first time stamp; nothing when unknown.
  std::optional<MediaTime> Start() const;
  /// 0 when unknown.
  MediaTime Duration() const { return MediaTime(std::max<int64_t>(format_->duration, 0)); }
  std::span<AVStream* const> Streams() const { return {format_->streams, format_->nb_streams}; }
  /// The services of a multiplex, in the order that it lists them; none for other formats.
  std::span<AVProgram* const> Programs() const { return {format_->programs, format_->nb_programs}; }
  const AVDictionary* Tags() const { return format_->metadata; }

 private:
  static int ReadInput(void* demuxer, uint8_t* buffer, int size);
  static int64_t SeekInput(void* demuxer, int64_t offset, int whence);

  std::shared_ptr<Input> input_;
  uint64_t offset_ = 0;
  Owned<AVIOContext> io_;
  Owned<AVFormatContext> format_;
};

/// Whether the stream is a cover, and not video to be played.
inline bool IsCover(const AVStream& stream) { return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

/// Empty when there is no such tag.
inline std::string_view TagText(const AVDictionary* tags, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
  return entry != nullptr ? entry->value : "";
}

}  // namespace zvmp::av
