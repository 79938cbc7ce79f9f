// The parser's stores, progress and export, section by section.
#include "si/epg/epg_parser.h"

#include <gmock/gmock.h>

#include "epg_broadcast.h"
#include "platform/format.h"
#include "si/epg/genre.h"
#include "support/test_clock.h"

namespace zvmp::si {
namespace {

using namespace test;
using enum EpgCode;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

std::string Show(const SYSTEMTIME& t) {
  return Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// `parser_` is empty until a test calls Start() or StartDvb(). From then on the parser's reports
// gather as text in `reports_` until TakeReports() fetches them, so a test can check both what was
// announced and what the service list holds.
class EpgParser : public testing::Test {
 protected:
  void Start(EpgStandard standard) {
    // Cleared before the old parser is replaced, so a report made while the new one is built is
    // kept.
    reports_.clear();
    parser_.emplace(
        lock_, [this](EpgCode code, const EpgPayload& data) { reports_[code].push_back(Describe(data)); },
        standard);
  }
  void StartDvb(const Sections& sections) {
    Start(EpgStandard::kDvb);
    Feed(sections);
  }

  /// Answers how many were taken.
  size_t Feed(const Sections& sections) {
    return static_cast<size_t>(std::ranges::count_if(sections, [this](const OnAir& sent) {
      return parser_->ParseSection(sent.section, sent.pid) == StoreResult::kTaken;
    }));
  }
  size_t FeedEit(std::vector<air::Eit::Event> events, uint8_t table_id, air::Numbering numbering = {}) {
    return Feed({{air::kEitPid, Section(air::Eit{1, kTsid, kOnid, std::move(events), table_id}, numbering)}});
  }

  // Leaves an empty list behind, so the next call shows only what came in between.
  std::vector<std::string> TakeReports(EpgCode code) { return std::exchange(reports_[code], {}); }
  std::vector<std::string> TakeStates() { return TakeReports(ZVMP_EV_EPG_StateChanged); }
  EpgServiceInfo FirstService() { return parser_->GetServiceList().services.at(0).info; }
  // A copy, since the list that holds the events is a temporary.
  EpgEventList Events() { return *parser_->GetServiceList().services.at(0).events; }
  /// Such as "20:00 News", with a "P" or an "F" after the present and the following event.
  std::vector<std::string> Guide() {
    std::vector<std::string> lines;
    for (const EpgEventInfo& event : Events()) {
      // Indexed by the value of `kind`, so 1 has to be the present event and 2 the following one.
      const char* marks[] = {"", " P", " F", ""};
      lines.push_back(Format("%02d:%02d %s%s", event.start.hour, event.start.minute, event.titles.at(0).text,
                             marks[static_cast<size_t>(event.kind)]));
    }
    return lines;
  }

  TestClock clock_;
  CriticalSection lock_;
  std::optional<EPG_Parser> parser_;

 private:
  static std::string Describe(const EpgPayload& data) {
    // The payload's type picks the form: states and numbers in decimal, PIDs in hex with a
    // semicolon after each, so {0x150} becomes "150;". A type not named here gives an empty text.
    if (const auto* state = std::get_if<EpgState>(&data)) return Format("%d", *state);
    if (const auto* number = std::get_if<uint32_t>(&data)) return Format("%d", *number);
    if (const auto* text = std::get_if<std::u16string_view>(&data)) return ToUtf8(*text);
    if (const auto* code = std::get_if<LanguageCode>(&data)) return code->data();
    if (const auto* time = std::get_if<SYSTEMTIME>(&data)) return Show(*time);
    std::string pids;
    if (std::holds_alternative<PidSpan>(data)) {
      for (const uint32_t pid : std::get<PidSpan>(data)) pids += Format("%x;", pid);
    }
    return pids;
  }

  std::map<EpgCode, std::vector<std::string>> reports_;
};

// Sections.

TEST_F(EpgParser, TellsNewSectionsFromRepeatedDamagedAndForeignOnes) {
  // Without sections, so the first steps run while no stream is known.
  StartDvb({});
  const auto pat = [](uint16_t stream, uint16_t pid, air::Numbering numbering = {}) {
    return Section(air::Pat{stream, {{1, pid}}}, numbering);
  };
  Bytes damaged = pat(kTsid, 0x101);
  // Byte 9 is the low byte of the first program number, after eight bytes of header; the CRC no
  // longer fits.
  damaged[9] ^= 1;
  // A repeated event section is told by its CRC field before its CRC is checked, so a damaged one is a repeat.
  Bytes damaged_repeat = Section(air::Eit{1, kTsid, kOnid});
  damaged_repeat[11] ^= 1;  // original_network_id
  // Each step counts on the ones before it: the event section that is refused at first is taken
  // once a PAT has named the stream.
  const struct {
    Bytes section;
    StoreResult result;
  } steps[] = {
      {{}, StoreResult::kNoSection},
      {damaged, StoreResult::kBadCrc},
      {pat(kTsid, 0x101, {.current = false}), StoreResult::kNotTaken},
      {Section(air::Eit{1, kTsid, kOnid}), StoreResult::kNotTaken},  // The stream is not known yet.
      {pat(kTsid, 0x101), StoreResult::kTaken},
      {pat(kTsid, 0x101), StoreResult::kNotTaken},
      {pat(kTsid, 0x102), StoreResult::kTaken},  // Other bytes under the same version.
      {pat(kTsid + 1, 0x101), StoreResult::kOtherPat},
      {Section(air::Sdt{kTsid + 1, kOnid}), StoreResult::kNotTaken},
      {Section(air::Eit{1, kTsid + 1, kOnid}), StoreResult::kNotTaken},
      {Section(air::Eit{1, kTsid, kOnid}), StoreResult::kTaken},
      {Section(air::Eit{1, kTsid, kOnid}), StoreResult::kNotTaken},
      {damaged_repeat, StoreResult::kNotTaken},
  };
  // All are sent on the EIT PID, the PATs too, so here the table ID alone tells what a section is.
  // The index of a failing step is printed.
  for (const auto& step : steps)
    EXPECT_EQ(parser_->ParseSection(step.section, air::kEitPid), step.result) << &step - steps;
}

TEST_F(EpgParser, KeepsTheEventTablesOfItsStandard) {
  const struct {
    EpgStandard standard;
    const char* language;
    uint16_t pid;
    uint8_t table_id;
    bool kept;
  } cases[] = {
      {EpgStandard::kGeneric, "", 0x27, 0x4E, true},
      {EpgStandard::kGeneric, "", 0x12, 0x50, false},
      {EpgStandard::kDvb, "", 0x12, 0x51, true},
      {EpgStandard::kDvb, "", 0x12, 0x52, false},
      {EpgStandard::kDvb, "", 0x27, 0x4E, false},
      {EpgStandard::kIsdbOneSegment, "", 0x27, 0x4E, true},
      {EpgStandard::kIsdbOneSegment, "", 0x12, 0x4E, false},
      {EpgStandard::kIsdb, "JPN", 0x12, 0x58, false},
      {EpgStandard::kIsdb, "por", 0x12, 0x58, true},
      {EpgStandard::kIsdb, "por", 0x26, 0x4F, false},
      {EpgStandard::kIsdb, "eng", 0x26, 0x4F, true},
      {EpgStandard::kAtsc, "", 0x12, 0x4E, false},
      {EpgStandard::kDvbWithoutEvents, "", 0x12, 0x4E, false},
      {EpgStandard{0x12345}, "", 0x12, 0x4E, false},
  };
  for (const auto& c : cases) {
    Start(c.standard);
    // Comes after Start(), which makes a new parser. The language picks the ISDB variant: "por"
    // keeps table 0x58 on PID 0x12, "JPN" does not.
    parser_->Locale().SetLanguage(MakeLanguageCode(c.language));
    Feed(DvbMultiplex().Pat());
    EXPECT_EQ(Feed({{c.pid, Section(air::Eit{1, kTsid, kOnid, {}, c.table_id})}}), c.kept) << &c - cases;
  }
}

// Progress.

TEST_F(EpgParser, GivesUpAMissingPmtOnlyAsItsStandardAllows) {
  const DvbMultiplex multiplex;
  // The PMT of program 1 again and again; that of program 2 never comes.
  const auto repeat_one_pmt = [&](size_t times) { return Feed(Sections(times, multiplex.Pmts().front())); };
  StartDvb(multiplex.Pat());
  // While the other PMT is awaited a repeated one counts as taken, and in DVB even 50 of them do
  // not end the wait.
  EXPECT_EQ(repeat_one_pmt(50), 50u);
  EXPECT_THAT(TakeStates(), ElementsAre("1", "300", "301"));
  EXPECT_FALSE(parser_->GetServiceList().transport_stream);
  // Ends the wait by hand. The second call leaves the state at 400, and program 2, which has no
  // PMT, is left out of the list.
  parser_->SetState400();
  parser_->SetState400();
  EXPECT_THAT(TakeStates(), ElementsAre("400", "400", "400"));
  EXPECT_EQ(parser_->GetServiceList().services.size(), 1u);
  // Neither SDT nor NIT has named the stream, so its ID 0x1004 is shown in decimal.
  EXPECT_EQ(parser_->GetServiceList().transport_stream->name.text, u"4100");

  Start(EpgStandard::kGeneric);
  Feed(multiplex.Pat());
  repeat_one_pmt(10);
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_PmtSettled), IsEmpty());
  // The generic standard gives up after a number of repeats: one of these five ends the wait, and
  // the rest are refused.
  EXPECT_EQ(repeat_one_pmt(5), 1u);
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_PmtSettled), ElementsAre("1"));
  EXPECT_EQ(TakeStates().back(), "400");

  Start(EpgStandard::kDvbWithoutEvents);
  Feed(multiplex.Pat());
  repeat_one_pmt(50);
  EXPECT_EQ(TakeStates().back(), "301");
  // Here time ends the wait, not the count. The PMT sent after it is the section on which the
  // state moves on.
  clock_.Advance(2s);
  repeat_one_pmt(1);
  EXPECT_THAT(TakeStates(), ElementsAre("400"));
}

