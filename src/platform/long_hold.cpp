#include "platform/long_hold.h"

#include "platform/thread.h"

namespace zvmp::platform {

bool LongHold::Take(std::unique_lock<std::mutex>& lock) {
  const uintptr_t self = CurrentThreadId();
  if (depth_ > 0 && holder_ == self) {
    ++depth_;
    return true;
  }
  given_.Wait(lock, kForever, [this] { return refused_ || depth_ == 0; });
  if (refused_) return false;
  holder_ = self;
  depth_ = 1;
  return true;
}

void LongHold::Give() {
  // Under the owner's lock, so that no fork copies the condition while it is being notified.
  if (--depth_ == 0) given_.NotifyAll();
}

void LongHold::AfterForkInChild() {
  // The thread that forked goes on in the child, and may still give back a turn of its own.
  if (depth_ > 0 && holder_ != CurrentThreadId()) {
    depth_ = 0;
    refused_ = true;
  }
  given_.ForgetWaitsAfterFork();
}

}  // namespace zvmp::platform
