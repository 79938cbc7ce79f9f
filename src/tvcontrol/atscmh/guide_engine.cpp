/*
 * Loads the engine and moves its events onto a thread of its own. The engine's callback copies
 * each event into reports_ and sets reported_; the thread takes one report at a time and calls the
 * handler without holding mutex_, so the handler may call Forget.
 */
#include "tvcontrol/atscmh/guide_engine.h"

#include "framework/module_folder.h"
#include "framework/property_table.h"
#include "zvmp/com_object.h"

namespace zvmp {

GuideEngine::GuideEngine()
    : module_(platform::Module::Load(ModuleFolder() + kServiceGuideModuleName)),
      folder_(ModuleFolder() + kServiceGuideFolderName) {
  // Without the module or its entry point engine_ stays null, and Start answers false.
  if (auto* create = module_.Find<decltype(CoCreateServiceGuideEngine)>("CoCreateServiceGuideEngine"))
    create(IServiceGuideEngine::kIid, engine_.PutVoid());
}

bool GuideEngine::Start(Handler handler) {
  if (!engine_) return false;
  // A second Start keeps the first handler and discards the new one.
  if (started_.exchange(true)) return true;
  const EngineStartRecord record = {.on_event = {OnEngineEvent, this}, .folder = folder_.c_str()};
  if (engine_->Start(&record) != ZVMP_OK) {
    started_ = false;
    return false;
  }
  const auto deliver = [this, handler = std::move(handler)](platform::StopToken& stop) {
    // The handler may destroy this object, which requests the stop.
    while (!stop.Requested() && stop.WaitFor(reported_)) {
      // With two reports queued, the loop passes three times: two deliver, and the third finds the
      // queue empty and resets the event.
      if (const auto report = TakeReport()) handler(*report);
    }
  };
  if (thread_.Start("zv-guide-events", deliver)) return true;
  Stop();
  return false;
}

void GuideEngine::Stop() {
  // The thread ends before the engine does, and the queue is cleared last, to drop what the engine
  // reported in between.
  thread_.Stop();
  if (started_.exchange(false)) engine_->Stop(0);
  const std::lock_guard lock(mutex_);
  reports_.clear();
}

void GuideEngine::Forget(ServiceGuideEvent event) {
  const std::lock_guard lock(mutex_);
  std::erase_if(reports_, [event](const Report& report) { return report.event == event; });
}

int32_t GuideEngine::OnEngineEvent(void* context, ServiceGuideEvent event, uint32_t value, const void* data) {
  if (context == nullptr) return 1;
  const bool needs_data =
      event == ServiceGuideEvent::kScanProgress || event == ServiceGuideEvent::kServiceDescribed;
  if (needs_data && data == nullptr) return 0;
  Guarded([&] {
    Report report = {event, value};
    // Copied now, because the handler runs after this callback has returned.
    if (event == ServiceGuideEvent::kScanProgress) report.channel = *ReadValue<uint32_t>(data, sizeof(uint32_t));
    if (event == ServiceGuideEvent::kServiceDescribed)
      report.sdp_path = FieldText(static_cast<const ServiceDescriptionEvent*>(data)->sdp_path);
    auto& self = *static_cast<GuideEngine*>(context);
    const std::lock_guard lock(self.mutex_);
    self.reports_.push_back(std::move(report));
    // Set under the lock that TakeReport holds while resetting; otherwise a reset could wipe the
    // signal of a report just queued.
    self.reported_.Set();
    return S_OK;
  });
  return 0;
}

std::optional<GuideEngine::Report> GuideEngine::TakeReport() {
  const std::lock_guard lock(mutex_);
  if (reports_.empty()) {
    reported_.Reset();
    return std::nullopt;
  }
  Report report = std::move(reports_.front());
  reports_.pop_front();
  return report;
}

}  // namespace zvmp
