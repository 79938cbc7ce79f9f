/*
 * Sorts a list of services by the key that the mode selects. Each mode names a function that reads
 * the key from one service. `SortBy` pairs every service with its key, sorts the pairs and writes
 * the services back in the new order.
 */
#include "guide/service_order.h"

#include <tuple>

#include "guide/isdbt_numbering.h"
#include "guide/tv_service.h"

namespace zvmp {
namespace {

using Services = std::vector<ComPtr<ITVService>>;

template <typename ReadKey>
void SortBy(Services& services, bool ascending, ReadKey read_key) {
  using Keyed = std::pair<decltype(read_key(std::declval<ITVService&>())), ComPtr<ITVService>>;
  std::vector<Keyed> keyed;
  for (const auto& service : services) keyed.emplace_back(read_key(*service), service);
  // Descending order swaps the operands instead of negating the result. Negated, two equal keys
  // would each come before the other, which `std::stable_sort` does not allow.
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const Keyed& a, const Keyed& b) {
    return ascending ? a.first < b.first : b.first < a.first;
  });
  std::ranges::transform(keyed, services.begin(), &Keyed::second);
}

std::u16string NameKey(ITVService& service) {
  // A service whose text cannot be read sorts as an empty name. Code units are compared, so "Z"
  // comes before "a".
  return TextOf(service, &ITVService::GetText2).value_or(u"").substr(0, kMaxPath);
}

// Compared as signed: 0xFFFFFFFF counts as -1 and comes before 1.
int32_t NumberKey(ITVService& service) { return static_cast<int32_t>(ValueOf(service, &ITVService::GetNumber)); }

// The remote-control key counts first. Services of other standards count as key 0, which keeps the order strict in
// a mixed list.
std::pair<uint32_t, uint32_t> ChannelKey(ITVService& service) {
  const uint32_t number = WordProperty(service, TVServiceChannelNumber).value_or(0);
  return {Query<IISDBTTVService>(&service) ? isdbt::KeyOfNumber(number) : 0, number};
}

std::tuple<int32_t, int32_t, int32_t> IsdbtOrderKey(ITVService& service) {
  const auto order = static_cast<int32_t>(WordProperty(service, ISDBTServiceOrder).value_or(0));
  const auto setup = Query<IISDBTTVServiceSetup>(&service);
  // Among services of equal order, those without this interface come after any whose area code is
  // 0 or more, because this mode sorts downwards.
  if (!setup) return {order, -1, -1};
  return {order, ValueOf(*setup, &IISDBTTVServiceSetup::GetAreaCode),
          ValueOf(*setup, &IISDBTTVServiceSetup::GetServiceSubcode)};
}

}  // namespace

void SortServiceList(Services& services, uint32_t mode, bool ascending) {
  switch (mode) {
    case kSortByName: return SortBy(services, ascending, NameKey);
    case kSortByNumber: return SortBy(services, ascending, NumberKey);
    case kSortByChannelNumber: return SortBy(services, ascending, ChannelKey);
    // Sorts from the highest down, whatever `ascending` says.
    case kSortByIsdbtOrder: return SortBy(services, false, IsdbtOrderKey);
    default: return;
  }
}

}  // namespace zvmp
