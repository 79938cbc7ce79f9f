/*
 * Push weighs each sample against the byte budget and either queues or drops it under the lock;
 * Take hands over the whole batch and frees the budget.
 */
#include "sample_queue.h"

#include <utility>

#include "platform/log.h"

namespace zvmp::mp4 {

size_t SizeOf(const Sample& sample) { return sample.frame.size() + sample.config.size() + sizeof sample; }

bool SampleQueue::Push(Sample sample) {
  const size_t size = SizeOf(sample);
  bool began_dropping = false;
  {
    const std::lock_guard lock(mutex_);
    const bool skipped = sample.is_video && awaiting_key_ && sample.header.key_frame == 0;
    if (skipped || bytes_ + size > most_bytes_) {
      if (sample.is_video) awaiting_key_ = true;
      began_dropping = !std::exchange(dropping_, true);
    } else {
      if (sample.is_video) awaiting_key_ = false;
      // Audio that is queued while video still waits for a key frame does not end the run, or the
      // next dropped picture would be logged again.
      if (!awaiting_key_) dropping_ = false;
      bytes_ += size;
      samples_.push_back(std::move(sample));
      return true;
    }
  }
  if (began_dropping) {
    DebugLog(u"[Mp4Recorder] The writer of %s is behind: samples are dropped, pictures up to the next key frame\n",
             name_);
  }
  return false;
}

std::vector<Sample> SampleQueue::Take() {
  const std::lock_guard lock(mutex_);
  // awaiting_key_ stays set: an emptied queue does not restore the missing reference pictures.
  bytes_ = 0;
  return std::exchange(samples_, {});
}

}  // namespace zvmp::mp4