TEST_F(EpgParser, WaitsOnlyForTheEventTablesThatAServiceSends) {
  const struct {
    uint8_t type;
    bool schedule, present_following;
    const char* after_tables;
    const char* after_present_following;
  } cases[] = {{0x0C, false, false, "503", "503"},
               {0x01, false, false, "502", "502"},
               {0x01, false, true, "502", "503"},
               {0x01, true, true, "502", "502"}};
  const DvbMultiplex one{.services = 1};
  for (const auto& c : cases) {
    StartDvb(one.Pat() + one.Pmts());
    Feed({{air::kSdtPid,
           Section(air::Sdt{
               kTsid, kOnid, {{1, air::ServiceDescriptor(c.type, "", ""), c.schedule, c.present_following}}})}});
    // A data service (0x0C) with no flags is done at once. A television service with no flags
    // still waits, and is at 502 even after an empty present/following table.
    EXPECT_EQ(TakeStates().back(), c.after_tables) << &c - cases;
    // An empty table counts as sent. It completes the service that announces present/following
    // alone, while one that also announces a schedule goes on waiting.
    FeedEit({}, 0x4E);
    EXPECT_THAT(TakeStates(), ElementsAre(c.after_present_following)) << &c - cases;
  }
}

TEST_F(EpgParser, AScheduleIsCompleteOnceEachTableThatItNamesAndTheStandardKeepsHasCome) {
  const DvbMultiplex one{.services = 1};
  const auto schedule = [](uint8_t table_id, uint8_t last_table_id) {
    const air::Eit eit = {.service_id = 1,
                          .transport_stream_id = kTsid,
                          .original_network_id = kOnid,
                          .events = {Titled(table_id, At(1), 5, "Any")},
                          .table_id = table_id,
                          .last_table_id = last_table_id};
    return Sections{{air::kEitPid, Section(eit)}};
  };
  const struct {
    std::vector<Sections> sent;
    const char* state;  // After the last of them.
  } cases[] = {
      {{schedule(0x50, 0x51)}, "502"},
      {{schedule(0x50, 0x51), schedule(0x51, 0x51)}, "503"},
      {{schedule(0x51, 0x51), schedule(0x50, 0x51)}, "503"},
      {{schedule(0x51, 0x51)}, "502"},
      // DVB keeps the first two tables only.
      {{schedule(0x50, 0x53), schedule(0x51, 0x53)}, "503"},
  };
  // The order of the tables does not matter, only whether each from 0x50 up to the last named one
  // has come; a last table of 0x53 counts as 0x51 in DVB.
  for (size_t i = 0; i < std::size(cases); ++i) {
    StartDvb(one.Pat() + one.Pmts() + one.Sdt());
    FeedEit({}, 0x4E);
    for (const Sections& section : cases[i].sent) Feed(section);
    EXPECT_EQ(TakeStates().back(), cases[i].state) << i;
  }
}

