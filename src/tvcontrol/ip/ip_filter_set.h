// IP filters that are opened once each, and closed together.
#pragma once

#include <vector>

#include "framework/lock.h"
#include "zvmp/source_device.h"

namespace zvmp {

using SharedIpDevice = Shared<ComPtr<IDVBHSourceDevice>>;

/// Filters of one platform, address and port count as one. Closing a filter waits for its callback, so no lock is
/// held over it: a change that comes while another thread is at the device is left for that thread to make.
class IpFilterSet {
 public:
  using Filters = std::vector<IpFilterRecord>;

  explicit IpFilterSet(const SharedIpDevice& device) : device_(device) {}
  ~IpFilterSet() { Replace({}); }

  /// False when the device refuses it.
  bool Add(const IpFilterRecord& filter);
  void Remove(const IpFilterRecord& filter);
  /// Those that are open already stay so.
  void Replace(Filters filters);

 private:
  bool Apply(std::unique_lock<std::mutex>& lock);

  const SharedIpDevice& device_;
  std::mutex mutex_;
  Filters wanted_;
  Filters open_;
  bool applying_ = false;
};

}  // namespace zvmp
