/*
 * Copies what the guide's objects tell about a service into plain entries, and prints such entries
 * as a table of channels, a list of programs or a JSON array. `ReadService` makes the calls on
 * those objects, so the printers need nothing but the entries. The entries hold text as it came:
 * the two listings pass names, titles and locators through `Printable`, while the JSON escapes its
 * strings with `Quoted`.
 */
#include "listing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "text_width.h"
#include "zvmp/cmmb_service.h"

namespace zvtv {
namespace {

/// A CMMB service's number carries its frequency above the service id; a service id is 16 bits everywhere.
constexpr uint32_t kServiceIdMask = 0xFFFF;
/// The width of the column of names, which a longer name goes beyond.
constexpr size_t kNameColumns = 24;

// The table is indexed by the category's numeric value, so its order has to follow the
// enumeration. A value past its end gives "unknown" instead of a read outside the table.
const char* NameOf(ComponentCategory category) {
  constexpr const char* kNames[] = {"other",   "video",       "audio", "text", "subtitle",
                                    "caption", "superimpose", "dsmcc", "data"};
  const auto index = static_cast<size_t>(category);
  return index < std::size(kNames) ? kNames[index] : "unknown";
}

// A year of 0 stands for a time that was not given, and yields an empty text. The zero-padded
// fields run from year to second, so comparing two texts compares their times, on which the sort
// in `ReadService` relies.
std::string TimeText(const SYSTEMTIME& time) {
  if (time.year == 0) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

uint32_t SecondsOf(const ComPtr<ITVSchedule>& schedule) {
  using namespace std::chrono;
  const auto time_of_day = [](const SYSTEMTIME& t) {
    return hours(t.hour) + minutes(t.minute) + seconds(t.second);
  };
  const auto moment = [&](const SYSTEMTIME& t) {
    // Whole dates are compared, not times of day alone, so a program from 23:30 to 00:15 on the
    // next day lasts 2700 seconds.
    return sys_days(year(t.year) / t.month / t.day) + time_of_day(t);
  };
  seconds length = time_of_day(ValueOf(schedule, &ITVSchedule::GetDuration));
  const SYSTEMTIME start = ValueOf(schedule, &ITVSchedule::GetStart);
  const SYSTEMTIME end = ValueOf(schedule, &ITVSchedule::GetEnd);
  // The guide of DVB-H gives no duration.
  if (length == 0s && start.year != 0 && end.year != 0) length = std::max(moment(end) - moment(start), 0s);
  return static_cast<uint32_t>(length.count());
}

std::string ChannelText(const ComPtr<ITVService>& service) {
  // The array starts zeroed, so if the property call writes nothing the channel is an empty text.
  // The size passed is in bytes, not in characters.
  char16_t text[kMaxPath] = {};
  uint32_t size = sizeof text;
  service->GetProperty(TVServiceChannelText, text, &size);
  return ToUtf8(text);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const unsigned char c : text) {
    char escape[8];
    std::snprintf(escape, sizeof escape, c < ' ' ? "\\u%04x" : c == '"' || c == '\\' ? "\\%c" : "%c", c);
    quoted += escape;
  }
  return quoted + '"';
}

// Calls `print` with each item and the comma that has to go before it.
template <typename Items, typename Print>
void PrintList(const Items& items, Print print) {
  // The first item is known by its address, so `items` has to be contiguous and offer `data()`. An
  // empty list prints nothing.
  for (const auto& item : items) print(&item == items.data() ? "" : ",", item);
}

}  // namespace

ServiceEntry ReadService(const ComPtr<ITVService>& service) {
  const uint32_t number = ValueOf(service, &ITVService::GetNumber);
  // Elsewhere than in CMMB, the "name" is that of the multiplex.
  const auto get_name = service.As<ICMMBTVService>() ? &ITVService::GetName : &ITVService::GetText2;
  ServiceEntry entry = {.name = TextOf(service, get_name),
                        .service_id = number != kNoId ? number & kServiceIdMask : 0,
                        .channel = ChannelText(service),
                        .locator = TextOf(service, &ITVService::GetText3)};
  for (const auto& component : ItemsOf(service.As<ITVServiceSetup>(), &ITVServiceSetup::EnumComponents)) {
    ComponentEntry& added = entry.components.emplace_back(ComponentEntry{ValueOf(component, &IComponent::GetPid)});
    // A component whose type cannot be had stays in the list, with the category it has by default.
    if (ComPtr<IComponentType> type; Succeeded(component->GetType(type.Put()))) type->GetCategory(&added.category);
  }
  for (const auto& program : ItemsOf(service, &ITVService::EnumPrograms)) {
    // A program gives one entry for each of its schedules, all with its id and title, and none if
    // it has no schedule.
    for (const auto& schedule : ItemsOf(program, &ITVProgram::EnumSchedules)) {
      entry.programs.push_back({.id = ValueOf(program, &ITVProgram::GetId1),
                                .start = TimeText(ValueOf(schedule, &ITVSchedule::GetStart)),
                                .seconds = SecondsOf(schedule),
                                .title = TextOf(program, &ITVProgram::GetName)});
    }
  }
  // Programs without a start have an empty text and so come first. Those that start together keep
  // the order in which the guide gave them.
  std::ranges::stable_sort(entry.programs, {}, &ProgramEntry::start);
  return entry;
}

std::string Printable(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto at = [&](size_t index) { return static_cast<unsigned char>(text[index]); };
    // In UTF-8 the controls U+0080 to U+009F are 0xC2 and a byte below 0xA0, and one space
    // replaces both bytes. The second byte alone proves nothing: 0x9B also ends the letter U+015B,
    // which is 0xC5 0x9B. At the last byte, `at(i + 1)` reads the string's terminator, which is
    // allowed.
    const bool c1_control = at(i) == 0xC2 && at(i + 1) < 0xA0;
    if (at(i) < ' ' || c1_control) text.replace(i, c1_control ? 2 : 1, " ");
  }
  return text;
}