TEST_F(EpgParser, ComparesAPatOnlyWhenItsNewVersionIsWhole) {
  const DvbMultiplex three{.services = 3};
  StartDvb(three.Tables());
  TakeStates();
  // Version 1 names the same three programs in two sections. Compared after the first section
  // alone, programs 2 and 3 would seem to be gone.
  Feed(three.Pat({{1, 0x101}}, {1, 0, 1}) + three.Pat({{2, 0x102}, {3, 0x103}}, {1, 1, 1}));
  EXPECT_THAT(TakeStates(), testing::Each("502"));

  // Program 2 only moves, and 4 takes the PID of 3.
  Feed(three.Pat({{1, 0x101}, {2, 0x150}, {4, 0x103}}, {2}));
  EXPECT_THAT(TakeStates(), ElementsAre("600", "700", "501", "502"));
  // Program 3 alone; program 2 is the same service on a new PID.
  EXPECT_EQ(TakeReports(ZVMP_EV_EPG_ServiceRemoved).size(), 1u);
  // 0x103 is in neither report, as it goes from program 3 to program 4 and stays in use.
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_PmtPidsAdded), ElementsAre("150;"));
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_PmtPidsRemoved), ElementsAre("102;"));
  const EpgServiceList list = parser_->GetServiceList();
  ASSERT_EQ(list.services.size(), 2u);
  EXPECT_EQ(list.services[1].info.pmt_pid, 0x150u);
}

