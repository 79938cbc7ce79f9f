#include "transfer.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace zvmp::net_tuner {
namespace {

constexpr size_t kReadAhead = 1 << 20;
constexpr size_t kChunkSize = 32 << 10;
constexpr std::chrono::microseconds kSilenceLimit = 30s;

struct CloseStream {
  void operator()(AVIOContext* stream) const { avio_close(stream); }
};
using Stream = std::unique_ptr<AVIOContext, CloseStream>;

Stream OpenStream(const std::string& url, const Transfer::Request& request, platform::StopToken& stop) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", request.protocols, 0);
  av_dict_set_int(&options, "tls_verify", 1, 0);
  av_dict_set_int(&options, "rw_timeout", kSilenceLimit.count(), 0);
  av_dict_set_int(&options, "offset", static_cast<int64_t>(request.offset), 0);
  // Otherwise a radio server mixes song titles into the stream's bytes.
  av_dict_set_int(&options, "icy", 0, 0);
  const AVIOInterruptCB interrupt = {
      [](void* token) -> int { return static_cast<platform::StopToken*>(token)->Requested(); }, &stop};
  AVIOContext* stream = nullptr;
  avio_open2(&stream, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
  av_dict_free(&options);
  return Stream(stream);
}

}  // namespace

Transfer::Transfer(Request request) : offset_(request.offset) {
  // The host's standard streams are the host's, and a URL may hold a password.
  av_log_set_level(AV_LOG_QUIET);
  const auto body = [this, request = std::move(request)](platform::StopToken& stop) { Run(request, stop); };
  if (!thread_.Start("zv-net-tuner", body)) Finish(State::kBroken);
}

void Transfer::Run(const Request& request, platform::StopToken& stop) {
  Stream stream;
  for (const std::string& url : request.urls) {
    if (!stream) stream = OpenStream(url, request, stop);
  }
  if (!stream) return Finish(State::kBroken);
  const int64_t size = avio_size(stream.get());
  // An answer without a body gives no stream, and one without a length is known to have a body only once it
  // begins.
  Bytes chunk(kChunkSize);
  int length = 0;
  if (size <= 0) {
    length = avio_read_partial(stream.get(), chunk.data(), kChunkSize);
    if (length <= 0) return Finish(State::kBroken);
  }
  {
    const std::lock_guard lock(mutex_);
    if (state_ != State::kConnecting) return;
    state_ = State::kReceiving;
    connected_ = true;
    size_ = static_cast<uint64_t>(std::max<int64_t>(size, 0));
    seekable_ = size_ > 0 && (stream->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    changed_.NotifyAll();
  }
  while (length >= 0 && Keep({chunk.data(), static_cast<size_t>(length)}, stop)) {
    length = avio_read_partial(stream.get(), chunk.data(), kChunkSize);
  }
  // Without a length a response ends when the server closes it, which libavformat reports as an error.
  Finish(length == AVERROR_EOF || (length == AVERROR(EIO) && size < 0) ? State::kComplete : State::kBroken);
}

bool Transfer::Keep(ByteSpan bytes, const platform::StopToken& stop) {
  std::unique_lock lock(mutex_);
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  changed_.Wait(lock, kForever, [&] { return received_.size() < kReadAhead || stop.Requested(); });
  return !stop.Requested();
}

void Transfer::Finish(State state) {
  const std::lock_guard lock(mutex_);
  state_ = state;
  changed_.NotifyAll();
}

void Transfer::Cancel() {
  thread_.RequestStop();
  Finish(State::kBroken);
}

bool Transfer::AwaitConnection() {
  std::unique_lock lock(mutex_);
  changed_.Wait(lock, kForever, [&] { return state_ != State::kConnecting; });
  return connected_;
}

size_t Transfer::Read(MutableByteSpan buffer) {
  const std::lock_guard lock(mutex_);
  const size_t size = std::min(buffer.size(), received_.size());
  const auto end = received_.begin() + static_cast<ptrdiff_t>(size);
  std::copy(received_.begin(), end, buffer.data());
  received_.erase(received_.begin(), end);
  offset_ += size;
  changed_.NotifyAll();
  return size;
}

Transfer::State Transfer::Progress() const {
  const std::lock_guard lock(mutex_);
  return received_.empty() ? state_ : State::kReceiving;
}

uint64_t Transfer::Offset() const {
  const std::lock_guard lock(mutex_);
  return offset_;
}

uint64_t Transfer::Size() const {
  const std::lock_guard lock(mutex_);
  return size_;
}

bool Transfer::IsSeekable() const {
  const std::lock_guard lock(mutex_);
  return seekable_;
}

}  // namespace zvmp::net_tuner
