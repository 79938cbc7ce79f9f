// The service-guide engine as the ATSC-M/H control holds it.
#pragma once

#include <deque>

#include "platform/module.h"
#include "platform/thread.h"
#include "zvmp/modules/service_guide.h"

namespace zvmp {

/// Loads the module, and brings its events to a thread of the library's. So a sink never runs inside the engine,
/// and may close the player, which unloads it.
class GuideEngine {
 public:
  struct Report {
    ServiceGuideEvent event = {};
    uint32_t percent = 0;
    uint32_t channel = 0;
    std::string sdp_path;
  };
  /// Must keep its owner alive by itself.
  using Handler = std::function<void(const Report& report)>;

  GuideEngine();
  ~GuideEngine() { Stop(); }

  /// Null without the module.
  IServiceGuideEngine* Get() const { return engine_.Get(); }

  /// True also when it runs already.
  bool Start(Handler handler);
  /// Waits for the handler, unless that is the caller.
  void Stop();
  /// Drops the reports of this kind that the handler has not seen yet.
  void Forget(ServiceGuideEvent event);

 private:
  static int32_t OnEngineEvent(void* context, ServiceGuideEvent event, uint32_t value, const void* data);
  std::optional<Report> TakeReport();

  const platform::Module module_;
  ComPtr<IServiceGuideEngine> engine_;
  const std::u16string folder_;
  std::atomic<bool> started_ = false;

  std::mutex mutex_;
  std::deque<Report> reports_;
  platform::Event reported_;
  platform::Thread thread_;
};

}  // namespace zvmp
