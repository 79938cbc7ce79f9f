#include "source/tuner/tuner_manager.h"

#include "source/tuner/slot_table.h"

namespace zvmp::source {
namespace {

using enum TunerAccessMode;

template <typename Operation>
TunerResult Shielded(Operation operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return TunerResult::kOutOfMemory;
  } catch (...) {
    return TunerResult::kFailed;
  }
}

template <typename Operation>
TunerResult WithSession(TunerSessionId id, TunerAccessMode needed, Operation operation) {
  if (id == TunerSessionId::kNone) return TunerResult::kInvalidArgument;
  const auto session = TunerSession::Find(id);
  if (!session || session->IsClosed()) return TunerResult::kNoDevice;
  if (session->Mode() < needed) return TunerResult::kAccessTooLow;
  return Shielded([&] { return operation(*session); });
}

bool IsPidList(const uint32_t* pids, uint32_t count) {
  return pids != nullptr && count > 0 && count <= kMostPidsPerCall;
}

}  // namespace

TunerResult TunerMgr_Init() {
  return Shielded([] { return SlotTable::Instance().Load(); });
}

TunerResult TunerMgr_Uninit() {
  return Shielded([] { return SlotTable::Instance().Unload(); });
}

TunerResult TunerMgr_SetChangeCallback(DeviceChangeCallback callback) {
  return SlotTable::Instance().SetChangeCallback(callback);
}

int32_t TunerMgr_EnumDevices(TunerDeviceInfo* devices, int32_t capacity) {
  if (devices == nullptr || capacity < 1) return static_cast<int32_t>(TunerResult::kInvalidArgument);
  const auto present = SlotTable::Instance().Devices();
  if (!present) return -1;
  const int32_t count = std::min(capacity, static_cast<int32_t>(present->size()));
  std::copy_n(present->begin(), count, devices);
  return count;
}

TunerResult TunerMgr_OpenSession(TunerSessionId* session, const TunerDeviceInfo* device, TunerStandard standard) {
  if (session == nullptr) return TunerResult::kInvalidArgument;
  return Shielded([&] { return SlotTable::Instance().OpenSession(device, standard, *session); });
}

TunerResult TunerMgr_CloseSession(TunerSessionId id) {
  if (id == TunerSessionId::kNone) return TunerResult::kInvalidArgument;
  const auto session = TunerSession::Find(id);
  return session ? Shielded([&] { return SlotTable::Instance().CloseSession(session); }) : TunerResult::kNoDevice;
}

TunerResult TunerMgr_SetAccessMode(TunerSessionId id, TunerAccessMode mode) {
  if (mode > kControl) return TunerResult::kInvalidArgument;
  return WithSession(id, kNone, [&](TunerSession& session) { return session.SetAccessMode(mode); });
}

TunerResult TunerMgr_SetDataCallback(TunerSessionId id, TunerDataCallback callback) {
  return WithSession(id, kShared, [&](TunerSession& session) { return session.SetDataCallback(callback); });
}

TunerResult TunerMgr_ClearDataCallback(TunerSessionId id) {
  return WithSession(id, kShared, [](TunerSession& session) { return session.ClearDataCallback(); });
}

TunerResult TunerMgr_SetEventCallback(TunerSessionId id, TunerEventCallback callback) {
  const auto property = TunerProperty::Of(TunerPropertyId::kEventCallback, callback);
  return TunerMgr_SetProperty(id, &property);
}

TunerResult TunerMgr_Tune(TunerSessionId id, const TuneParameters* parameters, uintptr_t argument,
                          uint32_t reserved) {
  if (parameters == nullptr) return TunerResult::kInvalidArgument;
  if (reserved != 0) return TunerResult::kUnsupported;
  return WithSession(id, kControl, [&](TunerSession& session) { return session.StartScan(*parameters, argument); });
}

TunerResult TunerMgr_StopTune(TunerSessionId id, bool wait) {
  return WithSession(id, kControl, [&](TunerSession& session) { return session.StopScan(wait); });
}

TunerResult TunerMgr_TuneLocator(TunerSessionId id, TuneRequest* request) {
  if (request == nullptr) return TunerResult::kInvalidArgument;
  return WithSession(id, kControl, [&](TunerSession& session) { return session.Tune(*request); });
}

TunerResult TunerMgr_Reset(TunerSessionId id) {
  return WithSession(id, kControl, [](TunerSession& session) { return session.Reset(); });
}

TunerResult TunerMgr_GetProperty(TunerSessionId id, TunerProperty* property) {
  if (property == nullptr) return TunerResult::kInvalidArgument;
  return WithSession(id, kNone, [&](TunerSession& session) { return session.GetProperty(*property); });
}

TunerResult TunerMgr_SetProperty(TunerSessionId id, const TunerProperty* property) {
  if (property == nullptr) return TunerResult::kInvalidArgument;
  return WithSession(id, kShared, [&](TunerSession& session) { return session.SetProperty(*property); });
}

TunerResult TunerMgr_AddPids(TunerSessionId id, const uint32_t* pids, uint32_t count) {
  if (!IsPidList(pids, count)) return TunerResult::kInvalidArgument;
  return WithSession(id, kShared, [&](TunerSession& session) { return session.AddPids({pids, count}); });
}

TunerResult TunerMgr_RemovePids(TunerSessionId id, const uint32_t* pids, uint32_t count) {
  if (!IsPidList(pids, count)) return TunerResult::kInvalidArgument;
  return WithSession(id, kShared, [&](TunerSession& session) { return session.RemovePids({pids, count}); });
}

TunerResult TunerMgr_OpenIpStream(TunerSessionId id, const IpStreamRequest* request, IpStreamCallback callback) {
  if (request == nullptr || !callback) return TunerResult::kInvalidArgument;
  return WithSession(id, kShared,
                     [&](TunerSession& session) { return session.Streams().Open(*request, callback); });
}

TunerResult TunerMgr_CloseIpStream(TunerSessionId id, const IpStreamRequest* request) {
  if (request == nullptr) return TunerResult::kInvalidArgument;
  return WithSession(id, kNone, [&](TunerSession& session) { return session.Streams().Close(*request); });
}

}  // namespace zvmp::source