TEST_F(EpgParser, KeepsTakingEventsWhenThePatChangesBeforeTheServicesAreKnown) {
  const DvbMultiplex multiplex;
  // The second PAT drops program 2 before any PMT has made it a service, so there is no service to
  // remove and no state 600.
  StartDvb(multiplex.Pat() + multiplex.Pat({{1, 0x101}}, {1}) + multiplex.Pmts() + multiplex.Sdt() +
           multiplex.Eits());
  EXPECT_THAT(TakeStates(), testing::AllOf(Contains("503"), testing::Not(Contains("600"))));
}

// Networks.

TEST_F(EpgParser, FindsItsChannelNumbersWhateverNitCameFirst) {
  const DvbMultiplex multiplex;
  // Version 0 in two sections: the first names a foreign stream only, the channel numbers are in
  // the second.
  const Sections misleading = {
      {air::kNitPid, Section(air::Nit{0x3001, {}, {{77, 88}}}, {0, 0, 1})},
      {air::kNitPid,
       Section(air::Nit{0x3001, {}, {{kTsid, kOnid, air::LogicalChannelDescriptor({{1, 99}, {2, 98}})}}},
               {0, 1, 1})}};
  for (const Sections& nit : {misleading, multiplex.Nit(29)}) {
    Start(EpgStandard::kDvb);
    parser_->Settings().service_order = EpgServiceOrder::kByChannel;
    Feed(nit + multiplex.Pat() + multiplex.Pmts() + multiplex.Sdt());
    EXPECT_THAT(TakeStates(), Contains("500"));
    EXPECT_EQ(parser_->GetServiceList().transport_stream->original_network_id, kOnid);
    EXPECT_EQ(FirstService().key, 0x1004'0002u);
    EXPECT_EQ(FirstService().channel_number, 98u);
  }
  // From the second run only, as Start() clears the reports. Its NIT lists 30 streams, of which 14
  // are over the limit and 16 fit; the parser's own stream is the last of them and must be found
  // all the same.
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_LimitReached),
              testing::AllOf(testing::SizeIs(14), testing::Each("EPG_TOTAL_TS_COUNT")));
}

TEST_F(EpgParser, TakesEverySectionOfANewNitVersion) {
  const auto nit = [](uint8_t version, uint16_t channel) {
    // The first section carries no stream, so a parser that stopped after one section of version 1
    // would keep channel 5.
    return On(air::kNitPid,
              {Section(air::Nit{1}, {version, 0, 1}),
               Section(air::Nit{1, {}, {{kTsid, kOnid, air::LogicalChannelDescriptor({{1, channel}})}}},
                       {version, 1, 1})});
  };
  const DvbMultiplex one{.services = 1};
  StartDvb(one.Pat() + one.Pmts() + one.Sdt() + nit(0, 5) + nit(1, 6));
  EXPECT_EQ(FirstService().channel_number, 6u);
}

TEST_F(EpgParser, ReportsThe65thProgramAndKeepsTheRest) {
  const DvbMultiplex large{.services = 65};
  StartDvb(large.Pat());
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_LimitReached), ElementsAre("EPG_MAX_PROGRAMS_PER_PROGRAMLIST"));
  Feed(large.Pmts() + large.Sdt());
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_LimitReached),
              ElementsAre("EPG_TOTAL_PROGRAM_COUNT", "EPG_TOTAL_SERVICE_COUNT"));
  EXPECT_EQ(parser_->GetServiceList().services.size(), 64u);
}

