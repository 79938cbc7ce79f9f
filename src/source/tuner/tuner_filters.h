// A tuner's hardware filters, each set while at least one request for it stands.
#pragma once

#include <map>

#include "source/tuner/ref_table.h"
#include "source/tuner/tuner_client.h"
#include "source/tuner/tuner_driver.h"

namespace zvmp::source {

class TunerFilters {
 public:
  explicit TunerFilters(const DriverLink& driver) : driver_(driver) {}

  /// All of them or, with the tuner's refusal, none.
  TunerResult AddPids(TunerClient& client, std::span<const uint32_t> pids);
  /// Passes over those that the client does not hold.
  void RemovePids(TunerClient& client, std::span<const uint32_t> pids);
  void RemoveAllPids(TunerClient& client);
  /// In the order of their first request.
  std::vector<uint32_t> PidsOf(const TunerClient& client);

  /// Streams that differ only in their ports share a filter.
  TunerResult AddIpFilter(const IpStreamRequest& request);
  void RemoveIpFilter(const IpStreamRequest& request);

 private:
  struct IpFilterKey {
    static IpFilterKey Of(const IpStreamRequest& request);
    bool operator==(const IpFilterKey&) const = default;

    uint32_t address;
    uint32_t platform_id;
  };
  using IpFilterRefTable = RefTable<IpFilterKey>;

  TunerResult AddToTuner(std::span<const uint32_t> pids);
  TunerResult AddOneByOne(std::span<const uint32_t> pids);
  void RemoveFromTuner(std::span<const uint32_t> pids);
  void ClearPid(uint32_t pid) const;
  void Publish(TunerClient& client);

  const DriverLink& driver_;
  // Held during the tuner's calls too, so that it sees them in the order of the counts.
  CriticalSection lock_;
  PidRefTable pids_;
  std::map<const TunerClient*, PidRefTable> clients_pids_;
  IpFilterRefTable ip_filters_;
};

}  // namespace zvmp::source