void PrintChannels(const std::vector<ServiceEntry>& services) {
  std::printf("%3s  %-7s  %5s  %s  %s\n", "#", "channel", "id", PadToWidth("name", kNameColumns).c_str(),
              "locator");
  int position = 0;
  for (const ServiceEntry& service : services) {
    // The position counts from 1, as `--service` does. The name is padded beforehand because the
    // field widths of printf count bytes, which would shift the locator after a name with
    // multi-byte characters.
    std::printf("%3d  %-7s  %5u  %s  %s\n", ++position, service.channel.c_str(), service.service_id,
                PadToWidth(Printable(service.name), kNameColumns).c_str(), Printable(service.locator).c_str());
  }
}

void PrintGuide(const std::vector<ServiceEntry>& services) {
  for (const ServiceEntry& service : services) {
    std::printf("\n%s\n", Printable(service.name).c_str());
    if (service.programs.empty()) std::puts("  (no programs)");
    // Each program is copied, as its start is changed for display.
    for (ProgramEntry program : service.programs) {
      std::ranges::replace(program.start, 'T', ' ');
      // The precision of 16 cuts the seconds off, so "2026-01-31 20:00:00" shows as "2026-01-31
      // 20:00", and a missing start leaves the column blank. Minutes are rounded down: 5430
      // seconds show as 90.
      std::printf("  %-16.16s  %3u min  %s\n", program.start.c_str(), program.seconds / 60,
                  Printable(program.title).c_str());
    }
  }
}

void PrintJson(const std::vector<ServiceEntry>& services) {
  std::printf("[");
  PrintList(services, [](const char* comma, const ServiceEntry& service) {
    std::printf("%s\n {\"name\": %s, \"service_id\": %u, \"channel\": %s, \"locator\": %s,\n  \"components\": [",
                comma, Quoted(service.name).c_str(), service.service_id, Quoted(service.channel).c_str(),
                Quoted(service.locator).c_str());
    PrintList(service.components, [](const char* comma, const ComponentEntry& component) {
      // A CMMB component has no PID.
      const std::string pid = component.pid == kNoId ? "null" : std::to_string(component.pid);
      std::printf("%s\n   {\"pid\": %s, \"category\": \"%s\"}", comma, pid.c_str(), NameOf(component.category));
    });
    std::printf("],\n  \"programs\": [");
    PrintList(service.programs, [](const char* comma, const ProgramEntry& program) {
      // The temporary strings from `Quoted` live until the call of printf ends, so their `c_str()`
      // may be passed directly but not kept. A missing start becomes a bare null, not an empty
      // string.
      std::printf("%s\n   {\"id\": %u, \"start\": %s, \"seconds\": %u, \"title\": %s}", comma, program.id,
                  program.start.empty() ? "null" : Quoted(program.start).c_str(), program.seconds,
                  Quoted(program.title).c_str());
    });
    std::printf("]}");
  });
  std::printf("\n]\n");
}

}  // namespace zvtv
