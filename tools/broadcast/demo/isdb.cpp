// ISDB-T in Japan: two broadcasters, on UHF channels 27 and 21. Each sends its station in full segment, with a data
// carousel, and again in one segment.

#include "broadcast/data_carousel.h"
#include "broadcast/demo/standards.h"
#include "broadcast/demo/stations.h"
#include "broadcast/descriptors.h"

namespace zvmp::broadcast {
namespace {

constexpr char kLanguage[] = "jpn";
// Added once, in IsdbDemo, so the functions below it work in local time and must not add it again.
constexpr std::chrono::hours kJapanStandardTime{9};
// The streams follow from 0x101 and have to end before the carousel's PID, 0x140.
constexpr uint16_t kFullSegmentPmtPid = 0x100;
constexpr uint16_t kCarouselPid = 0x140;
constexpr uint16_t kOneSegmentFirstPid = 0x181;
// Equals 0x180. The service ids in kBroadcasters have these bits clear, so OR turns 0x0400 into
// 0x0580 and the two services stay distinct.
constexpr uint16_t kOneSegmentServiceType = 3 << 7;  // In the service_id (ARIB TR-B14).
constexpr uint16_t kKantoAreaCode = 0x5A5;

struct Broadcaster {
  size_t station;
  uint32_t kilohertz;
  uint16_t network_id;  ///< Also that of its one transport stream.
  uint16_t service_id;
  const char16_t* name;
  const char16_t* slogan;  ///< Ends the title of each program.
};
// `station` is an index into Stations(), not a station number: 0 is the station with number 1.
constexpr Broadcaster kBroadcasters[] = {{0, 557143, 0x7FE0, 0x0400, u"Zelvanてれび", u"のじかん"},
                                         {1, 521143, 0x7FE1, 0x0408, u"Zelvanにゅうす", u"をおとどけ"}};

// Widens byte by byte, which is right for ASCII alone; text beyond it has to come in through
// `ending`, already in UTF-16.
Text Arib(const std::string& ascii, std::u16string_view ending = {}) {
  return AribText(std::u16string(ascii.begin(), ascii.end()).append(ending));
}

// The service id is a parameter because both services carry the same programs, and each needs an
// EIT under its own id.
Eit GuideOf(const Broadcaster& broadcaster, uint16_t service_id, Time local_time) {
  Eit eit = {service_id, broadcaster.network_id, broadcaster.network_id};
  for (const Program& program : ProgramsOf(Stations()[broadcaster.station], local_time)) {
    eit.events.push_back(
        {program.id, program.start, program.duration,
         ShortEventDescriptor(kLanguage, Arib(program.title, broadcaster.slogan), Arib(program.summary))});
  }
  return eit;
}

// The page declares EUC-JP, and its bytes go in unconverted. That holds while station names are
// ASCII, which is the same in both.
DataCarousel CarouselOf(const Station& station) {
  const std::string page = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<bml><head><title>" +
                           std::string(station.name) +
                           "</title></head><body><p>Data broadcasting</p></body></bml>\n";
  return {{Bytes(page.begin(), page.end())}};
}

Bytes MultiplexOf(const Broadcaster& broadcaster, Time local_time) {
  const Station& station = Stations()[broadcaster.station];
  const uint16_t network = broadcaster.network_id;
  const uint16_t full = broadcaster.service_id;
  const uint16_t one = full | kOneSegmentServiceType;
  const Text name = AribText(broadcaster.name);
  // Multiplies before it divides, to keep the fraction: 557143 * 7 / 1000 is 3900, while dividing
  // first would give 3899. Carriers lie a seventh of a megahertz above the whole number.
  const auto sevenths_of_megahertz = static_cast<uint16_t>(broadcaster.kilohertz * 7 / 1000);
  // Partial reception names the one-segment service alone, while the TS information lists both.
  const Bytes stream_descriptors =
      Join({IsdbDeliverySystemDescriptor(kKantoAreaCode, {sevenths_of_megahertz}),
            PartialReceptionDescriptor({one}), TsInformationDescriptor(station.number, name, {full, one})});
  const Sdt sdt = {
      network,
      network,
      {{full, ServiceDescriptor(kTelevisionService, {}, name)},
       {one, ServiceDescriptor(kDataService, {}, AribText(std::u16string(broadcaster.name) + u"わんせぐ"))}}};

  Loop loop;
  loop.AddSections(kPatPid,
                   {Section(Pat{network, {{0, kNitPid}, {full, kFullSegmentPmtPid}, {one, kOneSegPmtPid}}})},
                   Loop::kOften);
  loop.AddSections(kNitPid,
                   {Section(Nit{network, NetworkNameDescriptor(name), {{network, network, stream_descriptors}}})},
                   Loop::kOften);
  loop.AddSections(kSdtPid, {Section(sdt)});
  // The time is local already, so no offset descriptor goes with it.
  loop.AddSections(kTimePid, {Section(Tot{local_time})});

  Pmt pmt = AddStation(loop, station, ClipOf(station), full, kFullSegmentPmtPid + 1);
  // The carousel is no part of the clip, so AddStation does not know of it. It must be listed
  // here, before the section is made, or receivers would not find its PID.
  pmt.streams.push_back({kDataCarouselStream, kCarouselPid, StreamIdentifierDescriptor(0x40)});
  loop.AddSections(kFullSegmentPmtPid, {Section(pmt)}, Loop::kOften);
  loop.AddSections(kCarouselPid, CarouselSections(CarouselOf(station)));
  loop.AddSections(kEitPid, PresentFollowingSections(GuideOf(broadcaster, full, local_time)));
  loop.AddSections(kEitPid, ScheduleSections(GuideOf(broadcaster, full, local_time)));

  // The same clip at a smaller size, still 16:9, with a label that tells the two pictures apart.
  // It keeps one tone, so a station with two languages sends the first of them here.
  Clip small = ClipOf(station);
  small.label += " 1seg";
  small.width = 256;
  small.height = 144;
  small.tones.resize(1);
  // The argument is evaluated first: AddStation puts the streams into the loop, then its PMT goes
  // out on a PID apart from the full-segment one.
  loop.AddSections(kOneSegPmtPid, {Section(AddStation(loop, station, small, one, kOneSegmentFirstPid))},
                   Loop::kOften);
  // One segment gets present and following events on an EIT PID of its own, and no schedule.
  loop.AddSections(kOneSegEitPid, PresentFollowingSections(GuideOf(broadcaster, one, local_time)));
  return loop.Build();
}

}  // namespace

DemoFiles IsdbDemo(Time now) {
  DemoFiles files;
  for (const Broadcaster& broadcaster : kBroadcasters) {
    // The shift moves program slots as well as the clock, so both are in Japanese time.
    files[std::to_string(broadcaster.kilohertz) + ".ts"] = MultiplexOf(broadcaster, now + kJapanStandardTime);
  }
  return files;
}

}  // namespace zvmp::broadcast
