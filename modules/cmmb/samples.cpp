// The media sample module: a bounded queue of media samples.

#include <deque>
#include <mutex>

#include "sample.h"

namespace zvmp::cmmb {
namespace {

constexpr size_t kCapacity = 32;

/// When it is full, a live source loses its oldest sample and a stored one has to wait.
class SampleQueue final : public ComObject<ICmmbMediaSampleControl> {
 public:
  HRESULT SetMode(uint32_t mode) override {
    stored_ = mode == kCmmbSampleModeStored;
    return S_OK;
  }
  HRESULT Feed(ICmmbMediaSample* sample) override {
    CmmbSampleKind kind = {};
    if (sample == nullptr || Failed(sample->GetType(&kind)) || kind != CmmbSampleKind::kMedia) return E_INVALIDARG;
    return Guarded([&] {
      const std::lock_guard lock(mutex_);
      if (queue_.size() == kCapacity) {
        if (stored_) return S_FALSE;
        queue_.pop_front();
      }
      queue_.emplace_back(sample);
      return S_OK;
    });
  }
  HRESULT GetSample(ICmmbMediaSample** out) override {
    if (Failed(Give(out, nullptr))) return E_POINTER;
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return S_FALSE;
    *out = queue_.front().Detach();
    queue_.pop_front();
    return S_OK;
  }
  HRESULT Stop() override {
    const std::lock_guard lock(mutex_);
    queue_.clear();
    return S_OK;
  }
  HRESULT Enable(uint32_t) override { return S_OK; }
  HRESULT GetOffset(uint32_t* milliseconds) override { return Give(milliseconds, 0); }

 private:
  std::atomic<bool> stored_ = false;
  std::mutex mutex_;
  std::deque<ComPtr<ICmmbMediaSample>> queue_;
};

}  // namespace
}  // namespace zvmp::cmmb

namespace zvmp {

HRESULT CoCreateCmmbMediaSample(const GUID& iid, void** out) { return CreateInstance<cmmb::Sample>(iid, out); }

HRESULT CoCreateCmmbMediaSampleControl(const GUID& iid, void** out) {
  return CreateInstance<cmmb::SampleQueue>(iid, out);
}

}  // namespace zvmp
