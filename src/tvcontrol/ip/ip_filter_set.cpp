/*
 * Keeps the filters that are open at the device in step with a wanted list. A change edits wanted_
 * under the mutex, then Apply compares the two lists, makes one call to the device and compares
 * again until nothing differs. The mutex is released during that call, so applying_ marks that a
 * thread is at the device.
 */
#include "tvcontrol/ip/ip_filter_set.h"

#include <optional>

#include "platform/text.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

auto SameAs(const IpFilterRecord& a) {
  return [&a](const IpFilterRecord& b) {
    return a.platform_id == b.platform_id && a.port == b.port && FieldText(a.address) == FieldText(b.address);
  };
}

std::optional<IpFilterRecord> FirstNotIn(const IpFilterSet::Filters& filters, const IpFilterSet::Filters& others) {
  for (const IpFilterRecord& filter : filters) {
    if (std::ranges::none_of(others, SameAs(filter))) return filter;
  }
  return std::nullopt;
}

}  // namespace

bool IpFilterSet::Add(const IpFilterRecord& filter) {
  std::unique_lock lock(mutex_);
  if (std::ranges::none_of(wanted_, SameAs(filter))) wanted_.push_back(filter);
  return Apply(lock);
}

void IpFilterSet::Remove(const IpFilterRecord& filter) {
  std::unique_lock lock(mutex_);
  std::erase_if(wanted_, SameAs(filter));
  Apply(lock);
}

void IpFilterSet::Replace(Filters filters) {
  std::unique_lock lock(mutex_);
  wanted_ = std::move(filters);
  Apply(lock);
}

bool IpFilterSet::Apply(std::unique_lock<std::mutex>& lock) {
  // True here says only that the change is left to the thread at the device, not that the filter
  // is open.
  if (applying_) return true;
  const auto ask = [&](auto operation, const IpFilterRecord& filter) {
    applying_ = true;
    lock.unlock();
    const HRESULT result = Guarded([&] {
      const auto device = device_.Get();
      return device ? (*device.*operation)(&filter) : E_FAIL;
    });
    lock.lock();
    applying_ = false;
    return Succeeded(result);
  };
  for (bool all_opened = true;;) {
    if (const auto surplus = FirstNotIn(open_, wanted_)) {
      ask(&IDVBHSourceDevice::RemoveIpFilter, *surplus);
      std::erase_if(open_, SameAs(*surplus));
    } else if (const auto missing = FirstNotIn(wanted_, open_); !missing) {
      return all_opened;
    } else if (ask(&IDVBHSourceDevice::AddIpFilter, *missing)) {
      open_.push_back(*missing);
    } else {
      // Without this the loop would ask for the refused filter forever. With A open and B refused,
      // the wanted list shrinks from A, B to A and the result is false.
      std::erase_if(wanted_, SameAs(*missing));
      all_opened = false;
    }
  }
}

}  // namespace zvmp