TEST_F(EpgParser, OrdersTheServicesAsAsked) {
  using enum EpgServiceOrder;
  const DvbMultiplex three{.services = 3};  // Channels 99, 98 and 97.
  const struct {
    EpgServiceOrder order;
    bool numbered;
    std::vector<uint32_t> programs;
  } cases[] = {
      {kDefault, true, {1, 2, 3}},
      {kByProgramDescending, true, {3, 2, 1}},
      {kByChannel, true, {3, 2, 1}},
      {kByChannelDescending, true, {1, 2, 3}},
      {kByChannelDescending, false, {1, 2, 3}},  // Equal channels keep the order of their programs.
      {EpgServiceOrder{9}, true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // Without a NIT the services have no channel numbers, so they all compare equal.
    StartDvb(three.Pat() + three.Pmts() + three.Sdt() + (c.numbered ? three.Nit() : Sections{}));
    // Set after the tables have come: the order is applied when the list is asked for. The unknown
    // order 9 acts as the default.
    parser_->Settings().service_order = c.order;
    std::vector<uint32_t> programs;
    for (const EpgServiceNode& node : parser_->GetServiceList().services)
      programs.push_back(node.info.program_number);
    EXPECT_EQ(programs, c.programs) << &c - cases;
  }
}

TEST_F(EpgParser, TakesTheLogosAndBroadcastersOfItsOwnNetworkOnce) {
  Start(EpgStandard::kIsdb);
  // Tells the parser its network, kOnid, against which the two tables are checked.
  Feed({{air::kSdtPid, Section(air::Sdt{kTsid, kOnid})}});
  const auto cdt = [](uint16_t network) {
    return OnAir{air::kCdtPid, Section(air::Cdt{0x22, network, 5, 7, 1, air::Hex("00000000 49444154")}, {0, 5, 5})};
  };
  const auto bit = [](uint16_t network) { return OnAir{air::kBitPid, Section(air::Bit{network, {}, {{1}}})}; };
  EXPECT_EQ(Feed({cdt(kOnid + 1), bit(kOnid + 1), cdt(kOnid), cdt(kOnid), bit(kOnid), bit(kOnid)}), 2u);
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_LogoReceived), ElementsAre("5"));
}

// Programs.

TEST_F(EpgParser, DescribesStreamsAndReplacesThemWithANewPmt) {
  const DvbMultiplex one{.services = 1};
  StartDvb(one.Tables());
  const air::Pmt pmt{
      1,
      0x300,
      air::Join({air::CaDescriptor(1, 0), air::ParentalRatingDescriptor("BRA", 0x24)}),
      {{6, 0x301,
        air::Join({air::Ac3Descriptor(0x44), air::LanguageDescriptor("deu"), air::CaDescriptor(1, 0x99)})},
       {6, 0x302, air::SubtitlingDescriptor("fra", 0x10, 2, 3)},
       {6, 0x303, air::TeletextDescriptor("ita", 2, 1, 0x88)},
       {2, 0x304, air::Join({air::ComponentDescriptor(1, 3, 9, "eng"), air::AvcVideoDescriptor(77, 30)})}}};
  Feed({{0x101, Section(pmt, {1})}});
  // The first PMT, sent with Tables(), gives no such report; the changed one does.
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_PmtReceived), ElementsAre("1"));

  const EpgServiceInfo service = FirstService();
  EXPECT_TRUE(service.scrambled);
  EXPECT_EQ(service.ratings.at(0).rating, 0x24u);
  ASSERT_EQ(service.streams.size(), 4u);
  const EpgStreamInfo &audio = service.streams[0], &subtitles = service.streams[1], &video = service.streams[3];
  EXPECT_EQ(audio.detail.kind, EpgDetailKind::kAc3);
  EXPECT_EQ(audio.detail.ac3.flags & 0xF, 1);
  EXPECT_EQ(audio.detail.ac3.component_type, 0x44);
  EXPECT_EQ(audio.ca_pid, 0x99u);
  EXPECT_STREQ(audio.language.data(), "deu");
  EXPECT_STREQ(subtitles.language.data(), "fra");
  EXPECT_EQ(subtitles.detail.subtitles.at(0).ancillary_page_id, 3);
  EXPECT_EQ(service.streams[2].detail.teletext.at(0).page_number, 0x88);
  // Built from the first two numbers of the component descriptor: 1 << 8 | 3.
  EXPECT_EQ(video.component_info, 0x103u);
  EXPECT_EQ(video.detail.kind, EpgDetailKind::kNone);
}

// Events.

