// Files ISDB-T services in the guide: each once, with all its frequencies, linked to its other forms.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "guide/isdbt_service.h"
#include "guide/program_guide.h"
#include "tvcontrol/ts/multiplex.h"

namespace zvmp {

class ServiceFiler {
 public:
  ServiceFiler(CProgramGuide& guide, MultiplexList& multiplexes) : guide_(guide), multiplexes_(multiplexes) {}

  /// Services with this area code are marked as local.
  void SetRegion(uint32_t region) { region_ = region; }
  uint32_t Region() const { return region_; }
  /// Answers the number of services in the guide.
  int32_t AddService(CIsdbtTVService& service);

  /// Before an append scan empties the guide. False when another has yet to merge.
  bool SaveServices();
  /// Brings back what was saved of the frequencies that are not in the guide, with its links and multiplexes.
  void MergeSavedServices();

 private:
  /// Emptying the guide drops a service's bundles.
  struct SavedService {
    ComPtr<CTVService> service;
    CProgramGuide::Services partners;
    CProgramGuide::Services duplicates;
  };
  struct Saved {
    std::vector<SavedService> services;
    std::vector<MultiplexPtr> multiplexes;
  };

  /// In the guide, or among the duplicates of its services; null when there is none.
  ComPtr<CTVService> FindEqualService(CTVService& service) const;
  void RestoreMultiplexesOf(CTVService& service, const Saved& saved);

  CProgramGuide& guide_;
  MultiplexList& multiplexes_;
  std::atomic<uint32_t> region_ = 0;
  std::mutex mutex_;
  std::optional<Saved> saved_;
};

}  // namespace zvmp
