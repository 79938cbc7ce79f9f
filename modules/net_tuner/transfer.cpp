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
// The most that a server may take to begin to answer in all, however it trickles its header.
constexpr Milliseconds kAnswerLimit = 30s;

struct CloseStream {
  void operator()(AVIOContext* stream) const { avio_close(stream); }
};
using Stream = std::unique_ptr<AVIOContext, CloseStream>;

Stream OpenStream(const std::string& url, const Transfer::Request& request, const AVIOInterruptCB& interrupt) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", request.protocols, 0);
  av_dict_set_int(&options, "tls_verify", 1, 0);
  av_dict_set_int(&options, "rw_timeout", kSilenceLimit.count(), 0);
  av_dict_set_int(&options, "offset", static_cast<int64_t>(request.offset), 0);
  // Otherwise a radio server mixes song titles into the stream's bytes.
  av_dict_set_int(&options, "icy", 0, 0);
  AVIOContext* stream = nullptr;
  avio_open2(&stream, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
  av_dict_free(&options);
  return Stream(stream);
}

}  // namespace

Transfer::Transfer(Request request) : answer_due_(kAnswerLimit), offset_(request.offset) {
  // The host's standard streams are the host's, and a URL may hold a password.
  av_log_set_level(AV_LOG_QUIET);
  const auto body = [this, request = std::move(request)](platform::StopToken& stop) { Run(request, stop); };
  if (!thread_.Start("zv-net-tuner", body)) Finish(State::kBroken);
}

void Transfer::Run(const Request& request, platform::StopToken& stop) {
  // libavformat asks this in each of its waits.
  struct Watch {
    const Transfer& transfer;
    const platform::StopToken& stop;
  } watch = {*this, stop};
  const AVIOInterruptCB interrupt = {[](void* context) -> int {
                                       const auto& [transfer, stop] = *static_cast<Watch*>(context);
                                       return stop.Requested() ||
                                              (!transfer.answered_ && transfer.answer_due_.Passed());
                                     },
                                     &watch};
  Stream stream;
  for (const std::string& url : request.urls) {
    if (!stream) stream = OpenStream(url, request, interrupt);
  }
  if (!stream) return Finish(State::kBroken);
  const int64_t size = avio_size(stream.get());
  {
    const std::lock_guard lock(mutex_);
    size_ = static_cast<uint64_t>(std::max<int64_t>(size, 0));
    seekable_ = size_ > 0 && (stream->seekable & AVIO_SEEKABLE_NORMAL) != 0;
  }
  Bytes chunk(kChunkSize);
  int length = 0;
  do {
    length = avio_read_partial(stream.get(), chunk.data(), kChunkSize);
  } while (length >= 0 && Keep({chunk.data(), static_cast<size_t>(length)}, stop));
  // Without a length a response ends when the server closes it, which libavformat reports as an error.
  Finish(length == AVERROR_EOF || (length == AVERROR(EIO) && size < 0) ? State::kComplete : State::kBroken);
}

bool Transfer::Keep(ByteSpan bytes, const platform::StopToken& stop) {
  std::unique_lock lock(mutex_);
  if (bytes.empty()) return !stop.Requested();
  // The stream has begun: its first byte is the answer.
  if (state_ == State::kConnecting) {
    state_ = State::kReceiving;
    connected_ = true;
    answered_ = true;
    changed_.NotifyAll();
  }
  if (state_ != State::kReceiving) return false;
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  changed_.Wait(lock, kForever, [&] { return received_.size() < kReadAhead || stop.Requested(); });
  return !stop.Requested();
}

void Transfer::Finish(State state) {
  const std::lock_guard lock(mutex_);
  // A cancelled transfer stays broken, whatever its thread found after.
  if (state_ == State::kConnecting || state_ == State::kReceiving) state_ = state;
  changed_.NotifyAll();
}

void Transfer::Cancel() {
  thread_.RequestStop();
  Finish(State::kBroken);
}

std::optional<bool> Transfer::AwaitConnection(Milliseconds patience) {
  std::unique_lock lock(mutex_);
  const auto known = [&] { return state_ != State::kConnecting; };
  if (changed_.Wait(lock, std::min(answer_due_.Left(), patience), known)) return connected_;
  if (!answer_due_.Passed()) return std::nullopt;
  // Also where the thread cannot hear of the time, as in a lookup of the host's name.
  lock.unlock();
  Cancel();
  return false;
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
  if (!received_.empty()) return State::kReceiving;
  // Nobody may be waiting for it, and its thread may not hear of the time.
  return state_ == State::kConnecting && answer_due_.Passed() ? State::kBroken : state_;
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
