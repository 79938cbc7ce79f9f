// zvtv on the files that users bring: packets of every size, files that cannot be read, and guides that come in
// bursts.

#include <sys/stat.h>

#include <map>
#include <set>

#include <gmock/gmock.h>

#include "broadcast/descriptors.h"
#include "broadcast/loop.h"
#include "broadcast/tables.h"
#include "system/zvtv.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr size_t kPacket = 188;

// Each packet after a 4-byte time code, or before 16 parity bytes.
Bytes Framed(ByteSpan packets, size_t period) {
  Bytes framed;
  for (size_t at = 0; at + kPacket <= packets.size(); at += kPacket) {
    const auto number = static_cast<uint32_t>(at / kPacket);
    for (int byte = 3; period == kPacket + 4 && byte >= 0; --byte) framed.push_back(uint8_t(number >> 8 * byte));
    Append(framed, packets.subspan(at, kPacket));
    if (period == kPacket + 16) framed.resize(framed.size() + 16, uint8_t(number * 7));
  }
  return framed;
}

// What a scan finds of each service. Which present and following events a scan catches depends on how far each
// channel's step had come when they arrived, so they are left out.
auto Found(const Outcome& scan) {
  std::vector<std::tuple<std::string, uint32_t, std::string, std::string, decltype(ListedService::components)>>
      found;
  for (const ListedService& service : scan.Services())
    found.emplace_back(service.name, service.service_id, service.channel, service.locator, service.components);
  return found;
}

TEST(CaptureFiles, ACaptureOfTimeCodedOrParityPacketsScansAsThePlainOne) {
  const TempFolder folder;
  const Bytes plain = ReadFile(CapturePath("dvbt-italy.ts"));
  const Outcome expected = RunZvtv({"scan", "dvb-t", CapturePath("dvbt-italy.ts"), "--json"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_FALSE(expected.Services().empty());
  for (const size_t period : {kPacket + 4, kPacket + 16}) {
    const fs::path file = folder / ("italy-" + std::to_string(period) + ".ts");
    WriteFile(file, Framed(plain, period));
    const Outcome scan = RunZvtv({"scan", "dvb-t", file, "--json"});
    EXPECT_EQ(scan.status, 0) << period << ": " << scan.err;
    EXPECT_EQ(Found(scan), Found(expected)) << period;
  }
}

TEST(CaptureFiles, ACaptureThatCannotBeReadSaysWhyAndOneWithoutServicesSaysSo) {
  const TempFolder folder;
  WriteFile(folder / "locked.ts", Bytes(10 * kPacket, 0x47));
  chmod((folder / "locked.ts").c_str(), 0);
  fs::create_directories(folder / "folder.ts");
  fs::create_directories(folder / "air" / "474000.ts");
  WriteFile(folder / "air" / "notes.txt", "not a capture");
  WriteFile(folder / "text.ts", std::string(5000, 'x'));
  fs::create_directories(folder / "empty");
  mkfifo((folder / "pipe.ts").c_str(), 0600);
  fs::create_directories(folder / "locked");
  chmod((folder / "locked").c_str(), 0);
  const std::string denied = ": Permission denied\n", folder_text = ": Is a directory\n";
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"scan", "dvb-t", folder / "locked.ts"}, "zvtv: cannot read " + (folder / "locked.ts").string() + denied},
      {{"guide", "dvb-t", folder / "folder.ts"},
       "zvtv: cannot read " + (folder / "folder.ts").string() + folder_text},
      {{"scan", "dvb-t", folder / "air"},
       "zvtv: cannot read " + (folder / "air" / "474000.ts").string() + folder_text},
      {{"open", folder / "locked.ts"}, "zvtv: cannot read " + (folder / "locked.ts").string() + denied},
      {{"open", folder / "folder.ts"}, "zvtv: cannot read " + (folder / "folder.ts").string() + folder_text},
      {{"play", "dvb-t", folder / "locked"}, "zvtv: cannot read " + (folder / "locked").string() + denied},
      {{"scan", "dvb-t", folder / "pipe.ts"},
       "zvtv: cannot read " + (folder / "pipe.ts").string() + ": not a regular file\n"},
      {{"scan", "dvb-t", folder / "text.ts"}, "zvtv: no services\n"},
      {{"scan", "dvb-t", folder / "empty"}, "zvtv: no services\n"},
  };
  for (const auto& [arguments, error] : cases) {
    const Outcome outcome = RunZvtvUnprivileged(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments.back();
    EXPECT_EQ(outcome.err, error);
  }
}

