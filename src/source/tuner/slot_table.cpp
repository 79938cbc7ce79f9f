#include "source/tuner/slot_table.h"

#include "platform/across_forks.h"
#include "platform/log.h"
#include "platform/text.h"
#include "zvmp/com_object.h"

namespace zvmp::source {
namespace {

constexpr size_t kMaxSessionsPerDevice = 16;
// Of a change notice; a driver that claims more is not believed.
constexpr int32_t kMostReportedDevices = 256;
// A shared device in use reports this bit, and its standard's if that is one of these.
constexpr SourceCaps kCapInUse = 1;
constexpr SourceCaps kReportedInUse = kCapDvbt | kCapDvbh | kCapIsdbt | kCapTdmb | kCapAtsc | kCapAtscMh | kCapCttb;

TunerDeviceInfo InfoOf(const TunerDeviceRecord& record) {
  TunerDeviceInfo info = {.capabilities = record.capabilities};
  CopyText(record.name, info.name);
  CopyText(record.path, info.path);
  return info;
}

bool IsSameDevice(const TunerDeviceRecord& a, const TunerDeviceRecord& b) {
  return a.module == b.module && FieldText(a.path) == FieldText(b.path);
}

void EndOutsideCalls(const std::shared_ptr<RunningTuner>& tuner) {
  RunOutsideCalls([tuner] { tuner->End(); });
}

}  // namespace

std::shared_ptr<RunningTuner> SlotTable::TunerSlot::SharedTuner() const {
  return record.tuner_per_session == 0 && !sessions.empty() ? sessions.front()->Tuner() : nullptr;
}

TunerDeviceInfo SlotTable::TunerSlot::Describe() const {
  TunerDeviceInfo info = InfoOf(record);
  if (const auto tuner = SharedTuner()) {
    info.capabilities = kCapInUse | (CapOf(tuner->Driver().Standard()) & kReportedInUse);
  }
  return info;
}

bool SlotTable::TunerSlot::Accepts(TunerStandard standard) const {
  if (const auto tuner = SharedTuner()) return tuner->Driver().Standard() == standard;
  return (CapOf(standard) & ~kCapCmmb & record.capabilities) != 0;
}

SlotTable& SlotTable::Instance() { return platform::ProcessWideAcrossForks<SlotTable>(); }

TunerResult SlotTable::Load() {
  AwaitDeferredWork();
  std::unique_lock lock(mutex_);
  const platform::LongHold::Turn loading(loading_, lock);
  if (!loading) {
    DebugText(u"[SlotTable::Load] The parent of this process was loading the tuner drivers when it forked\n");
    return loaded_ ? TunerResult::kAlreadyInitialized : TunerResult::kFailed;
  }
  if (loaded_) return TunerResult::kAlreadyInitialized;
  lock.unlock();
  const std::vector<DetectedDriver> detected = LoadTunerDrivers();
  lock.lock();
  for (const auto& [driver, devices] : detected) {
    drivers_.push_back(driver);
    for (const TunerDeviceRecord& record : devices) AddSlot(driver, record);
  }
  loaded_ = true;
  lock.unlock();
  for (const auto& [driver, devices] : detected) {
    if (driver.register_change) driver.register_change(1, driver.module.Handle(), TunerMgr_OnTunerChange, nullptr);
  }
  return TunerResult::kOk;
}

void SlotTable::AfterForkInChild() {
  loading_.AfterForkInChild();
  for (const SlotPtr& slot : slots_) {
    slot->opening.AfterForkInChild();
    parents_.insert(parents_.end(), slot->sessions.begin(), slot->sessions.end());
    slot->sessions.clear();
  }
  for (const auto& tuner : ending_) {
    if (tuner->HasEnded()) continue;
    for (const SlotPtr& slot : slots_) {
      if (IsSameDevice(tuner->Driver().Device(), slot->record)) slot->opening.Refuse();
    }
  }
  parents_.insert(parents_.end(), ending_.begin(), ending_.end());
  ending_.clear();
  slot_of_.clear();
}

TunerResult SlotTable::Unload() {
  std::unique_lock lock(mutex_);
  if (!std::exchange(loaded_, false)) return TunerResult::kNotInitialized;
  const auto slots = std::exchange(slots_, {});
  const auto drivers = std::exchange(drivers_, {});
  on_change_.Set({});
  lock.unlock();

  on_change_.Await();
  for (const SlotPtr& slot : slots) CloseSessions(*slot);
  RunOutsideCalls([drivers] {
    for (const TunerDriver& driver : drivers) {
      if (driver.register_change) driver.register_change(0, nullptr, nullptr, nullptr);
    }
  });
  AwaitDeferredWork();
  return TunerResult::kOk;
}

TunerResult SlotTable::SetChangeCallback(DeviceChangeCallback callback) {
  const std::lock_guard lock(mutex_);
  if (!loaded_) return TunerResult::kNotInitialized;
  on_change_.Set(callback);
  return TunerResult::kOk;
}

std::optional<std::vector<TunerDeviceInfo>> SlotTable::Devices() {
  const std::lock_guard lock(mutex_);
  if (!loaded_) return std::nullopt;
  std::vector<TunerDeviceInfo> devices;
  devices.reserve(slots_.size());
  for (const SlotPtr& slot : slots_) devices.push_back(slot->Describe());
  return devices;
}

bool SlotTable::AddSlot(const TunerDriver& driver, const TunerDeviceRecord& record) {
  if (slots_.size() == kMaxTunerDevices) return false;
  slots_.push_back(std::make_shared<TunerSlot>(driver, record));
  return true;
}

int32_t SlotTable::TunerMgr_OnTunerChange(uint32_t, void* module, const TunerDeviceRecord* records, int32_t count) {
  if (count < 0 || count > kMostReportedDevices || (records == nullptr && count > 0)) return 0;
  const CallScope from_driver(module);
  Guarded([&] {
    Instance().OnChange(module, {records, static_cast<size_t>(count)});
    return S_OK;
  });
  return 0;
}

void SlotTable::OnChange(void* module, std::span<const TunerDeviceRecord> reported) {
  std::vector<SlotPtr> gone;
  std::vector<TunerDeviceInfo> arrived;
  {
    const std::lock_guard lock(mutex_);
    const auto driver =
        std::ranges::find(drivers_, module, [](const auto& known) { return known.module.Handle(); });
    if (driver == drivers_.end()) return;
    const std::vector<TunerDeviceRecord> present = AcceptRecords(reported, *driver);
    for (const SlotPtr& slot : slots_) {
      const auto is_it = [&](const TunerDeviceRecord& record) { return IsSameDevice(record, slot->record); };
      if (slot->record.module == module && std::ranges::none_of(present, is_it)) gone.push_back(slot);
    }
    std::erase_if(slots_, [&](const SlotPtr& slot) { return ContainsValue(gone, slot); });
    for (const TunerDeviceRecord& record : present) {
      const auto is_it = [&](const SlotPtr& slot) { return IsSameDevice(record, slot->record); };
      if (std::ranges::none_of(slots_, is_it) && AddSlot(*driver, record)) arrived.push_back(InfoOf(record));
    }
  }
  for (const SlotPtr& slot : gone) {
    CloseSessions(*slot);
    const TunerDeviceInfo info = InfoOf(slot->record);
    on_change_.Call(DeviceChange::kRemoved, &info);
  }
  for (const TunerDeviceInfo& info : arrived) on_change_.Call(DeviceChange::kArrived, &info);
}

SlotTable::SlotPtr SlotTable::FindSlot(const TunerDeviceInfo* device) const {
  const auto found = std::ranges::find_if(slots_, [&](const SlotPtr& slot) {
    return device == nullptr || (FieldText(device->path) == FieldText(slot->record.path) &&
                                 (device->capabilities == slot->record.capabilities ||
                                  device->capabilities == slot->Describe().capabilities));
  });
  return found != slots_.end() ? *found : nullptr;
}

TunerResult SlotTable::OpenSession(const TunerDeviceInfo* device, TunerStandard standard, TunerSessionId& id) {
  std::unique_lock lock(mutex_);
  if (!loaded_) return TunerResult::kNotInitialized;
  const SlotPtr slot = FindSlot(device);
  lock.unlock();
  return slot ? OpenOnSlot(slot, standard, id) : TunerResult::kNoDevice;
}

std::shared_ptr<RunningTuner> SlotTable::EndingTunerOf(const TunerSlot& slot) const {
  const auto found = std::ranges::find_if(ending_, [&](const auto& tuner) {
    return !tuner->HasEnded() && IsSameDevice(tuner->Driver().Device(), slot.record);
  });
  return found != ending_.end() ? *found : nullptr;
}

TunerResult SlotTable::OpenOnSlot(const SlotPtr& slot, TunerStandard standard, TunerSessionId& id) {
  std::unique_lock lock(mutex_);
  // The device is opened again only after it was let go, unless the tuner that has it may be waiting for us.
  bool taken = slot->opening.Take(lock);
  while (const auto ending = taken && !InsideCall() ? EndingTunerOf(*slot) : nullptr) {
    slot->opening.Give();
    lock.unlock();
    ending->AwaitEnd();
    lock.lock();
    taken = slot->opening.Take(lock);
  }
  const platform::LongHold::Turn opening(slot->opening, lock, taken);
  if (!opening) return TunerResult::kOpenFailed;
  if (!ContainsValue(slots_, slot)) return TunerResult::kNoDevice;
  if (!slot->Accepts(standard)) return TunerResult::kUnsupported;
  if (slot->sessions.size() == kMaxSessionsPerDevice) return TunerResult::kOpenFailed;

  const auto shared = slot->SharedTuner();
  const auto tuner = shared ? shared : std::make_shared<RunningTuner>(slot->driver, slot->record, standard);
  const auto session = TunerSession::Create(tuner);
  if (!shared) {
    lock.unlock();
    const bool started =
        tuner->Start(tuner->Driver().IsShared() ? nullptr : reinterpret_cast<void*>(session->Id()));
    lock.lock();
    if (!started || !ContainsValue(slots_, slot)) {
      lock.unlock();
      EndOutsideCalls(tuner);
      return TunerResult::kOpenFailed;
    }
  }
  slot->sessions.push_back(session);
  slot_of_[session.get()] = slot;
  id = session->Id();
  return TunerResult::kOk;
}

TunerResult SlotTable::CloseSession(const std::shared_ptr<TunerSession>& session) {
  if (!session->Close()) return TunerResult::kNoDevice;
  const auto& tuner = session->Tuner();
  {
    const std::lock_guard lock(mutex_);
    const auto entry = slot_of_.extract(session.get());
    if (!entry) return TunerResult::kNotInSlot;
    std::erase(entry.mapped()->sessions, session);
    if (entry.mapped()->SharedTuner()) return TunerResult::kOk;
    std::erase_if(ending_, [](const auto& ending) { return ending->HasEnded(); });
    ending_.push_back(tuner);
  }
  EndOutsideCalls(tuner);
  return TunerResult::kOk;
}

void SlotTable::CloseSessions(const TunerSlot& slot) {
  std::unique_lock lock(mutex_);
  const auto sessions = slot.sessions;
  lock.unlock();
  for (const auto& session : sessions) CloseSession(session);
}

}  // namespace zvmp::source
