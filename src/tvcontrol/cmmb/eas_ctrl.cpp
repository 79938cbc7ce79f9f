/*
 * Queues emergency alerts, checks them against the broadcast's clock on a thread of its own, and
 * calls the client for those that are due. PostEvent fills the queue and signals received_;
 * MonitorEvents then works on a copy of the queue, so the client runs without the lock. The ids
 * that the user has dealt with are loaded before the monitor starts, and new ones are saved in the
 * destructor after it has stopped.
 */
#include "tvcontrol/cmmb/eas_ctrl.h"

#include "framework/bit_reader.h"
#include "framework/byte_writer.h"
#include "framework/time_span.h"
#include "guide/values.h"
#include "platform/calendar.h"
#include "platform/file.h"
#include "platform/log.h"

namespace zvmp {
namespace {

constexpr char kStorePath[] = "./EasEvent.dat";
// 16 MiB, room for 4,194,304 ids of four bytes.
constexpr size_t kLargestStore = 16 << 20;
constexpr size_t kIdSize = sizeof(uint32_t);
constexpr Milliseconds kCheckInterval = 1s;
constexpr platform::Thread::Patience kPatience = {
    2s, u"[CEASCtrl::StopThread_EventMonitor] Thread not exit. **** Kill it ****\n"};

uint32_t IdOf(IEasAlert& alert) { return ValueOf(alert, &IEasAlert::GetId); }

}  // namespace

CEASCtrl::CEASCtrl() : ComExtension(u"Zelvan EAS Control Object") {
  LoadHandledIds();
  StartMonitor();
}

CEASCtrl::~CEASCtrl() {
  // The monitor reads the queue, and SaveHandledIds walks it without a lock, so the thread has to
  // end first.
  monitor_.Stop(kPatience);
  Guarded([this] { return SaveHandledIds(); });
}

void CEASCtrl::StartMonitor() {
  const auto body = [this](platform::StopToken& stop) {
    const uintptr_t id = platform::CurrentThreadId();
    DebugLog(
        u"[CEASCtrl::ThreadProc_EventMonitor] Begin the thread (handle:%#x, id:%#x) of EAS Event monitor ... \n",
        id, id);
    MonitorEvents(stop);
    DebugLog(
        u"[CEASCtrl::ThreadProc_EventMonitor] Exit the thread (handle:%#x, id:%#x) of EAS Event monitor ... exit "
        u"code:%d\n",
        id, id, 0);
  };
  if (!monitor_.IsRunning() && !monitor_.Start("zv-alerts", body))
    DebugText(u"[CEASCtrl::BeginThread_EventMonitor] Fail to create the thread\n");
}

void CEASCtrl::MonitorEvents(platform::StopToken& stop) {
  // The sleep comes before the wait, so rounds keep their distance even when the event is set
  // already.
  while (stop.SleepFor(kCheckInterval) && stop.WaitFor(received_)) {
    for (const auto& alert : Queued()) {
      const auto event = alert.As<IEasEvent>();
      const SYSTEMTIME now = GetBroadcastNow();
      uint32_t due = 0;
      // An alert that is passed over stays in the queue and is asked again in the next round.
      if (!event || Failed(event->CheckDue(&now, &due)) || due == 0) continue;
      if (const auto [function, context] = client_.Get(); function != nullptr) function(alert.Get(), context);
      // The client may have let go of this object.
      if (stop.Requested()) return;
    }
  }
}

std::vector<ComPtr<IEasAlert>> CEASCtrl::Queued() {
  // The copy holds a reference to each alert, so the loop can go on while PostEvent extends the
  // queue.
  const CAutoLock lock(queue_lock_);
  return queue_;
}

HRESULT CEASCtrl::SetCallback(Function* function, void* context) {
  client_.Set({function, context});
  return S_OK;
}

HRESULT CEASCtrl::FindEvent(uint32_t id, IEasAlert** out) {
  if (id == 0 || out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // PostEvent calls this with the lock held, so it has to be a lock that its owner can take again.
  const CAutoLock lock(queue_lock_);
  const auto found = std::ranges::find(queue_, id, [](const auto& alert) { return IdOf(*alert); });
  return found != queue_.end() ? StoreObject(out, *found) : S_FALSE;
}

HRESULT CEASCtrl::PostEvent(IEasAlert* alert) {
  if (alert == nullptr) return E_INVALIDARG;
  return Guarded([&] {
    const CAutoLock lock(queue_lock_);
    // Search and insertion share one hold of the lock, or two threads could both queue the same
    // id.
    if (ComPtr<IEasAlert> known; FindEvent(IdOf(*alert), known.Put()) == S_OK) return S_OK;
    queue_.emplace_back(alert);
    received_.Set();
    // The lock is still held, so the monitor can't copy the queue before an alert dealt with in an
    // earlier run is marked.
    return handled_ids_.contains(IdOf(*alert)) ? alert->SetState(kEasStateDealtWith) : S_OK;
  });
}

HRESULT CEASCtrl::SetBroadcastTime(const SYSTEMTIME* time) {
  if (time == nullptr) return E_INVALIDARG;
  broadcast_time_.Set({platform::SystemTimeToFileTime(*time), platform::Now()});
  return S_OK;
}

// A reading of 12:00:00 that was set 90 seconds ago gives 12:01:30. Without a reading, or when it
// can't be converted, the local time is used.
SYSTEMTIME CEASCtrl::GetBroadcastNow() const {
  const auto [time, taken_at] = broadcast_time_.Get();
  const auto carried =
      time ? platform::FileTimeToSystemTime(platform::AddToFileTime(*time, platform::Now() - taken_at))
           : std::nullopt;
  SYSTEMTIME now;
  CopyDateTime(carried.value_or(platform::LocalTime()), now);
  return now;
}

void CEASCtrl::LoadHandledIds() {
  const Bytes store = platform::ReadWholeFile(kStorePath, kLargestStore).value_or(Bytes());
  // A store of 10 bytes gives two ids, and the last 2 bytes are ignored.
  for (BitReader in(store); in.BytesLeft() >= kIdSize;) handled_ids_.insert(in.U32Le());
}

HRESULT CEASCtrl::SaveHandledIds() {
  ByteWriter ids;
  for (const auto& alert : queue_) {
    const auto event = alert.As<IEasEvent>();
    if (event && ValueOf(*event, &IEasEvent::GetState) == kEasStateDealtWith &&
        !handled_ids_.contains(IdOf(*alert)))
      ids.U32Le(IdOf(*alert));
  }
  // Returning here keeps an empty store from being created.
  if (ids.Size() == 0) return S_OK;
  platform::File store(kStorePath, platform::File::kOpenOrCreate);
  const auto size = store ? store.Size() : std::nullopt;
  // Over a torn id at the end, behind which every other would be misread.
  return size && store.WriteAt(*size / kIdSize * kIdSize, ids.Take()) ? S_OK : E_FAIL;
}

}  // namespace zvmp