// The distinct events of each service in EN 300 468 EIT sections of these tables, on PID 0x12 of a capture of
// 188-byte packets.
std::map<uint16_t, std::set<uint16_t>> EventsIn(ByteSpan capture, const std::set<uint8_t>& tables) {
  Bytes payload;  // Of the EIT packets, from the first that starts a section.
  for (; capture.size() >= kPacket; capture = capture.subspan(kPacket)) {
    const ByteSpan packet = capture.first(kPacket);
    const bool unit_start = (packet[1] & 0x40) != 0;
    if ((packet[1] & 0x1F) != 0 || packet[2] != 0x12 || (payload.empty() && !unit_start)) continue;
    size_t at = 4 + ((packet[3] & 0x20) != 0 ? 1 + packet[4] : 0);
    if (payload.empty())
      at += 1 + packet[at];  // The pointer field.
    else if (unit_start)
      ++at;
    Append(payload, packet.subspan(at));
  }
  std::map<uint16_t, std::set<uint16_t>> events;
  const auto u16 = [&](size_t at) { return static_cast<uint16_t>(payload[at] << 8 | payload[at + 1]); };
  for (size_t at = 0; at + 3 <= payload.size();) {
    // Stuffing fills a packet after the last section that ends in it.
    if (payload[at] == 0xFF) {
      ++at;
      continue;
    }
    const size_t end = at + 3 + (u16(at + 1) & 0xFFF);
    if (end > payload.size()) break;
    if (tables.contains(payload[at])) {
      // After the 14-byte header, events of 12 bytes and their descriptors, up to the CRC.
      for (size_t event = at + 14; event + 12 <= end - 4; event += 12 + (u16(event + 10) & 0xFFF))
        events[u16(at + 3)].insert(u16(event));
    }
    at = end;
  }
  return events;
}

// A multiplex of two services, whose eight-day schedule comes round once in four bursts, 6 s apart, as real ones
// do. At twice the pace zvtv sees 3 s without a new program between two bursts.
TEST(CaptureFiles, TheGuideOfACaptureWhoseScheduleComesInBurstsIsWhole) {
  using namespace broadcast;
  constexpr uint16_t kTs = 0x2001, kNetwork = 0x233A, kPcrPid = 0x101;
  constexpr uint16_t kServices[] = {1, 2};
  Loop loop(24s);
  Pat pat = {kTs};
  Sdt sdt = {kTs, kNetwork};
  std::vector<Bytes> schedule, present_following;
  for (const uint16_t id : kServices) {
    pat.programs.push_back({id, static_cast<uint16_t>(0x100 * id)});
    sdt.services.push_back({id, ServiceDescriptor(kTelevisionService, "Test", "Service " + std::to_string(id))});
    loop.AddSections(static_cast<uint16_t>(0x100 * id),
                     {Section(Pmt{id, kPcrPid, {}, {{kAvcStream, static_cast<uint16_t>(0x100 * id + 1)}}})},
                     Loop::kOften);
    Eit eit = {id, kTs, kNetwork};
    for (uint16_t hour = 0; hour < 8 * 24; hour += 2) {
      eit.events.push_back({.event_id = static_cast<uint16_t>(1000 * id + hour),
                            .start = MakeTime(2026, 2, 1) + std::chrono::hours(hour),
                            .duration = 2h,
                            .descriptors = ShortEventDescriptor("eng", "Hour " + std::to_string(hour))});
    }
    std::ranges::copy(ScheduleSections(eit), std::back_inserter(schedule));
    std::ranges::copy(PresentFollowingSections(eit), std::back_inserter(present_following));
  }
  const Nit nit = {kNetwork, NetworkNameDescriptor("Test"), {{kTs, kNetwork}}};
  loop.AddSections(kPatPid, {Section(pat)}, Loop::kOften)
      .AddSections(kSdtPid, {Section(sdt)}, Loop::kOften)
      .AddSections(kNitPid, {Section(nit)}, Loop::kOften)
      .AddSections(kEitPid, present_following, Loop::kOften)
      .AddClock(kPcrPid);
  constexpr int kBursts = 4;
  for (int burst = 0; burst < kBursts; ++burst) {
    const size_t from = schedule.size() * burst / kBursts, to = schedule.size() * (burst + 1) / kBursts;
    loop.AddSectionsAt(Ticks(3s + 6s * burst), kEitPid, {schedule.begin() + from, schedule.begin() + to});
  }
  const TempFolder folder;
  const Bytes capture = loop.Build();
  WriteFile(folder / "bursts.ts", capture);

  // The tables that a DVB receiver keeps: present and following, and the first two of the schedule.
  const auto expected = EventsIn(capture, {0x4E, 0x50, 0x51});
  ASSERT_EQ(expected.size(), 2u);
  const Outcome guide = Zvtv({"guide", "dvb-t", folder / "bursts.ts", "--json"}, 2).Finish();
  ASSERT_EQ(guide.status, 0) << guide.err;
  const auto listed = guide.Services();
  ASSERT_EQ(listed.size(), 2u);
  for (const ListedService& service : listed) {
    std::set<uint16_t> ids;
    for (const auto& program : service.programs) ids.insert(static_cast<uint16_t>(program.id));
    const auto& wanted = expected.at(static_cast<uint16_t>(service.service_id));
    EXPECT_EQ(ids, wanted) << service.name << " " << ids.size() << " of " << wanted.size();
  }
}

}  // namespace
}  // namespace zvmp::test
