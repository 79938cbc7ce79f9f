/*
 * Passes stream blocks from the tuner to a callback or a byte buffer, and lets a reader drain that
 * buffer until the end is reported.
 */
#include "tvcontrol/stream_pipe.h"

#include <algorithm>

namespace zvmp {
namespace {

constexpr int32_t kNoBuffer = -1;
constexpr int kWriteTries = 4;
constexpr Milliseconds kWriteRetryPause = 5ms;

}  // namespace

int32_t StreamPipe::Write(ByteSpan bytes) {
  if (!buffer_) return kNoBuffer;
  const HRESULT result = buffer_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return Failed(result) ? result : static_cast<int32_t>(bytes.size());
}

int32_t StreamPipe::Deliver(ByteSpan block) {
  if (const DataSourceCallback callback = data_source.Get()) {
    uint32_t taken = 0;
    callback.function(callback.context, kDataSourcePush, block.data(), static_cast<int32_t>(block.size()), &taken);
    // The callback's count is capped, so the answer never exceeds the block.
    return static_cast<int32_t>(std::min<size_t>(taken, block.size()));
  }
  for (int tries = 0; tries < kWriteTries; ++tries) {
    const int32_t written = Write(block);
    if (written > 0) return written;
    // A blocked buffer refuses at once, so the block is given up without more pauses. Other
    // failures are retried, with up to four pauses of 5 ms in all.
    if (written == E_ACCESSDENIED) break;
    platform::Event().Wait(kWriteRetryPause);
  }
  return 0;
}

int32_t StreamPipe::ReadFromStream(MutableByteSpan destination) {
  if (!buffer_) return 0;
  // The end is marked after the last write, so it is looked at first.
  const bool ended = ended_;
  const uint32_t held = buffer_->GetCount();
  // The exchange clears the mark, so that the end is reported once; later reads give 0.
  if (held == 0) return ended && ended_.exchange(false) ? kEndOfStream : 0;
  const auto count = static_cast<uint32_t>(std::min<size_t>(held, destination.size()));
  return count > 0 && Succeeded(buffer_->Read(destination.data(), count)) ? static_cast<int32_t>(count) : 0;
}

}  // namespace zvmp
