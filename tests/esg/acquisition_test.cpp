/*
 * Plays generated carousels into an acquisition session and checks its status reports, the service
 * tree and the files it stores. `EsgChannels` supplies a bootstrap channel followed by the
 * providers' streams; a test alters, cuts or reorders these and passes them to a `Receiver`. That
 * feeds the session datagram by datagram, and the session calls back with the addresses to open
 * and close and then with its new status. On completion the callback rebuilds the tree, so a test
 * can read the services as soon as `Send` returns. Two tests go round the `Receiver`, to the date
 * parser and to the acquisition object.
 */
#include <random>
#include <set>

#include <gmock/gmock.h>

#include "esg/acquisition_session.h"
#include "esg/budget.h"
#include "esg/samples.h"
#include "esg/tree_builder.h"
#include "platform/file.h"
#include "support/files.h"

namespace zvmp::esg {
namespace {

using namespace broadcast;
using test::SampleService;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Datagrams = std::vector<Datagram>;

// The host is the same for every address made here, so the port alone tells the streams apart in
// the reports.
UdpAddress Port(uint16_t port) { return {{232, 0, 0, 1}, port}; }

// The stream's port is 4000 plus the id, so provider 1 shows up in the reports as 4001. Each
// provider brings two services, which the expected totals count on.
broadcast::EsgProvider Provider(uint16_t id, std::string name) {
  return {id, std::move(name), Port(4000 + id), {SampleService(1, "Café"), SampleService(2, "Zwei")}};
}

/// A session whose reports are written down as "status+opened-closed", by port.
class Receiver {
 public:
  void Send(const Datagram& datagram) {
    // An option count of zero still wraps the payload in an IPv4 header; only an empty optional
    // sends it bare.
    const Bytes bytes = option_words ? Ipv4Packet(datagram, *option_words) : datagram.payload;
    // Whatever goes through here must be accepted with a zero result, hostile datagrams included.
    // Packets that may be refused have to be given to the session directly.
    EXPECT_EQ(session.ProcessPacket(bytes, test::AddressOf(datagram.destination)), 0u);
  }
  void Send(const Datagrams& datagrams) {
    for (const Datagram& datagram : datagrams) Send(datagram);
  }
  void Send(const FluteChannel& channel) { Send(channel.Round()); }
  void Send(const std::vector<FluteChannel>& channels) {
    for (const FluteChannel& channel : channels) Send(channel);
  }

  bool Complete() const { return session.LastStatusCode() == EsgStatusCode::kComplete; }

  // The number of names collected so far is the index of the next node, and the first null node
  // ends the list.
  std::vector<std::u16string> ServiceNames() const {
    std::vector<std::u16string> names;
    while (const EsgServiceNode* node = session.GetServiceNode(names.size())) names.push_back(node->info.name.text);
    return names;
  }

  // Maps paths relative to the folder to contents, so that the stores of two receivers can be
  // compared as a whole.
  std::map<std::string, Bytes> Files() const {
    std::map<std::string, Bytes> files;
    for (const std::string& name : folder.Files()) files[name] = test::ReadFile(folder / name);
    return files;
  }
  std::string Index(const std::string& provider) const {
    return std::string(AsText(test::ReadFile(folder / ("tmp/home/esg/containers/" + provider + ".esg"))));
  }

  // Comes before the session because the session is constructed from its path, and is therefore
  // also destroyed after it.
  test::TempFolder folder;
  /// Without them the packets are sent bare.
  std::optional<unsigned> option_words;
  // Also declared ahead of the session, whose callback appends to it.
  std::vector<std::string> reports;
  CEsgAcquisitionSession session{folder.Wide() + u"tmp\\home", std::bind_front(&Receiver::OnStatus, this)};