TEST_F(EpgParser, LoadsAGappedScheduleJoinedInMidCycle) {
  const DvbMultiplex multiplex{.services = 20, .events = 500};
  Sections cycle = multiplex.Eits();
  // Starts the cycle five sections past its middle, as for a receiver that tunes in at any time.
  // The parser must cope with tables whose first sections come last.
  std::ranges::rotate(cycle, cycle.begin() + static_cast<ptrdiff_t>(cycle.size() / 2 + 5));
  StartDvb(multiplex.Tables() + cycle);
  const EpgServiceList list = parser_->GetServiceList();
  EXPECT_EQ(list.state, EpgState::kEventsComplete);
  ASSERT_EQ(list.services.size(), 20u);
  for (const EpgServiceNode& service : list.services) {
    ASSERT_EQ(service.events->size(), 500u);
    for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ((*service.events)[i].event_id, i);
  }

  EXPECT_EQ(Feed(cycle), 0u);
  // Event 7 starts at 7 * 5 = 35 minutes, so the new version renames it in its place and takes no
  // neighbour's time.
  FeedEit({Titled(7, At(0, 35), 5, "Renamed")}, 0x50, {1});
  const EpgServiceList later = parser_->GetServiceList();
  EXPECT_EQ(later.services[0].events->at(7).titles[0].text, u"Renamed");
  // Compares pointers: a service whose events did not change shares its list with the earlier
  // export.
  EXPECT_EQ(later.services[1].events, list.services[1].events);
}

TEST_F(EpgParser, ShowsTheOldPairUntilTheNewOneIsWhole) {
  StartDvb(DvbMultiplex{.services = 1}.Tables());
  FeedEit({Titled(1, At(19), 60, "A")}, 0x4E, {0, 0, 1});
  FeedEit({Titled(2, At(20), 60, "B")}, 0x4E, {0, 1, 1});
  FeedEit({Titled(2, At(20), 60, "B"), Titled(3, At(21), 60, "C")}, 0x50);
  // The following event of version 1 comes first. Until section 0 is there too, A and B keep their
  // marks and C shows only as a scheduled event.
  FeedEit({Titled(3, At(21), 60, "C")}, 0x4E, {1, 1, 1});
  EXPECT_THAT(Guide(), ElementsAre("19:00 A P", "20:00 B F", "21:00 C"));
  // Completes the pair. A was in the old pair only, not in the schedule, so it goes.
  FeedEit({Titled(2, At(20), 60, "B")}, 0x4E, {1, 0, 1});
  EXPECT_THAT(Guide(), ElementsAre("20:00 B P", "21:00 C F"));
}

TEST_F(EpgParser, LetsANewScheduleVersionMoveAndWithdrawEvents) {
  StartDvb(DvbMultiplex{.services = 1}.Tables());
  air::Eit::Event film = Titled(3, At(20), 60, "Film");
  Append(film.descriptors, air::ContentDescriptor({0x14}));
  FeedEit(
      {Titled(1, At(18), 60, "Early"), Titled(2, At(19), 60, "Quiz"), film, Titled(4, At(19, 30), 10, "Regional")},
      0x50);
  FeedEit({Titled(5, At(19, 15), 10, "Other table")}, 0x51);
  EXPECT_THAT(Guide(),
              ElementsAre("18:00 Early", "19:00 Quiz", "19:15 Other table", "19:30 Regional", "20:00 Film"));

  // Takes 19:00 to 21:00, so Quiz and Regional, which the section no longer lists, are withdrawn.
  // Early lies before that span, and the event at 19:15 belongs to another table; both stay.
  FeedEit({Titled(3, At(19), 120, "Long film")}, 0x50, {1});
  EXPECT_THAT(Guide(), ElementsAre("18:00 Early", "19:00 Long film", "19:15 Other table"));
  // The new section has no content descriptor, so the genre of the old one is kept.
  EXPECT_EQ(Events()[1].genre_text.text, u"Movie/Drama(comedy)\n");
  EXPECT_EQ(Show(Events()[1].end), "2026-03-01 21:00:00");
}

TEST_F(EpgParser, WithdrawsAnIsdbEventThatItsExtendedTableSentLast) {
  Start(EpgStandard::kIsdb);
  Feed(DvbMultiplex{.services = 1}.Tables());
  FeedEit({Titled(1, At(19), 60, "Quiz")}, 0x50);
  // Adds a genre to event 1 without a title; the title from table 0x50 must survive.
  ASSERT_EQ(FeedEit({{1, At(19), std::chrono::minutes(60), air::ContentDescriptor({0x14})}}, 0x58), 1u);
  EXPECT_THAT(Guide(), ElementsAre("19:00 Quiz"));

  // Event 1 is gone from the table that gave its title. It must leave the guide, though table 0x58
  // wrote it last.
  FeedEit({Titled(2, At(19), 60, "Special")}, 0x50, {1});
  EXPECT_THAT(Guide(), ElementsAre("19:00 Special"));
}

