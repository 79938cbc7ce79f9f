// A BML engine without a browser: it receives a service's data carousels and draws nothing. docs/isdb-t.md says
// where their modules go.

#include <cstdlib>
#include <mutex>
#include <optional>

#include "bml_engine/data_carousel.h"
#include "platform/file.h"
#include "platform/log.h"
#include "zvmp/com_object.h"
#include "zvmp/modules/bml.h"

namespace zvmp {
namespace {

class BmlEngine final : public ComObject<IBmlEngine> {
 public:
  HRESULT Start(const BmlEngineInit* init) override {
    if (init == nullptr) return E_POINTER;
    if (init->component_count > BmlEngineInit::kMaxComponents) return E_INVALIDARG;
    return Guarded([&] {
      const char* const folder = std::getenv("ZVMP_BML_MODULES");
      const std::lock_guard lock(mutex_);
      init_ = *init;
      folder_ = folder != nullptr ? folder : "";
      presenting_ = false;
      receiver_.emplace(std::span(init->component_pids, init->component_count),
                        std::bind_front(&BmlEngine::OnModule, this));
      return S_OK;
    });
  }

  HRESULT Stop() override {
    std::unique_lock lock(mutex_);
    receiver_.reset();
    const BmlEngineInit init = init_;
    lock.unlock();
    return init.on_event != nullptr ? init.on_event(init.context, kBmlEventIdle, 0) : S_OK;
  }

  HRESULT SetMode(uint32_t mode) override {
    const std::lock_guard lock(mutex_);
    presenting_ = mode == kBmlModePresent;
    return S_OK;
  }

  // The PMT tells nothing that `Start` has not.
  HRESULT PushData(const uint8_t* data, uint32_t size, BmlData kind) override {
    if (data == nullptr) return E_POINTER;
    return Guarded([&] {
      const std::lock_guard lock(mutex_);
      if (!receiver_ || !presenting_ || kind != BmlData::kTransportStream) return S_FALSE;
      receiver_->Push({data, size});
      return S_OK;
    });
  }

  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }

 private:
  void OnModule(uint32_t pid, uint32_t module_id, ByteSpan content) const {
    const std::string name =
        Format("%04x-%04x-%04x.module", static_cast<uint16_t>(init_.service_key), pid, module_id);
    DebugLog(u"[BmlEngine] Received %S, %u bytes\n", name, content.size());
    if (folder_.empty()) return;
    platform::File file(folder_ + '/' + name, platform::File::kOpenOrCreate);
    if (!file.Write(content) || !file.Truncate(content.size())) DebugLog(u"[BmlEngine] Cannot store %S\n", name);
  }

  std::mutex mutex_;
  BmlEngineInit init_;
  std::string folder_;
  bool presenting_ = false;
  std::optional<bml::CarouselReceiver> receiver_;
};

}  // namespace

IBmlEngine* CreateZvBMLEngine() { return new (std::nothrow) BmlEngine; }

}  // namespace zvmp
