/*
 * Carries events from any thread to the sinks on one window thread. A post becomes a task in the
 * window's queue, and each task first waits for its run to be released, so events gather between
 * `Start` and `Deliver`. Timers and customer messages post as well instead of firing directly, and
 * thus keep the same order and the same hold. Stopping releases the run too, but marked as
 * stopped, so the waiting tasks end without firing.
 */
#include "player/notifier.h"

#include <atomic>

#include "framework/module_folder.h"
#include "platform/format.h"
#include "platform/memory.h"
#include "platform/process_wide.h"

namespace zvmp {
namespace {

constexpr int kMostNotifiers = 16;

// Shared by all players in the process, so a value that one has reported is not reported again by
// another.
struct LastMemoryReport {
  std::atomic<uintptr_t> kilobytes = 0;
};

}  // namespace

/// From one `Start` to its `Stop`.
struct CNotifier::Run {
  platform::Event released;
  std::atomic<bool> stopped = false;
};

CNotifier::CNotifier() { customer_messages_.LoadCustomerMessages(ModuleFolder() + u"CustomerMessage.xml"); }

HRESULT CNotifier::Start() {
  if (window_.IsOpen()) return E_UNEXPECTED;
  {
    const std::lock_guard lock(customer_mutex_);
    customer_messages_.RegisterCustomerMessages();
  }
  // Set before the window exists, as a message may arrive at once and its posts need a run.
  run_.Set(std::make_shared<Run>());
  if (Succeeded(CreateNotifyWindow())) return S_OK;
  run_.Set(nullptr);
  return E_FAIL;
}

HRESULT CNotifier::CreateNotifyWindow() {
  for (int index = 0; index < kMostNotifiers; ++index) {
    // Tries Notifier0 to Notifier15 in turn and keeps the first that opens.
    if (window_.Open(Format(u"Notifier%d", index), [this](const auto& message) { OnCustomerMessage(message); })) {
      return S_OK;
    }
  }
  return E_FAIL;
}

void CNotifier::Deliver() {
  if (const auto run = run_.Get()) run->released.Set();
}

HRESULT CNotifier::Stop() {
  const auto run = run_.Exchange(nullptr);
  if (!run) return E_UNEXPECTED;
  // Must come before the release: a task woken first would find the flag unset and fire.
  run->stopped = true;
  run->released.Set();
  window_.Close();
  return S_OK;
}

void CNotifier::Post(uint32_t code, uintptr_t p1, uintptr_t p2, std::shared_ptr<const void> payload) {
  // The task never reads `payload`; capturing it keeps alive what the parameters point to.
  PostTask([this, code, p1, p2, payload = std::move(payload)] { sinks_.Fire(code, p1, p2); });
}

bool CNotifier::PostTask(platform::MessageWindow::Task task) {
  const auto run = run_.Get();
  // Each task holds its own run, so one left from an earlier run still sees that run's flag after
  // a restart.
  return run && window_.Post([run, task = std::move(task)] {
    run->released.Wait();
    if (!run->stopped) task();
  });
}

HRESULT CNotifier::SetOneShotTimer(uint32_t id, Milliseconds interval) {
  return window_.SetTimer(id, interval, platform::MessageWindow::kOneShot, [this, id] { Post(id); }) ? S_OK
                                                                                                     : E_POINTER;
}

HRESULT CNotifier::SetRepeatingTimer(uint32_t id, Milliseconds interval) {
  const auto expire = [this, id] { id == ZVMP_EV_SYS_FreeMemory ? ReportFreeMemory() : Post(id); };
  return window_.SetTimer(id, interval, platform::MessageWindow::kRepeating, expire) ? S_OK : E_POINTER;
}

HRESULT CNotifier::KillTimer(uint32_t id) { return window_.KillTimer(id) ? S_OK : E_POINTER; }

void CNotifier::OnCustomerMessage(const platform::WindowMessage& message) {
  std::unique_lock lock(customer_mutex_);
  const auto response = customer_messages_.HandleCustomerMessage(message);
  // Posting and broadcasting are done unlocked, so a slow receiver cannot block `Start` on this
  // mutex.
  lock.unlock();
  for (const auto& command : response.commands) Post(command.code, command.parameter);
  for (const auto& reply : response.replies) platform::BroadcastWindowMessage(reply);
}

void CNotifier::ReportFreeMemory() {
  const auto kilobytes = static_cast<uintptr_t>(platform::FreePhysicalMemory() / 1024);
  // Compares whole kilobytes: a fall from 8,192,900 to 8,192,100 bytes stays at 8000 and posts
  // nothing.
  if (platform::ProcessWide<LastMemoryReport>().kilobytes.exchange(kilobytes) != kilobytes) {
    Post(ZVMP_EV_SYS_FreeMemory, kilobytes);
  }
}

}  // namespace zvmp
