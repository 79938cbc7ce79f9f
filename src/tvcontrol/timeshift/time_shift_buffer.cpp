/*
 * Puts one segment store behind four interfaces and lets a small state machine decide when it may
 * be used. Init picks the store by stream type, SetParam takes the source and the configuration,
 * and Run opens the store and starts it. The reader that GetParam hands out draws from the store
 * while the buffer is running or paused, and straight from the source otherwise. The configuration
 * needs the store, so Init has to come before it, and both come before Run.
 */
#include "tvcontrol/timeshift/time_shift_buffer.h"

#include "framework/accessors.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

class CTimeShiftBuffer final
    : public ComObject<ITimeShiftBuffer, ITimeShiftParams, ITimeShiftControl, ITimeShiftSeek> {
 public:
  ~CTimeShiftBuffer() override { Uninit(); }

  HRESULT Init(TimeShiftInit record) override {
    if (store_) return E_FAIL;
    if (record.size != sizeof record) return E_INVALIDARG;
    return Guarded([&] {
      if (record.type == TimeShiftBufferType::kCmmbFrames) store_ = std::make_unique<CCmmbSegmentBuffer>();
      if (record.type == TimeShiftBufferType::kTransportStream) store_ = std::make_unique<CTsSegmentBuffer>();
      type_ = record.type;
      return store_ ? S_OK : E_FAIL;
    });
  }

  HRESULT Uninit() override {
    // Stop reaches the store through `store_`, so it must come first. On an inactive buffer it
    // does nothing, so the destructor may follow an earlier Uninit.
    Stop();
    store_ = nullptr;
    state_ = TimeShiftState::kNone;
    return S_OK;
  }

  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }

  HRESULT SetParam(TimeShiftParam id, const void* data, uint32_t size) override {
    if (data == nullptr) return E_POINTER;
    if (id == TimeShiftParam::kSource && size == sizeof source_) {
      // The store gets this copy only when Run starts it afresh, not when Run resumes from a
      // pause.
      source_ = *static_cast<const PullFunction*>(data);
      return S_OK;
    }
    if (id != TimeShiftParam::kConfiguration) return E_INVALIDARG;
    if (size != sizeof params_) return S_OK;
    if (!store_) return E_INVALIDARG;
    const auto& params = *static_cast<const TimeShiftParams*>(data);
    if (type_ == TimeShiftBufferType::kCmmbFrames && !params.frame_id) return E_OUTOFMEMORY;
    return Guarded([&] { return StoreOut(&params_, params); });
  }

  HRESULT GetParam(TimeShiftParam id, void* out, uint32_t size) override {
    if (out == nullptr) return E_POINTER;
    if (id != TimeShiftParam::kSource && id != TimeShiftParam::kReader) return S_OK;
    if (size < sizeof(PullFunction)) return E_INVALIDARG;
    auto* function = static_cast<PullFunction*>(out);
    if (id == TimeShiftParam::kSource) return StoreOut(function, source_);
    // The reader carries a bare pointer to this object and holds no reference, so it must not be
    // called once the buffer is gone.
    return store_ ? StoreOut(function, {ReadTimeShift, this}) : E_FAIL;
  }

  HRESULT Run() override {
    if (!store_ || state_ == TimeShiftState::kRunning) return E_FAIL;
    return Guarded([&] {
      // From kNone or kStopped the store is opened and started, with its source set before the
      // start. From kPaused it is left as it is and only the pause is lifted, which keeps what was
      // recorded.
      if (state_ != TimeShiftState::kPaused && store_->Open(params_)) {
        store_->SetSource(source_);
        store_->Start();
      }
      if (!store_->IsRunning()) return E_FAIL;
      store_->SetPaused(false);
      state_ = TimeShiftState::kRunning;
      return S_OK;
    });
  }

  HRESULT Stop() override {
    // An inactive buffer keeps its state, so one that has never run still reports kNone and not
    // kStopped.
    if (!IsActive()) return S_OK;
    store_->Stop();
    state_ = TimeShiftState::kStopped;
    return S_OK;
  }

  HRESULT Pause() override {
    if (store_) store_->SetPaused(true);
    state_ = TimeShiftState::kPaused;
    return S_OK;
  }

  HRESULT GetState(TimeShiftState* out) override { return StoreOut(out, state_); }

  HRESULT Seek(uint32_t seconds) override { return IsActive() && store_->SeekBack(seconds) ? S_OK : E_FAIL; }
  HRESULT GetPosition(uint32_t* seconds) override {
    return IsActive() ? StoreOut(seconds, store_->GetPosition(), E_FAIL) : E_FAIL;
  }
  HRESULT GetDuration(uint32_t* seconds) override {
    return IsActive() ? StoreOut(seconds, store_->GetDuration(), E_FAIL) : E_FAIL;
  }

 private:
  static int32_t ReadTimeShift(MutableByteSpan destination, void* context) {
    const auto& self = *static_cast<CTimeShiftBuffer*>(context);
    if (!self.store_) return 0;
    return self.IsActive() ? self.store_->Read(destination) : self.source_(destination);
  }

  // Checks the store as well as the state, because Pause sets kPaused even without a store.
  // Callers rely on this before they use `store_`.
  bool IsActive() const {
    return store_ && (state_ == TimeShiftState::kRunning || state_ == TimeShiftState::kPaused);
  }

  TimeShiftBufferType type_ = {};
  TimeShiftParams params_;
  PullFunction source_;
  TimeShiftState state_ = TimeShiftState::kNone;
  std::unique_ptr<CSegmentBuffer> store_;
};

}  // namespace

HRESULT CreateTimeShiftBuffer(const GUID& iid, void** out) { return CreateInstance<CTimeShiftBuffer>(iid, out); }

}  // namespace zvmp
