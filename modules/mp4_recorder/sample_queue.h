// What waits for the recorder's writer.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sample.h"

namespace zvmp::mp4 {

/// Holds at most `most_bytes`; a sample that does not fit is dropped. The pictures after a dropped one refer to it,
/// so video is dropped from there up to the next key frame that fits, and the file stays decodable; an audio frame
/// decodes alone, and only those that do not fit are dropped. Each run of drops is logged once, as it begins.
class SampleQueue {
 public:
  SampleQueue(size_t most_bytes, std::string name) : most_bytes_(most_bytes), name_(std::move(name)) {}

  /// False when the sample is dropped.
  bool Push(Sample sample);
  /// All that is queued, in order, which leaves room for more.
  std::vector<Sample> Take();

 private:
  const size_t most_bytes_;
  const std::string name_;  // Of the file, for the log.
  std::mutex mutex_;
  std::vector<Sample> samples_;
  size_t bytes_ = 0;
  bool dropping_ = false;      // From a drop to the next sample that is queued while video is not dropped.
  bool awaiting_key_ = false;  // Video is dropped up to a key frame.
};

/// What a sample costs the queue.
size_t SizeOf(const Sample& sample);

}  // namespace zvmp::mp4
