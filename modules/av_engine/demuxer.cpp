/*
 * Feeds libavformat with the bytes of one `Input` and hands out the packets that it finds. `Open`
 * sets up the callbacks and limits what a format may reach; from then on libavformat pulls data
 * through `ReadInput` and moves through `SeekInput`. Both work on `offset_`, which `Read` also
 * watches to tell a damaged stream that still advances from one that is stuck. Whether `Open` gave
 * a seek callback decides `CanSeek`, and with it how `Seek` and `Read` behave.
 */
#include "demuxer.h"

namespace zvmp::av {
namespace {

constexpr int kBufferSize = 32 << 10;
constexpr int kTransportStreamProbeSize = 2048;
constexpr int kMostErrorsInARow = 1000;
// Media only: no playlists, session descriptions or scripts.
constexpr char kFormats[] =
    "aac,ac3,amr,ape,asf,avi,eac3,flac,flv,h263,h264,loas,m4v,matroska,mov,mp3,mpeg,mpegts,mpegvideo,ogg,rm,wav";

int RefuseToOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

std::unique_ptr<Demuxer> Demuxer::Open(std::shared_ptr<Input> input, Probing probing) {
  auto self = std::make_unique<Demuxer>();
  self->input_ = std::move(input);
  // A transport stream is read strictly in order, even when its size is known.
  const bool can_seek = probing != kTransportStream && self->input_->Size();
  self->io_ = Own(avio_alloc_context(static_cast<uint8_t*>(av_malloc(kBufferSize)), kBufferSize, 0, self.get(),
                                     ReadInput, nullptr, can_seek ? SeekInput : nullptr));
  // `Own` checks the context alone; a failed `av_malloc` shows only here.
  if (self->io_->buffer == nullptr) throw std::bad_alloc();

  Owned<AVFormatContext> settings = Own(avformat_alloc_context());
  settings->pb = self->io_.get();
  // With this flag libavformat leaves `pb` alone when it closes, so `io_` stays its one owner.
  settings->flags |= AVFMT_FLAG_CUSTOM_IO;
  settings->io_open = RefuseToOpen;
  settings->protocol_whitelist = av_strdup("none");
  settings->format_whitelist = av_strdup(kFormats);
  if (settings->protocol_whitelist == nullptr || settings->format_whitelist == nullptr) throw std::bad_alloc();
  if (probing == kTransportStream) settings->probesize = kTransportStreamProbeSize;

  AVFormatContext* format = settings.release();  // A failed open frees it.
  const AVInputFormat* known = probing == kTransportStream ? av_find_input_format("mpegts") : nullptr;
  if (avformat_open_input(&format, "", known, nullptr) < 0) return nullptr;
  self->format_.reset(format);
  // This reads packets ahead, which a broadcast would have to wait for and tags do not need.
  if (probing == kStreams && avformat_find_stream_info(format, nullptr) < 0) return nullptr;
  return self;
}

bool Demuxer::Read(AVPacket& packet) {
  av_packet_unref(&packet);
  // A stream of any length may be noise, and has an end of its own; a file may hold an error that never passes.
  for (int errors = 0; errors < kMostErrorsInARow;) {
    const uint64_t before = offset_;
    const int result = av_read_frame(format_.get(), &packet);
    if (result >= 0) return true;
    if (result == AVERROR_EOF || avio_feof(io_.get())) break;
    // Input that can only be read in order may fail without limit as long as each failure consumed
    // bytes. With a seekable one each failure counts, and the 1000th in one call ends the reading.
    errors = offset_ > before && !CanSeek() ? 0 : errors + 1;
  }
  return false;
}

void Demuxer::SetWholePackets(bool whole) {
  constexpr int kFlags = AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
  format_->flags = whole ? format_->flags | kFlags : format_->flags & ~kFlags;
}

bool Demuxer::Seek(MediaTime time) {
  // Callers count from 0, libavformat from the first stamp: with a start of 1.4 s, a seek to 10 s
  // asks for 11400000.
  const int64_t stamp = (Start().value_or(0s) + time).count();
  return CanSeek() && (av_seek_frame(format_.get(), -1, stamp, AVSEEK_FLAG_BACKWARD) >= 0 ||
                       av_seek_frame(format_.get(), -1, stamp, 0) >= 0);
}

std::optional<MediaTime> Demuxer::Start() const {
  constexpr int64_t kFarthest = INT64_MAX / 8;
  // A missing start is `AV_NOPTS_VALUE`, the lowest 64-bit number, so the lower bound catches it
  // too.
  if (format_->start_time < -kFarthest || format_->start_time > kFarthest) return std::nullopt;
  return MediaTime(format_->start_time);
}

int Demuxer::ReadInput(void* demuxer, uint8_t* buffer, int size) {
  auto& self = *static_cast<Demuxer*>(demuxer);
  const size_t count = self.input_->Read(self.offset_, {buffer, static_cast<size_t>(size)});
  self.offset_ += count;
  // libavformat wants an error code and not 0 at the end; an aborted input looks the same to it.
  return count > 0 ? static_cast<int>(count) : AVERROR_EOF;
}

int64_t Demuxer::SeekInput(void* demuxer, int64_t offset, int whence) {
  auto& self = *static_cast<Demuxer*>(demuxer);
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(self.input_->Size().value_or(0));
  if (whence != SEEK_SET || offset < 0) return AVERROR(EINVAL);
  self.offset_ = static_cast<uint64_t>(offset);
  return offset;
}

}  // namespace zvmp::av