TEST_F(EpgParser, GivesAnAddedProgramTheEventsThatCameBeforeIt) {
  StartDvb(DvbMultiplex{.services = 1}.Tables());
  // Service 2 is not in the PAT yet. The parser has to hold on to its events, as they are not sent
  // again.
  Feed({{air::kEitPid, Section(air::Eit{2, kTsid, kOnid, {Titled(7, At(19), 60, "Match")}})}});
  Feed(DvbMultiplex::Pat({{1, 0x101}, {2, 0x102}}, {1}) + Sections{{0x102, DvbMultiplex::Pmt(2)}});
  const EpgServiceList list = parser_->GetServiceList();
  ASSERT_EQ(list.services.size(), 2u);
  ASSERT_EQ(list.services[1].events->size(), 1u);
  EXPECT_EQ(list.services[1].events->front().event_id, 7u);
}

TEST_F(EpgParser, PrunesAFullScheduleOnlyWhenItKnowsThePresent) {
  const DvbMultiplex full{.services = 1, .events = 2049};
  // No present/following table comes with these 2049 events, so the parser has no present event to
  // prune by, and one event is lost.
  StartDvb(full.Tables() + On(air::kEitPid, air::ScheduleSections(full.Events(1))));
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_LimitReached), ElementsAre("EPG_MAX_EVENTS_PER_SERVICE"));
  EXPECT_EQ(Events().size(), 2048u);

  FeedEit({Titled(5000, At(0, 30), 30, "Next")}, 0x4E, {0, 1, 1});
  FeedEit({Titled(5001, At(1, 2), 1, "One more")}, 0x50, {0, 255, 255});
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_LimitReached), IsEmpty());
  const std::vector<std::string> guide = Guide();
  // Programmes 0 to 11 end by 01:00, as does Next, and have been dropped; the two new events are
  // added.
  EXPECT_EQ(guide.size(), 2048u - 12 + 2);
  EXPECT_THAT(std::span(guide).first(3), ElementsAre("00:30 Next F", "01:00 Programme 12", "01:02 One more"));
}

TEST_F(EpgParser, ExportsAnEventsTexts) {
  StartDvb(DvbMultiplex{.services = 1}.Tables());
  // In DVB, Portuguese is in the DVB coding too.
  Bytes descriptors =
      air::Join({air::ShortEventDescriptor("por",
                                           "Caf\xC2"
                                           "e",
                                           "Short"),
                 air::ShortEventDescriptor("POR", "Again"), air::ExtendedEventDescriptor("por", " second", 1, 1),
                 air::ExtendedEventDescriptor("por", "First", 0, 1, {{"a", "b"}}),
                 air::ExtendedEventDescriptor("eng", "Other", 0, 1)});
  // With "por" these make nine languages; eight titles are kept, so "hhh" is lost and "ggg" is the
  // last one.
  for (const char* language : {"aaa", "bbb", "ccc", "ddd", "eee", "fff", "ggg", "hhh"})
    Append(descriptors, air::ShortEventDescriptor(language, "T"));
  FeedEit({{.event_id = 1, .descriptors = descriptors, .scrambled = true}}, 0x4E);

  const EpgEventInfo event = Events().at(0);
  EXPECT_EQ(event.titles.size(), 8u);
  // "Again" has the same language in capitals and does not replace the first title. The accent
  // byte 0xC2 comes before its letter, and the literal is split there because the e would be read
  // as part of the hex escape.
  EXPECT_EQ(event.titles[0], (LangString{u"Café", {"por"}}));
  EXPECT_EQ(event.short_texts[0].text, u"Short");
  // Part 1 came before part 0, and they are joined by number; the English part stays out.
  EXPECT_EQ(event.extended_text.text, u"First second");
  EXPECT_TRUE(event.scrambled);
  EXPECT_EQ(TakeReports(ZVMP_EV_EPG_LanguageChanged).back(), "ggg");
  EXPECT_THAT((std::array{event.start, event.end, event.duration}),
              testing::Each(SYSTEMTIME{}));  // Sent as unknown.
}

TEST(EpgGenre, NamesWhatItCanAndStopsAt1024Characters) {
  const struct {
    dvb::Content content;
    LanguageCode language;
    std::u16string line;
  } cases[] = {
      {{1, 0}, {"eng"}, u"Movie/Drama(general)\n"},       {{4, 15}, {}, u"Sports(user defined)\n"},
      {{2, 9}, {}, u"News/Current affairs(Undefined)\n"}, {{12, 15}, {}, u"Undefined(Undefined)\n"},
      {{1, 2}, {"JPN"}, u"スポーツ(サッカー)\n"},         {{13, 15}, {"jpn"}, u"未定義(未定義)\n"},
  };
  for (const auto& [content, language, line] : cases) EXPECT_EQ(GenreText({&content, 1}, language).text, line);
  // The line has 21 characters, so 100 of them would be 2100; the text is cut inside the 49th.
  EXPECT_EQ(GenreText(std::vector<dvb::Content>(100, {1, 0}), {}).text.size(), 1024u);
}

