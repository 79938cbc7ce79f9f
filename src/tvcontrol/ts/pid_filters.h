// The PIDs that a control has asked its device for.
#pragma once

#include <mutex>
#include <span>
#include <vector>

#include "si/epg/epg_types.h"
#include "zvmp/source_device.h"

namespace zvmp {

// The tables' fixed PIDs, as the SI layer names them.
using si::kBitPid;
using si::kCdtPid;
using si::kEitPid;
using si::kOneSegmentEitPid;
using si::kPatPid;
using si::kPsipBasePid;
using si::kSdtPid;
using si::kTimePid;
inline constexpr uint32_t kNitPid = si::kDefaultNitPid;

/// Why a PID is open. The numbered kinds travel as p2 of `ZVMP_EV_DTV_IdList`.
enum class PidKind : uint32_t {
  kPmt = 1,
  kNetwork = 2,
  kComponent = 3,
  kComponentClock = 4,
  kPsip = 5,
  kServiceTables,
  kSegmentPartner,
};

/// Remembers what was opened, so that exactly that is closed. The device counts requests, so one PID may be open
/// under several kinds.
class PidFilters {
 public:
  /// Closes what is open on the device before; null for none.
  void SetDevice(ITSBroadcastSourceDevice* device);

  /// S_FALSE when the pair is open already, or the PID is `kNoId`.
  HRESULT Add(uint32_t pid, PidKind kind);
  /// The first failure, having tried them all.
  HRESULT Add(std::span<const uint32_t> pids, PidKind kind);
  /// Makes these the PIDs of the kind, without a gap in those that stay.
  HRESULT Replace(std::span<const uint32_t> pids, PidKind kind);
  void Remove(PidKind kind) { Replace({}, kind); }
  void RemoveAll();

 private:
  struct Entry {
    uint32_t pid;
    PidKind kind;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  template <typename Predicate>
  void RemoveIf(Predicate unwanted);

  std::recursive_mutex mutex_;
  ComPtr<ITSBroadcastSourceDevice> device_;
  std::vector<Entry> entries_;
};

/// PIDs that are open for the length of a scope.
class ScopedPids {
 public:
  ScopedPids(ITSBroadcastSourceDevice* device, std::span<const uint32_t> pids) {
    filters_.SetDevice(device);
    filters_.Add(pids, PidKind::kServiceTables);
  }
  ~ScopedPids() { filters_.RemoveAll(); }

 private:
  PidFilters filters_;
};

}  // namespace zvmp