 private:
  // Each report takes two calls. The first brings the addresses while the old status still holds
  // and starts an entry such as "+4001-9214"; the second brings the status alone and puts it in
  // front, giving "2+4001-9214". A status without an earlier list would find no entry to complete.
  void OnStatus(EsgStatusCode status, const EsgSessionList* list) {
    if (list) {
      EXPECT_EQ(status, status_);
      reports.emplace_back();
      for (const EsgAddress& address : list->open) reports.back() += '+' + std::to_string(address.port);
      for (const EsgAddress& address : list->close) reports.back() += '-' + std::to_string(address.port);
      return;
    }
    status_ = status;
    reports.back().insert(0, std::to_string(static_cast<int>(status)));
    // The tree is rebuilt only here, so without a completed round `ServiceNames` shows nothing
    // new.
    if (status == EsgStatusCode::kComplete) session.RebuildServiceTree();
  }

  // The first list is checked against this value, as no status has been reported by then.
  EsgStatusCode status_ = EsgStatusCode::kBootstrapPending;
};

// All three encodings must give the same reports, tree and index.
TEST(Acquisition, FromTheBootstrapToTheTree) {
  for (const EsgEncoding encoding : {EsgEncoding::kPlainXml, EsgEncoding::kGzip, EsgEncoding::kBim}) {
    auto provider = Provider(1, "A & Bé");
    provider.encoding = encoding;
    Receiver receiver;
    receiver.Send(EsgChannels({provider}));
    // By now the bootstrap and the stream are both closed, so the provider added to this round
    // must cause no further report.
    receiver.Send(EsgChannels({provider, Provider(2, "Late")}));
    EXPECT_THAT(receiver.reports, ElementsAre("2+4001-9214", "4-4001"));

    ASSERT_THAT(receiver.ServiceNames(), ElementsAre(u"Café", u"Zwei"));
    // The ampersand and the accent have to survive the XML as well as the path of the provider's
    // folder.
    EXPECT_EQ(receiver.session.Tree().providers.at(0).info.name, (LangString{u"A & Bé", {"N/A"}}));
    const EsgServiceNode& service = *receiver.session.GetServiceNode(0);
    EXPECT_EQ(service.info.service_type, EsgServiceType{201});
    EXPECT_TRUE(service.info.free_to_air && !service.info.clear_to_air);
    EXPECT_EQ(service.info.logo_path, u"/esg/containers/A & Bé/");
    EXPECT_EQ(service.info.acquisition_text, test::kSampleSdp);
    EXPECT_EQ(service.info.streams.at(1).port, 5000u);
    ASSERT_EQ(service.schedules.size(), 2u);
    EXPECT_EQ(
        service.schedules[1],
        (EsgScheduleNode{
            1,
            {{u"Café 1", {"N/A"}}, {u"Tom & Jerry", {"N/A"}}, {1982, 9, 0, 6, 21, 0}, {1982, 9, 0, 6, 21, 30}}}));
    EXPECT_EQ(receiver.Index("A & Bé"),
              "urn_dvb_ipdc_esg_cid_1_v1\nurn_dvb_ipdc_esg_cid_2_v1.gz\nurn_dvb_ipdc_esg_cid_3_v1.gz\n");
  }
}

TEST(Acquisition, ARoughRoundAndAGoodOneGiveTheSameGuide) {
  std::vector<FluteChannel> channels = EsgChannels({Provider(1, "One"), Provider(2, "Two")});
  // Short symbols spread a file over more datagrams, so that losing and reordering them matters.
  for (FluteChannel& channel : channels) channel.symbol_length = 200;
  channels[2].fec_encoding_id = 129;
  Receiver clean;
  clean.Send(channels);
  // Makes sure that the stream with the other FEC encoding was received at all; otherwise the
  // comparisons below could match two equally incomplete stores.
  ASSERT_THAT(clean.folder.Files(), Contains("tmp/home/esg/containers/Two/urn_dvb_ipdc_esg_cid_3_v1.gz"));

  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Receiver rough;
    // Odd seeds send whole IPv4 packets with one word of options, even seeds bare payloads.
    if (seed % 2 == 1) rough.option_words = 1;
    for (const FluteChannel& channel : channels) {
      Datagrams round;
      for (const Datagram& datagram : channel.Round()) {
        // The first four seeds send each datagram three times. The others send it zero to three
        // times, so some are lost.
        round.insert(round.end(), seed < 4 ? 3 : random() % 4, datagram);
      }
      std::ranges::shuffle(round, random);
      rough.Send(round);
      // The bootstrap is repeated in full, because the streams are to be known before their own
      // rough rounds arrive.
      if (&channel == &channels.front()) rough.Send(channel);
    }
    // A complete round fills whatever gaps are left, so every seed must end with the same guide.
    rough.Send(channels);
    EXPECT_TRUE(rough.Complete());
    EXPECT_EQ(rough.session.Tree(), clean.session.Tree());
    EXPECT_EQ(rough.Files(), clean.Files());
  }
}

TEST(Acquisition, WhatAStreamBroughtBeforeTheBootstrapIsCollectedAgain) {
  const auto channels = EsgChannels({Provider(1, "One")});
  Receiver receiver;
  receiver.Send(channels[1]);
  // Until the bootstrap has named the provider, files may appear in this place alone; having none
  // passes too.
  EXPECT_THAT(receiver.folder.Files(), Each(StartsWith("tmp/home/esg/containers/providers/")));
  receiver.Send(channels);
  EXPECT_EQ(receiver.ServiceNames().size(), 2u);
}

TEST(Acquisition, ANewerTableInMidReceptionLosesNothing) {
  for (const bool full : {true, false}) {
    auto channels = EsgChannels({Provider(1, "One")});
    FluteChannel& stream = channels[1];
    stream.full_fdt = full;
    Datagrams first_round = stream.Round();
    // Without its last datagram the third container stays incomplete, while the two before it are
    // finished.
    first_round.pop_back();
    Receiver receiver;
    receiver.Send(channels[0]);
    receiver.Send(first_round);

    // The higher instance number marks the table as a new one, which now also lists a fourth
    // container.
    ++stream.fdt_instance_id;
    stream.files.push_back(EsgContainerFile(4, EsgContainerBuilder().AddService(SampleService(3, "New")).Build()));
    receiver.Send(stream.Packets(0, TextBytes(stream.FdtText())));
    receiver.Send(stream.Packets(stream.files[3].toi, stream.files[3].content));
    // The new container is in, but the third is still missing.
    EXPECT_FALSE(receiver.Complete());
    // The first two containers have been written and need not come again.
    receiver.Send(stream.Packets(stream.files[2].toi, Gzip(stream.files[2].content)));
    // The service of the fourth container comes first, since that container was finished before
    // the third.
    EXPECT_THAT(receiver.ServiceNames(), ElementsAre(u"New", u"Café", u"Zwei"));
    EXPECT_EQ(std::ranges::count(receiver.Index("One"), '\n'), 4);
  }
}

TEST(Acquisition, AStreamWithOnlyItsInitContainerStaysOpen) {
  auto channels = EsgChannels({Provider(1, "One")});
  FluteChannel early = channels[1];
  early.files.resize(1);
  // The full table needs a number of its own to be told from the shorter one sent before.
  ++channels[1].fdt_instance_id;
  Receiver receiver;
  receiver.Send({channels[0], early, early, channels[1]});
  // The init container alone gives a report that opens and closes nothing and leaves the status at
  // 2. Sending it twice must not add a second one.
  EXPECT_THAT(receiver.reports, ElementsAre("2+4001-9214", "2", "4-4001"));
  EXPECT_EQ(receiver.ServiceNames().size(), 2u);
}

TEST(Acquisition, AMultipleStreamSessionOffersItsStreamsOnce) {
  auto provider = Provider(1, "Many");
  provider.services.push_back(SampleService(3, "Trois"));
  provider.streams = {Port(5001), Port(5002), Port(5003)};
  auto channels = EsgChannels({provider});
  for (FluteChannel& channel : channels) channel.symbol_length = 100;
  Receiver receiver;
  // The channel that announces the streams is sent twice, yet they are to be opened once.
  receiver.Send({channels[0], channels[1], channels[1]});
  receiver.Send(InterleavedRound({channels[2], channels[3]}));
  receiver.Send({channels[2], channels[4]});
  // Streams 5001 and 5002 arrive interleaved and either may finish first, so only the start of
  // their reports is fixed. The repeat of the first adds none.
  EXPECT_THAT(receiver.reports, ElementsAre("2+4001-9214", "3+5001+5002+5003-4001", StartsWith("3-500"),
                                            StartsWith("3-500"), "4-5003"));
  EXPECT_EQ(receiver.ServiceNames().size(), 3u);
}

TEST(Acquisition, ProvidersMayShareAnAddressOrANameOrHaveNone) {
  Receiver receiver;
  receiver.Send(EsgChannels({Provider(1, "Same"), Provider(2, "Same"), Provider(3, "")}));
  EXPECT_THAT(receiver.reports, ElementsAre("2+4001+4002+4003-9214", "3-4001", "3-4002", "4-4003"));
  EXPECT_EQ(receiver.session.ServiceTotal(), 6u);
  // Nodes are numbered through all providers: the first holds 0 and 1, so 2 is the first service
  // of the second.
  EXPECT_EQ(receiver.session.GetServiceNode(2), &receiver.session.Tree().providers.at(1).services.at(0));
  // Only the folder gets a suffix; the name shown stays as it was sent.
  EXPECT_EQ(receiver.session.Tree().providers[1].info.name.text, u"Same");
  for (const char* folder : {"Same", "Same_2", "_3"}) EXPECT_NE(receiver.Index(folder), "") << folder;
}

TEST(Acquisition, EveryProviderHasAFolderAndAnIndexFileOfItsOwn) {
  // On a memory card "A.ESG" is also the index file of "a". A name has at most 255 bytes, the index's too.
  const std::string longest(255, 'x');
  // The provider that comes first keeps its name and the second gives way. With ".esg" added, 251
  // letters make exactly 255 bytes and are kept, while 252 make 256, so that folder gets a made-up
  // name.
  const struct {
    std::string first, second, second_folder;
  } cases[] = {{"A", "A.esg", "A.esg_2"},
               {"A.esg", "A", "A_2"},
               {"a", "A.ESG", "A.ESG_2"},
               {"A.ESG", "a", "a_2"},
               {"A", longest.substr(4), longest.substr(4)},
               {"A", longest.substr(3), "_2_1"}};
  for (const auto& [first, second, second_folder] : cases) {
    Receiver receiver;
    receiver.Send(EsgChannels({Provider(1, first), Provider(2, second)}));
    EXPECT_THAT(receiver.reports, ElementsAre("2+4001+4002-9214", "3-4001", "4-4002")) << second;
    EXPECT_EQ(receiver.session.ServiceTotal(), 4u) << second;
    EXPECT_NE(receiver.Index(first), "") << first;
    EXPECT_NE(receiver.Index(second_folder), "") << second;
  }
}

TEST(Acquisition, BootstrapObjectsByTheirNamesAndTypes) {
  const struct {
    FluteFile discovery, access;
  } cases[] = {{{1, "file://urn:esg:descriptor:provider"}, {2, "file://urn:esg:descriptor:access"}},
               {{.toi = 1, .location = "esg-discovery.xml", .gzip = true},
                {.toi = 2, .location = "x/ESGAccessDescriptor.bin", .content_type = "a/b", .gzip = true}}};
  // The pair is copied because the contents are filled in from the generated bootstrap; names,
  // types and compression stay those of the case.
  for (auto [discovery, access] : cases) {
    auto channels = EsgChannels({Provider(1, "One")});
    discovery.content = channels[0].files[0].content;
    access.content = channels[0].files[1].content;
    channels[0].files = {discovery, access};
    // On a session's stream the same looks mean nothing.
    channels[1].files.push_back({1, "notes.xml", "text/xml", Bytes(1)});
    channels[1].files.push_back({2, "provider.png", "", Bytes(1)});
    Receiver receiver;
    receiver.Send(channels);
    EXPECT_TRUE(receiver.Complete()) << discovery.location;
    EXPECT_THAT(receiver.folder.Files(), Contains("tmp/home/esg/containers/One/notes.xml"));
  }
}

TEST(Acquisition, TheBootstrapNeedsAnEntryForEachProvider) {
  // Fills the place of the second provider's entry. The table is then complete, but its address is
  // not opened: the expected reports name 4001 alone.
  const Bytes ipv6_entry = Join({Hex("01 27 7F 0002"), Bytes(32, 0xFF), Hex("0FA0 0001")});
  const Bytes first = EsgAccessDescriptor({Provider(1, "")});
  // The first two tables have no entry for provider 2. The last puts a new count and the IPv6
  // entry in front of what follows the two count bytes of `first`.
  const struct {
    Bytes access;
    bool completes;
  } cases[] = {{first, false},
               {EsgAccessDescriptor({Provider(1, ""), Provider(3, "")}), false},
               {Join({{0, 2}, ipv6_entry, Bytes(first.begin() + 2, first.end())}), true}};
  for (const auto& [access, completes] : cases) {
    auto channels = EsgChannels({Provider(1, "One"), Provider(2, "Two")});
    channels[0].files[1].content = access;
    Receiver receiver;
    receiver.Send(channels);
    // A refused bootstrap gives no report at all, so its own address stays open as well.
    EXPECT_EQ(receiver.reports,
              (completes ? std::vector<std::string>{"2+4001-9214", "4-4001"} : std::vector<std::string>()));
  }
}

TEST(Acquisition, TheTreeJoinsWhatTheFragmentsReferTo) {
  using enum EsgFragment;
  const auto event = [](const std::string& content) {
    return "<ScheduleEvent><ServiceRef IDRef='s'/><ContentFragmentRef IDRef='" + content + "'/></ScheduleEvent>";
  };
  const auto content = [](const std::string& title) {
    return "<Content contentID='c'><Title>" + title + "</Title></Content>";
  };
  EsgContainerBuilder data;
  // This service refers to an acquisition that does not exist and must be left out, yet it keeps
  // its number: the next one is expected at index 1. Several of the fragments below are never
  // closed, and what precedes the end must still be read.
  data.AddXml(kService, "<Service><AcquisitionRef IDRef='missing'/></Service>")
      .AddXml(kService,
              "<Service serviceID='s'><ServiceName>" + std::string(258, 'x') + "\U0001F4FA</ServiceName>" +
                  "<ServiceType href='urn:dvb:ipdc:esg:cs:ServiceTypeCS:1.3.1'/><AcquisitionRef IDRef='a'/>"
                  "<ServiceLogo><TitleImage><mpeg7:MediaUri>../a.png</mpeg7:MediaUri>")
      .AddXml(kAcquisition,
              "<Acquisition acquisitionID='a'><ComponentDescription><SessionDescription>"
              "<SDPStream>s=carrier</SDPStream><SDPURI>http://h:1/a.sdp</SDPURI>")
      .AddXml(kContent, content("Old"))
      .AddXml(kScheduleEvent, event("c"))
      .AddXml(kScheduleEvent, event("missing"));
  auto channels = EsgChannels({{.name = "One", .address = Port(4001)}});
  // Both contents have the id c. "New" is listed first but lies in container 3, "Old" follows in
  // container 2, and "New" must win.
  channels[1].files.push_back(EsgContainerFile(3, EsgContainerBuilder().AddXml(kContent, content("New")).Build()));
  channels[1].files.push_back(EsgContainerFile(2, Gzip(data.Build())));
  // The acquisition fragment holds only a carrier line and points to this file, which supplies the
  // two streams expected below.
  channels[1].files.push_back({1, "http://h:1/a.sdp", "application/sdp", TextBytes(test::kSampleSdp)});
  // Holds the same data under a name that is not a container's. Were it read as one, the service
  // would appear twice.
  channels[1].files.push_back({2, "container_9.zip", "", data.Build()});
  Receiver receiver;
  receiver.Send(channels);

  // The last character takes two UTF-16 units, so the whole name would have 260. It must be
  // dropped whole, not cut in half.
  ASSERT_THAT(receiver.ServiceNames(), ElementsAre(std::u16string(258, u'x')));
  const EsgServiceNode& service = *receiver.session.GetServiceNode(0);
  EXPECT_EQ(service.index, 1u);
  EXPECT_EQ(service.info.service_type, EsgServiceType{204});
  EXPECT_EQ(service.info.logo_path, u"/esg/containers/One/_/a.png");
  EXPECT_EQ(service.info.streams.size(), 2u);
  EXPECT_EQ(service.schedules.at(0).info, (EsgScheduleInfo{.title = {u"New", {"N/A"}}}));
  // An event whose content is missing stays in the schedule, with empty details.
  EXPECT_EQ(service.schedules.at(1).info, EsgScheduleInfo());
}

TEST(Acquisition, TimesBecomeUtc) {
  // The third number is the day of the week, left at zero. Offsets are subtracted across month and
  // leap day: 01:00 at +02:30 on 1 March 2008 is 22:30 on 29 February. Hour 25 runs into the next
  // day, a zero date is kept beside its time, and an unreadable day leaves just year and month.
  const struct {
    const char* text;
    SYSTEMTIME time;
  } cases[] = {{"2008-05-01T10:30:05Z", {2008, 5, 0, 1, 10, 30, 5}},
               {"2008-03-01T01:00:00.5+02:30", {2008, 2, 0, 29, 22, 30}},
               {"2008-12-31T23:00-0100", {2009, 1, 0, 1}},
               {"2008-5-1T25:01:00Z", {2008, 5, 0, 2, 1, 1}},
               {"0-0-0T10:00:00Z", {0, 0, 0, 0, 10}},
               {"2008-05-xxT10:30:00Z", {2008, 5}}};
  for (const auto& [text, time] : cases) EXPECT_EQ(ParseEsgDateTime(text), time) << text;
}

TEST(Acquisition, NamesFromTheAirStayInsideTheStore) {
  auto channels = EsgChannels({Provider(1, ".."), Provider(2, "tmp"), Provider(3, "../..\\x")});
  // Tries to climb out of the bootstrap folder, as the names below do for the containers.
  channels[0].files[0].location = "../../../discovery.xml";
  for (uint32_t toi = 1;
       const std::string& name : {std::string("../../../../x"), std::string("a\\..\\..\\..\\..\\y\177z"),
                                  std::string(260, 'n'), std::string("folder/"), std::string()}) {
    channels[1].files.push_back({toi++, name, "", Bytes(1)});
  }
  Receiver receiver;
  receiver.Send(channels);
  EXPECT_EQ(receiver.ServiceNames().size(), 6u);

  std::set<std::string> places;
  for (const std::string& file : receiver.folder.Files()) {
    ASSERT_THAT(file, StartsWith("tmp/home/esg/"));
    const std::string below = file.substr(std::string_view("tmp/home/esg/").size());
    // Keeps the path up to the second slash, so that each folder counts once however much lies in
    // it.
    places.insert(below.substr(0, below.find('/', below.find('/') + 1)));
  }
  EXPECT_THAT(places, testing::UnorderedElementsAre(
                          "bootstrap/_", "bootstrap/ESGAccessDescriptor.bin", "containers/_", "containers/_.esg",
                          "containers/tmp", "containers/tmp.esg", "containers/.._.._x", "containers/.._.._x.esg"));
  // Parent steps become underscores, backslashes become separators and the control character is
  // replaced. A container's line follows directly, so the overlong, folder-like and empty names
  // leave none before it.
  EXPECT_THAT(receiver.Index("_"), StartsWith("_/_/_/_/x\na/_/_/_/_/y_z\nurn"));
}

TEST(Acquisition, HostileDatagramsDoNotStopAGoodCarousel) {
  auto channels = EsgChannels({Provider(1, "One")});
  FluteFile bomb = EsgContainerFile(9, EsgContainerBuilder().AddService(SampleService(9, "Bomb")).Build());
  bomb.content = Gzip(bomb.content);
  const Bytes megabyte = Gzip(Bytes(1 << 20));
  // Gzip members may follow one another and unpack as one stream, so a small file grows past the
  // limit by the size of its own container.
  for (size_t i = 0; i < kMaxContainerBytes >> 20; ++i) Append(bomb.content, megabyte);
  channels[1].files.push_back(bomb);

  Receiver receiver;
  receiver.option_words = 0;
  for (const FluteChannel& channel : channels) {
    // The table goes first so that what follows meets a file the session is already collecting.
    const Datagram table = channel.Round().front();
    receiver.Send(table);
    const Bytes whole = Ipv4Packet(channel.Round().at(1));
    for (size_t size = 1; size < whole.size(); ++size) {
      // Calls the session directly because a packet cut short may be refused; every length but the
      // full one is tried.
      receiver.session.ProcessPacket(Bytes(whole.begin(), whole.begin() + size), test::AddressOf(channel.address));
    }
    for (uint16_t i = 0; i < 100; ++i) {
      const auto send = [&](UdpAddress to, AlcFields fields) {
        receiver.Send(Datagram{to, AlcPacket(fields, Bytes(9))});
      };
      // Claims an enormous length for a file that the carousel really carries.
      send(channel.address, {.toi = channel.files[0].toi, .transfer_length = uint64_t{1} << 47, .symbol = i});
      // Opens a hundred tables of the largest size, none of which is ever finished, and the next
      // line contradicts the length of one of them.
      send(channel.address, {.fdt_instance_id = i, .transfer_length = kMaxContainerBytes});
      send(channel.address, {.fdt_instance_id = 9, .transfer_length = 9});
      // Spreads tables over ports that belong to no stream.
      send(Port(i), {.fdt_instance_id = 1, .transfer_length = 1000});
    }
    receiver.Send(channel);
  }
  // The good round must complete in spite of all this, and the service of the oversized container
  // must not appear.
  EXPECT_THAT(receiver.ServiceNames(), ElementsAre(u"Café", u"Zwei"));
}

TEST(Acquisition, AFailedWriteIsRetriedInTheNextRound) {
  struct FullDisk : platform::DiskFaults {
    size_t WritableBytes(const std::string&, size_t) override { return 0; }
  };
  const auto channels = EsgChannels({Provider(1, "One")});
  Receiver receiver;
  receiver.Send(channels[0]);
  // The bootstrap is already stored, so only the stream's files meet the full disk. The fault
  // stays in force until it is cleared, and has to be cleared before the retry and before any
  // other test.
  platform::SetDiskFaults(std::make_shared<FullDisk>());
  receiver.Send(channels[1]);
  platform::SetDiskFaults(nullptr);
  EXPECT_FALSE(receiver.Complete());
  receiver.Send(channels[1]);

  Receiver clean;
  clean.Send(channels);
  EXPECT_TRUE(receiver.Complete());
  // The failed attempt must leave no partial or additional file behind.
  EXPECT_EQ(receiver.Files(), clean.Files());
}

TEST(Acquisition, RefusesBadArgumentsAndWorksOnlyWithAFolder) {
  EsgAcquisition acquisition({});
  EXPECT_EQ(acquisition.ProcessPacket({}, {}), ZVMP_E_INVALIDARG);
  // Neither refused call may move the state on from created.
  EXPECT_EQ(acquisition.ProcessPacket(Bytes(1), {.type = EsgAddressType::kIpv6}), ZVMP_E_FAIL);
  EXPECT_EQ(acquisition.State(), EsgAcquisitionState::kCreated);
  for (const Datagram& datagram : InterleavedRound(EsgChannels({Provider(1, "One")}))) {
    // The address argument is empty, so the destination has to come from the IPv4 header.
    acquisition.ProcessPacket(Ipv4Packet(datagram), {});
  }
  EXPECT_EQ(acquisition.State(), EsgAcquisitionState{300});
  // Without a folder even a complete round yields no providers.
  EXPECT_THAT(acquisition.GetServiceTree().providers, IsEmpty());
}

}  // namespace
}  // namespace zvmp::esg
