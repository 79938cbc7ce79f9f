// The control's side of data broadcasting: it loads the BML engine, starts it and feeds it.
#pragma once

#include <atomic>
#include <mutex>

#include "framework/event_sink_list.h"
#include "guide/ts_service.h"
#include "platform/module.h"
#include "zvmp/modules/bml.h"

namespace zvmp {

class BmlHost {
 public:
  /// The player, which has the window, listens at `sinks`.
  explicit BmlHost(const CEventSinkList& sinks) : sinks_(sinks) {}
  ~BmlHost();

  /// Does nothing for a service without DSM-CC components, without the module, or once `abort` is set. It fires.
  void StartBmlPresentation(CTSTVService& service, const platform::Event& abort);
  /// For every block that the audio/video engine reads; takes no lock.
  void PushStream(ByteSpan block) const;
  void Stop() const;

  static HRESULT BmlCapabilityCallback(void* context, uint32_t request);
  static HRESULT BmlEventCallback(void* context, uint32_t code, uint32_t value);

 private:
  /// Null when there is none; the next call tries again.
  IBmlEngine* LoadBmlEngine();
  /// Tells the engine of the service and its carousels, once the player has given its window. E_FAIL once `abort`
  /// is set.
  HRESULT StartBmlEngine(IBmlEngine& engine, CTSTVService& service,
                         const std::vector<ComPtr<CComponent>>& carousels, const platform::Event& abort);

  const CEventSinkList& sinks_;
  std::mutex loading_;
  platform::Module module_;
  ComPtr<IBmlEngine> owned_engine_;
  std::atomic<IBmlEngine*> engine_ = nullptr;
  platform::Event idle_;
};

}  // namespace zvmp