// Time.

TEST_F(EpgParser, ShiftsTimesByTheTimeZoneOrTheTot) {
  // The bias is UTC minus local time, so this zone is an hour ahead and 12:00 is shown as 13:00.
  clock_.SetTimeZoneBias(std::chrono::minutes(-60));
  StartDvb(DvbMultiplex{.services = 1}.Tables());
  FeedEit({Titled(1, At(12), 60, "A")}, 0x50);
  const auto tot = [](Bytes descriptors) { return On(air::kTimePid, {Section(air::Tot{At(12), descriptors})}); };
  // The worked example of EN 300 468, annex C.
  Feed(On(air::kTimePid, {air::Hex("70 7005 B0A2 124500")}) + tot({}));
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_TimeUpdate), ElementsAre("1982-09-06 13:45:00", "2026-03-01 13:00:00"));

  const Sections west = tot(air::LocalTimeOffsetDescriptor("CAN", std::chrono::minutes(-210)));
  // None of these counts as taken. The same offset sent twice is reported once, and the last TOT,
  // which has none, leaves it in force, so the guide shows 12:00 less 3:30, which is 08:30.
  EXPECT_EQ(Feed(west + west + tot({})), 0u);
  EXPECT_EQ(TakeReports(ZVMP_EV_EPG_LocalTimeOffset).size(), 1u);
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_RegionChanged), ElementsAre("CAN"));
  EXPECT_THAT(Guide(), ElementsAre("08:30 A"));
  parser_->Times().SetUseTot(false);
  EXPECT_THAT(Guide(), ElementsAre("13:00 A"));

  // These two standards report the time as sent, without the hour of the zone.
  for (const EpgStandard standard : {EpgStandard::kGeneric, EpgStandard::kIsdb}) {
    Start(standard);
    Feed(tot({}));
    EXPECT_THAT(TakeReports(ZVMP_EV_EPG_TimeUpdate), ElementsAre("2026-03-01 12:00:00"));
  }
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_RegionChanged), ElementsAre("JPN"));
}

// ATSC.

TEST_F(EpgParser, BuildsAnAtscGuideInLocalTime) {
  clock_.SetTimeZoneBias(std::chrono::hours(5));
  Start(EpgStandard::kAtsc);
  // Segments in Latin-1, in the Cyrillic page, compressed, and in UTF-16.
  const Bytes title = air::Hex("01 656E67 04  00 00 02 41E9  00 04 01 16  01 FF 01 55  00 3F 02 20AC");
  // GPS seconds count from 1980 and run ahead of UTC; the STT below gives the lead as 18, so the
  // start is 01:46:40 UTC, or 20:46:40 on the day before at five hours behind.
  const Bytes eit = Section(air::AtscEit{9, {{1, 1'000'000'018, 5400s, title}}});
  Feed(AtscTables());
  // The MGT does not name this PID, so its events are refused.
  EXPECT_EQ(Feed({{kAtscEitPid + 5, eit}}), 0u);
  // A repeated ATSC event section counts as taken, unlike one in DVB.
  EXPECT_EQ(Feed({{kAtscEitPid, eit},
                  {kAtscEitPid + 1, Section(air::Ett{9, 1, air::AtscText(u"About it")})},
                  {kAtscEitPid, eit}}),
            3u);
  Feed({{air::kPsipPid, Section(air::Stt{1'000'000'018, 18})}});

  EXPECT_THAT(TakeReports(MgtTableCode(MgtTableKind::kEit)), ElementsAre("1d00;"));
  EXPECT_THAT(TakeReports(ZVMP_EV_EPG_TimeUpdate), ElementsAre("2011-09-13 20:46:40"));
  EXPECT_EQ(FirstService().channel_number, 7001u);
  EXPECT_EQ(FirstService().names.at(0), (LangString{u"KÉXP", {"N/A"}}));
  const EpgEventInfo event = Events().at(0);
  EXPECT_EQ(Show(event.start), "2011-09-13 20:46:40");
  EXPECT_EQ(Show(event.end), "2011-09-13 22:16:40");
  EXPECT_EQ(Show(event.duration), "0000-00-00 01:30:00");
  EXPECT_EQ(event.titles.at(0).text, u"AéЖ€");
  EXPECT_EQ(event.short_texts.at(0).text, u"About it");

  // Version 1 replaces the section: event 1 is not in it and goes.
  Feed({{kAtscEitPid, Section(air::AtscEit{9, {{2, 1'000'000'018, 600s, air::AtscText(u"Instead")}}}, {1})}});
  EXPECT_THAT(Guide(), ElementsAre("20:46 Instead"));
}

}  // namespace
}  // namespace zvmp::si
