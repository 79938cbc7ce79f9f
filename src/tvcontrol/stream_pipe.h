// The live stream on its way from the tuner to the engine.
#pragma once

#include <atomic>

#include "framework/lock.h"
#include "platform/bytes.h"
#include "tvcontrol/source_control.h"

namespace zvmp {

/// What a read answers, once, when the stream has ended and everything has been read.
inline constexpr int32_t kEndOfStream = -1;

class StreamPipe {
 public:
  /// The buffer may be null.
  explicit StreamPipe(IMediaByteBuffer* buffer) : buffer_(buffer) {}

  IMediaByteBuffer* Buffer() const { return buffer_.Get(); }

  /// All of the bytes, or a negative result.
  int32_t Write(ByteSpan bytes);
  /// Hands a block from the tuner to the data-source callback or, without one, tries a few times to write it.
  /// Answers the bytes taken.
  int32_t Deliver(ByteSpan block);
  /// Moves as much as there is and as fits, so that the reader holds nothing that a reset could take away.
  int32_t ReadFromStream(MutableByteSpan destination);

  void SetEnded(bool ended) { ended_ = ended; }

  Shared<DataSourceCallback> data_source;

 private:
  const ComPtr<IMediaByteBuffer> buffer_;
  std::atomic<bool> ended_ = false;
};

}  // namespace zvmp
