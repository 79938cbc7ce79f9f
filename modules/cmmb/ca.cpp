// The conditional-access module. Nothing is really scrambled: a sample's level says whether it may pass.

#include <mutex>

#include "records.h"

namespace zvmp::cmmb {
namespace {

class Session final : public ComObject<ICmmbCaSession> {
 public:
  HRESULT Start() override { return S_OK; }
  HRESULT SetCallback(CmmbDataFunction* function, void* context) override {
    const std::lock_guard lock(mutex_);
    client_ = {function, context};
    return S_OK;
  }
  HRESULT SetService(const CmmbCaService* service) override { return service != nullptr ? S_OK : E_POINTER; }
  HRESULT Reset() override { return S_OK; }
  HRESULT GetInfo(CmmbCaInfo* info) override { return Give(info, {.text1 = u"Simulated card", .text2 = u"1.0"}); }
  HRESULT SetParam(uint32_t, const void*, uint32_t) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Close() override { return SetCallback(nullptr, nullptr); }
  HRESULT SetMode(uint32_t) override { return S_OK; }

  HRESULT Descramble(ICmmbMediaSample* sample) override {
    uint32_t level = 0;
    if (sample == nullptr || Failed(sample->GetLevel(&level))) return E_INVALIDARG;
    std::unique_lock lock(mutex_);
    const auto [function, context] = client_;
    lock.unlock();
    if (function == nullptr) return S_FALSE;
    if (level != kCmmbAccessDenied) return function(context, kCmmbCaOutput, sample, 1);
    CmmbCaStatus status = CmmbCaStatus::kNotEntitled;
    return function(context, kCmmbCaStatus, &status, sizeof status);
  }

 private:
  std::mutex mutex_;
  std::pair<CmmbDataFunction*, void*> client_;
};

class Controller final : public ComObject<ICmmbCAController> {
 public:
  HRESULT GetSession(uint32_t, IUnknown** out) override {
    return Guarded([&] { return out != nullptr ? Give(out, MakeObject<Session>().Detach()) : E_POINTER; });
  }
};

}  // namespace
}  // namespace zvmp::cmmb

zvmp::HRESULT zvmp::CoCreateCAController(ICmmbCAController** out) {
  if (out == nullptr) return E_POINTER;
  return Guarded([&] { return cmmb::Give(out, MakeObject<cmmb::Controller>().Detach()); });
}
