#include "source/tuner/tuner_filters.h"

#include <ranges>

#include "platform/text.h"
#include "platform/udp_socket.h"
#include "zvmp/source_device.h"

namespace zvmp::source {
namespace {

constexpr uint32_t kUnreadableAddress = 0xFFFFFFFF;

TunerResult FilterResult(TunerResult result) {
  return result == TunerResult::kAlreadySet ? TunerResult::kOk : result;
}

}  // namespace

TunerResult TunerFilters::AddPids(TunerClient& client, std::span<const uint32_t> pids) {
  std::vector<uint32_t> regular(pids.begin(), pids.end());
  std::erase(regular, kWholeStreamPid);
  const CAutoLock lock(lock_);
  if (const TunerResult result = AddToTuner(regular); result != TunerResult::kOk) return result;
  for (const uint32_t pid : pids) {
    clients_pids_[&client].Add(pid);
    if (pid == kWholeStreamPid && pids_.Add(pid) == 1) driver_.Call(&ITuner::EnableWholeStream);
  }
  Publish(client);
  return TunerResult::kOk;
}

void TunerFilters::RemovePids(TunerClient& client, std::span<const uint32_t> pids) {
  const CAutoLock lock(lock_);
  std::vector<uint32_t> held;
  for (const uint32_t pid : pids) {
    if (clients_pids_[&client].Remove(pid) >= 0) held.push_back(pid);
  }
  Publish(client);
  RemoveFromTuner(held);
}

void TunerFilters::RemoveAllPids(TunerClient& client) {
  const CAutoLock lock(lock_);
  std::vector<uint32_t> held;
  for (const auto& [pid, references] : clients_pids_[&client].Entries()) held.insert(held.end(), references, pid);
  clients_pids_.erase(&client);
  client.pids.Set({});
  RemoveFromTuner(held);
}

std::vector<uint32_t> TunerFilters::PidsOf(const TunerClient& client) {
  const CAutoLock lock(lock_);
  std::vector<uint32_t> pids;
  for (const auto& entry : clients_pids_[&client].Entries()) pids.push_back(entry.key);
  return pids;
}

TunerResult TunerFilters::AddToTuner(std::span<const uint32_t> pids) {
  if (pids.empty()) return TunerResult::kOk;
  if (driver_.Call(&ITuner::AddPids, pids.data(), static_cast<uint32_t>(pids.size())) != TunerResult::kOk) {
    return AddOneByOne(pids);
  }
  for (const uint32_t pid : pids) pids_.Add(pid);
  return TunerResult::kOk;
}

TunerResult TunerFilters::AddOneByOne(std::span<const uint32_t> pids) {
  for (size_t added = 0; added < pids.size(); ++added) {
    const TunerPidFilter filter = {.pid = pids[added]};
    if (pids_.Add(filter.pid) > 1) continue;
    const TunerResult result = FilterResult(driver_.Call(&ITuner::AddPid, &filter, filter.pid));
    if (result == TunerResult::kOk) continue;
    pids_.Remove(filter.pid);
    for (const uint32_t pid : pids.first(added) | std::views::reverse) {
      if (pids_.Remove(pid) == 0) ClearPid(pid);
    }
    return result;
  }
  return TunerResult::kOk;
}

void TunerFilters::RemoveFromTuner(std::span<const uint32_t> pids) {
  std::vector<uint32_t> unwanted;
  for (const uint32_t pid : pids) {
    if (pids_.Remove(pid) == 0) unwanted.push_back(pid);
  }
  const bool whole_stream = std::erase(unwanted, kWholeStreamPid) > 0;
  const auto count = static_cast<uint32_t>(unwanted.size());
  if (count > 0 && driver_.Call(&ITuner::RemovePids, unwanted.data(), count) != TunerResult::kOk) {
    for (const uint32_t pid : unwanted) ClearPid(pid);
  }
  if (whole_stream) driver_.Call(&ITuner::DisableWholeStream);
}

void TunerFilters::ClearPid(uint32_t pid) const {
  const TunerPidFilter filter = {.pid = pid};
  driver_.Call(&ITuner::RemovePid, &filter, pid);
}

void TunerFilters::Publish(TunerClient& client) {
  PidSet wanted;
  for (const auto& entry : clients_pids_[&client].Entries()) wanted.Add(entry.key);
  client.pids.Set(wanted);
}

TunerFilters::IpFilterKey TunerFilters::IpFilterKey::Of(const IpStreamRequest& request) {
  return {platform::ParseIpv4Address(FieldText(request.address)).value_or(kUnreadableAddress), request.platform_id};
}

TunerResult TunerFilters::AddIpFilter(const IpStreamRequest& request) {
  if (!driver_.IsRunning()) return TunerResult::kNotRunning;
  if (request.kind != IpStreamRequest::kIpv4) return TunerResult::kUnsupported;
  const auto key = IpFilterKey::Of(request);
  const CAutoLock lock(lock_);
  if (ip_filters_.Add(key) > 1) return TunerResult::kOk;
  const TunerResult result = FilterResult(driver_.Call(&ITuner::AddIpFilter, &request));
  if (result != TunerResult::kOk) ip_filters_.Remove(key);
  return result;
}

void TunerFilters::RemoveIpFilter(const IpStreamRequest& request) {
  const CAutoLock lock(lock_);
  if (ip_filters_.Remove(IpFilterKey::Of(request)) == 0) driver_.Call(&ITuner::RemoveIpFilter, &request);
}

}  // namespace zvmp::source
