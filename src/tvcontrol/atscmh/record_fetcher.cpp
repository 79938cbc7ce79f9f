/*
 * Reads the engine's service records once, at construction, and matches them to listed services;
 * schedules are asked of the engine on each call, so it must outlive the fetcher. Also turns the
 * saved platform entries into bytes and back, and announces an entry's folder and name to the
 * engine.
 */
#include "tvcontrol/atscmh/record_fetcher.h"

#include "framework/locator.h"
#include "tvcontrol/channel_list.h"

namespace zvmp {
namespace {

// Whatever number an engine announces.
constexpr uint32_t kMostRecords = 1024;
constexpr uint32_t kMostScheduleEntries = 64;

/// What `read(&count, items)` writes into that much room; nothing when it fails.
template <typename Item, typename Read>
std::vector<Item> ReadItems(uint32_t room, Read read) {
  std::vector<Item> items(room);
  uint32_t count = room;
  // With room for 64, a count of 10 keeps 10 items and a count of 100 keeps 64. Without room,
  // nothing is read.
  items.resize(room > 0 && read(&count, items.data()) == ZVMP_OK ? std::min(count, room) : 0);
  return items;
}

}  // namespace

void ServiceGuideEntry::Announce(IServiceGuideEngine& engine) const {
  const auto set = [&engine](ServiceGuideParameter id, const char16_t* text) {
    // The value passed is the pointer itself, so the size is that of a pointer, not of the text.
    engine.SetParameter(id, &text, sizeof text);
  };
  set(ServiceGuideParameter::kFolder, folder.c_str());
  set(ServiceGuideParameter::kPlatformName, platform_name.c_str());
}

Bytes WriteGuideEntries(std::span<const ServiceGuideEntry> entries) {
  ByteWriter out;
  // No count is written, so the reader goes on to the end of the payload.
  for (const auto& [platform_name, folder, locator] : entries)
    WriteLocator(out.TextField(platform_name, kMaxPath).TextField(folder, kMaxPath), locator);
  return out.Take();
}

std::vector<ServiceGuideEntry> ReadGuideEntries(ByteSpan payload) {
  std::vector<ServiceGuideEntry> entries;
  for (BitReader in(payload); !in.AtEnd();) {
    // Braces evaluate from left to right, which keeps the reads in the order of WriteGuideEntries.
    // Parentheses would not guarantee it.
    ServiceGuideEntry entry = {ReadTextField(in, kMaxPath), ReadTextField(in, kMaxPath), ReadLocator(in)};
    // An incomplete entry ends the reading, but those before it are kept.
    if (!in.Ok()) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

CEsgRecordFetcher::CEsgRecordFetcher(IServiceGuideEngine& engine, const std::optional<TuneLocator>& locator)
    : engine_(engine), locator_(locator) {
  uint32_t announced = 0;
  if (engine.GetRecordCount(kServiceRecordKind, &announced) != ZVMP_OK) return;
  // If 3000 records are announced, room is made for 1024. A failed read leaves the list empty.
  records_ = ReadItems<ServiceGuideRecord>(std::min(announced, kMostRecords), [&](uint32_t* count, auto* records) {
    return engine.GetRecords(kServiceRecordKind, count, records);
  });
}

bool CEsgRecordFetcher::Describes(const ServiceGuideRecord& record, CTVService& service) const {
  if (service.Id1() != record.first_id || service.Number() != record.second_id) return false;
  // Without a locator the two ids decide alone. With one, equal ids on channels 20 and 21, or on
  // two platforms of one channel, are different services.
  if (!locator_) return true;
  const TuneLocator place = ValueOf(service, &ITVService::GetLocator);
  return LocatorPathEquals(place, *locator_) && place.trailing_value == locator_->trailing_value;
}

std::vector<ServiceGuideScheduleEntry> CEsgRecordFetcher::ScheduleOf(const ServiceGuideRecord& record) const {
  return ReadItems<ServiceGuideScheduleEntry>(kMostScheduleEntries, [&](uint32_t* count, auto* entries) {
    return engine_.GetRecordBody(record.first_id, record.second_id, count, 0, 0, entries);
  });
}

}  // namespace zvmp
