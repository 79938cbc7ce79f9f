// The SI table session as a control uses it, with its section cache.
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <zlib.h>

#include "epg_broadcast.h"
#include "framework/bit_reader.h"
#include "platform/file.h"
#include "si/epg/epg_parser.h"
#include "si/epg/si_table_session.h"
#include "support/event_log.h"
#include "support/files.h"
#include "support/test_clock.h"

namespace zvmp::si {
namespace {

using namespace test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

constexpr char16_t kKey[] = u"591007748";  // 0x233A1004.
// The same number as kKey, in lower-case hexadecimal. The upper half, 0x233a, identifies the
// network and the lower half, 0x1004, the transport stream, so the two constants have to change
// together.
const std::string kFolder = "0x233a1004/";

// Owns one open session and records every code it reports. The session holds a raw pointer to this
// object as its callback context, so the client must stay at one address until the session is
// closed.
class Client {
 public:
  explicit Client(SiSessionKind kind = SiSessionKind::kDvb) { EXPECT_TRUE(session->Open(Receive, this, kind)); }
  // The delegated constructor runs first, so the session is already open when it gets its cache
  // folder.
  explicit Client(const TempFolder& cache, SiSessionKind kind = SiSessionKind::kDvb) : Client(kind) {
    session->SetCacheFolder(cache.Wide());
  }
  // The members codes_ and on are destroyed before session, so the session is closed here, while
  // its callback can still use them. The pointer is null when a test has moved the session out.
  ~Client() {
    if (session) session->Close();
  }

  CSiTableSession* operator->() const { return session.get(); }
  void Push(const Sections& sections) { session->PushData(Packets(sections, std::move(stream_))); }
  // A true result needs both the start and the outcome of the replay to be good. Callers read the
  // whole guide straight afterwards, so StopCacheReplay has to let the replay finish and not
  // abandon it halfway.
  bool Replay(std::u16string_view key = kKey) {
    return session->SelectMultiplex(key) && session->StopCacheReplay();
  }

  /// Without immediate repetitions.
  std::vector<int> TakeCodes() {
    // Codes may be arriving from a replay or from a thread that pushes packets, so the list is
    // taken under the session's lock.
    const CAutoLock lock(session->Lock());
    // Merges adjacent repeats only: 6, 6, 15, 6 becomes 6, 15, 6. A code that returns after
    // another one therefore still shows up twice in an expected list.
    codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
    return std::exchange(codes_, {});
  }

  /// Every service's name and every event's title, after a refresh.
  std::vector<std::u16string> Guide() const {
    // Held over the refresh and both loops, so that a push from another thread can't change the
    // list between reading a count and using an index below it.
    const CAutoLock lock(session->Lock());
    session->RefreshServiceList();
    std::vector<std::u16string> lines;
    for (size_t i = 0; i < session->ServiceCount(); ++i) {
      for (const LangString& name : session->GetService(i)->names) lines.push_back(name.text);
      for (size_t j = 0; j < session->GetEventCount(i); ++j)
        lines.push_back(session->GetEvent(i, j)->titles.at(0).text);
    }
    return lines;
  }

  std::shared_ptr<CSiTableSession> session = CSiTableSession::Create();
  // Handlers by code, looked up without a lock. A test sets them before it starts a replay or a
  // second pushing thread.
  std::map<SiClientCode, std::function<void(const EpgPayload&)>> on;

 private:
  static void Receive(SiClientCode code, const EpgPayload& data, void* context) {
    auto& client = *static_cast<Client*>(context);
    // Recorded before the handler runs, so the code is in the list even when the handler closes
    // the session.
    client.codes_.push_back(static_cast<int>(code));
    if (client.on.contains(code)) client.on.at(code)(data);
  }

  air::Multiplex stream_;
  std::vector<int> codes_;
};

TEST(SiSession, AcquiresADvbMultiplexAndFollowsItsPresentEvents) {
  const DvbMultiplex multiplex{.events = 2};
  Client client;
  // The first push has the PAT, the PMTs and the SDT but no NIT. Codes 4 to 7 come only with the
  // second push, which adds the NIT and the EITs.
  client->SetWaitForNit(true);
  client.Push(multiplex.Pat() + multiplex.Pmts() + multiplex.Sdt());
  EXPECT_THAT(client.TakeCodes(), ElementsAre(14, 1, 2, 10, 3));
  EXPECT_THAT(client->PmtPids(), ElementsAre(0x101, 0x102));
  EXPECT_EQ(client->StreamPresence(), SiStreamPresence::kAudioOrVideo);

  client.Push(multiplex.Nit() + multiplex.Eits());
  EXPECT_THAT(client.TakeCodes(), ElementsAre(4, 5, 6, 15, 6, 7));
  EXPECT_THAT(client.Guide(), ElementsAre(u"Service 2", u"Programme 0", u"Programme 1", u"Service 1",
                                          u"Programme 0", u"Programme 1"));

  // The same tables once more, with unchanged versions, must not cause a single report.
  client.Push(multiplex.All());
  EXPECT_THAT(client.TakeCodes(), IsEmpty());
  const air::Eit next{2, kTsid, kOnid, {multiplex.Events(2).events[1], Titled(9, At(0, 10), 5, "Late")}};
  client.Push(On(air::kEitPid, air::PresentFollowingSections(next, 1)));
  EXPECT_THAT(client.TakeCodes(), ElementsAre(7));
  EXPECT_EQ(client.Guide().at(3), u"Late");
  EXPECT_EQ(client->GetEvent(0, 1)->kind, EpgEventKind::kPresent);
  // Indexes 0 to 2 are taken by the three events and 0 to 1 by the two services, so these are the
  // first ones past the end, which give null.
  EXPECT_EQ(client->GetEvent(0, 3), nullptr);
  EXPECT_EQ(client->GetService(2), nullptr);
}

TEST(SiSession, GoesOnAfterAPatDropsAProgram) {
  const DvbMultiplex multiplex{.events = 2};
  Client client;
  client.Push(multiplex.Tables());
  client.TakeCodes();
  // The last ID joins the transport stream ID and the program number: 0x1004 in the upper half and
  // 2 in the lower half.
  client.on[SiClientCode::kServiceRemoved] = [](const EpgPayload& data) {
    EXPECT_EQ(std::get<EpgServiceIds>(data), (EpgServiceIds{kOnid, kTsid, 0x1004'0002}));
  };
  client.Push(multiplex.Pat({{1, 0x101}}, {1}));
  EXPECT_THAT(client.TakeCodes(), ElementsAre(27, 8, 9, 5, 6));
  client.Push(multiplex.Eits());
  EXPECT_THAT(client.Guide(), ElementsAre(u"Service 1", u"Programme 0", u"Programme 1"));

  // With half of a new PMT, the list stays frozen until the rest has come.
  client.TakeCodes();
  // The numbers in braces are version, section number and last section number, so {1, 0, 1} is the
  // first of two sections. The PAT's entry for program 0 gives the PID of the NIT.
  client.Push(On(0x101, {multiplex.Pmt(1, {1, 0, 1})}) + multiplex.Pat({{0, 0x1FF0}, {1, 0x101}, {2, 0x102}}, {2}));
  EXPECT_THAT(client.TakeCodes(), ElementsAre(21, 8, 26));
  EXPECT_EQ(client->NitPid(), 0x1FF0u);
  EXPECT_FALSE(client->RefreshServiceList());
  client.Push(On(0x101, {multiplex.Pmt(1, {1, 1, 1})}));
  EXPECT_THAT(client.TakeCodes(), ElementsAre(2, 18, 9, 5, 7));
  // Two services with one name and two titles each make 2 * (1 + 2) = 6 lines. No EIT was pushed
  // after service 2 returned, so its events come from those received earlier.
  EXPECT_EQ(client.Guide().size(), 6u);
}

TEST(SiSession, JudgesServicesByTheirStreams) {
  using enum EpgServiceClass;
  // Stream type 6 is private data, so it is the AC-3 descriptor that makes this stream count as
  // audio. The CA descriptor beside it is what makes the service scrambled.
  const air::Pmt::Stream ac3 = {6, 0x300, air::Join({air::Ac3Descriptor(0), air::CaDescriptor(1, 2)})};
  const struct {
    std::vector<air::Pmt::Stream> streams;
    EpgServiceClass service_class;
    bool playable, scrambled;
  } cases[] = {
      {{{0x02, 0x301}}, kTv, true, false},
      {{ac3}, kRadio, true, true},
      {{{0x10, 0x301}, ac3}, kOtherVideo, true, true},
      {{{0x10, 0x301}}, kOther, false, false},
      {{{0x43, 0x301}}, kOther, true, false},
      {{{0x06, 0x301}}, kOther, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Client client(SiSessionKind::kGeneric);
    client.Push(DvbMultiplex{.services = 1}.Pat() + On(0x101, {Section(air::Pmt{1, 0x300, {}, c.streams})}));
    EXPECT_EQ(client->GetServiceList()->services.at(0).info.service_class, c.service_class);
    EXPECT_EQ(client->GetServiceList()->services.at(0).info.scrambled, c.scrambled);
    // A service of class kOther stays in the full list, where the checks above find it, but is
    // left out of the count: the comparison expects 0 for it and 1 for the other classes.
    EXPECT_EQ(client->ServiceCount(), c.service_class != kOther);
    EXPECT_EQ(client->StreamPresence() == SiStreamPresence::kAudioOrVideo, c.playable);
  }
}

TEST(SiSession, SendsTheStreamPresenceOfARefreshAfterLeavingItsLock) {
  Client client;
  client.Push(DvbMultiplex{}.Pat());
  ASSERT_THAT(client.TakeCodes(), Not(Contains(10)));
  bool other_thread_got_in = false;
  // Declared outside the handler because the future of std::async waits for its task when
  // destroyed. Inside the handler, a session that still held its lock would hang the test there
  // instead of failing it.
  std::future<size_t> reader;
  client.on[SiClientCode::kStreamPresenceChanged] = [&](const EpgPayload&) {
    // A client may wait here for a thread that needs the session.
    reader = std::async(std::launch::async, [&] { return client->ServiceCount(); });
    // The wait has a limit. If the session called the handler under its lock, ServiceCount would
    // block in the other thread and the flag would stay false.
    other_thread_got_in = reader.wait_for(kPatience) == std::future_status::ready;
  };
  EXPECT_TRUE(client->RefreshServiceList());
  EXPECT_THAT(client.TakeCodes(), ElementsAre(10));
  EXPECT_TRUE(other_thread_got_in);
}

/// A PNG file's chunks by type, each with a good CRC.
std::vector<std::pair<std::string, Bytes>> ChunksOf(ByteSpan png) {
  std::vector<std::pair<std::string, Bytes>> chunks;
  // The first 8 bytes are the PNG signature, which belongs to no chunk.
  for (BitReader in(png.subspan(8)); !in.AtEnd();) {
    // A chunk's length counts its data alone, while its CRC also covers the 4 bytes of type before
    // it. For a length of 13, this span has 17 bytes.
    const ByteSpan chunk = in.Span(in.U32() + 4);
    EXPECT_EQ(in.U32(), crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
    chunks.emplace_back(AsText(chunk.first(4)), ToBytes(chunk.subspan(4)));
  }
  return chunks;
}

TEST(SiSession, ReadsAOneSegmentStreamWithoutAPat) {
  const Bytes logo = air::Hex(
      "89504E470D0A1A0A 0000000D 49484452 00000001 00000001 0803000000 28CB34BB"
      "0000000A 49444154 789C6360000000020001 48AFA471 00000000 49454E44 AE426082");
  const TestClock clock;
  Client client(SiSessionKind::kIsdbOneSegment);
  EpgEmergencyInfo warning;
  // The handler ignores the payload and asks the session, so the emergency information must
  // already be in place when the code is reported.
  client.on[SiClientCode::kEmergencyInfo] = [&](const EpgPayload&) { warning = client->EmergencyInfo(); };
  client.Push(OneSegmentMultiplex(logo));
  EXPECT_THAT(client.TakeCodes(), ElementsAre(1, 15, 22, 2, 16, 10, 3, 4, 5, 6));
  EXPECT_TRUE(warning.start_end_flag);
  EXPECT_EQ(warning.signal_level, EpgSignalLevel::kSecondKind);
  EXPECT_THAT(warning.area_codes, ElementsAre(0x34D, 0xA5A));

  EXPECT_THAT(client.Guide(), ElementsAre(u"わんせぐ", u"にゅうす"));
  const EpgTsInfo& stream = *client->GetTransportStream();
  EXPECT_EQ(stream.name.text, u"てれび");
  EXPECT_THAT(stream.frequencies_khz, ElementsAre(473143));
  EXPECT_EQ(stream.remote_control_key_id, 2u);  // From the built-in table.
  EXPECT_FALSE(client->CheckRemoteKeyId());

  const EpgServiceInfo& service = *client->GetService(0);
  EXPECT_EQ(service.streams.at(0).detail.video.video_format, 1u);
  EXPECT_EQ(service.streams.at(0).detail.video.profile_idc, 66);
  EXPECT_EQ(service.streams.at(1).detail.kind, EpgDetailKind::kCaption);
  EXPECT_EQ(service.streams.at(1).detail.captions.at(0).dmf, 0xA);
  const EpgEventInfo& event = *client->GetEvent(0, 0);
  EXPECT_EQ(event.genre_text.text, u"スポーツ(スポーツニュース)\n未定義(BS/地上デジタル放送用番組付属情報)\n");
  EXPECT_EQ(event.audio_components.at(0).sampling_rate_hz, 48000u);
  EXPECT_STREQ(event.audio_components.at(0).second_language.data(), "eng");
  EXPECT_EQ(event.data_contents.at(0).caption_languages.at(0).language_tag, 1);

  ASSERT_EQ(service.logo.kind, EpgLogoKind::kPngImage);
  const auto chunks = ChunksOf(service.logo.image);
  using testing::Key;
  // Asserted because the colors below index chunks 1 and 2 directly.
  ASSERT_THAT(chunks, ElementsAre(Key("IHDR"), Key("PLTE"), Key("tRNS"), Key("IDAT"), Key("IEND")));
  // The session adds a palette of 128 colors to the logo: 384 bytes of RGB, 128 bytes of alpha,
  // and 12 bytes of length, type and CRC for each of the two chunks, 536 in total.
  EXPECT_EQ(service.logo.image.size(), logo.size() + 536);
  const std::pair<size_t, const char*> colors[] = {{1, "FF0000FF"},  {6, "00FFFFFF"},  {8, "00000000"},
                                                   {12, "0000AAFF"}, {16, "000055FF"}, {64, "FFFFAAFF"},
                                                   {65, "00000080"}, {73, "AA000080"}, {127, "FFFF5580"}};
  for (const auto& [index, rgba] : colors) {
    // Red, green and blue lie together in PLTE, and alpha is in tRNS under the same index. For
    // index 65 these are bytes 195 to 197 of the one and byte 65 of the other.
    Bytes color = ToBytes(ByteSpan(chunks[1].second).subspan(index * 3, 3));
    color.push_back(chunks[2].second.at(index));
    EXPECT_EQ(color, air::Hex(rgba)) << index;
  }
}

TEST(SiSession, WaitsForARemoteKeyOnlyInJapan) {
  Client client(SiSessionKind::kIsdb);
  client.Push(DvbMultiplex().Tables());
  EXPECT_FALSE(client->CheckRemoteKeyId());
  // The tables stay the same, so the language alone turns the empty result into a wait of 10
  // seconds.
  client->SetLanguage({"JPN"});
  EXPECT_EQ(client->CheckRemoteKeyId(), 10s);
}

TEST(SiSession, RecognisesItsMultiplexInACandidateStream) {
  const DvbMultiplex multiplex;
  Client client;
  // Clears the old codes first, so the result holds only what this one check reported.
  const auto check = [&client](const Sections& sections) {
    client.TakeCodes();
    client->CheckStream(Packets(sections));
    return client.TakeCodes();
  };
  // The session has seen no tables of its own yet, so it has nothing to compare with and gives no
  // verdict.
  EXPECT_THAT(check(multiplex.Sdt()), IsEmpty());
  client.Push(multiplex.Tables());
  EXPECT_THAT(check(multiplex.Sdt() + multiplex.Eits()), ElementsAre(23));
  // Here the network ID is wrong and in the next check the transport stream ID. One mismatch is
  // enough for code 24.
  EXPECT_THAT(check({{air::kSdtPid, Section(air::Sdt{kTsid, 1})}}), ElementsAre(24));
  EXPECT_THAT(check({{air::kOneSegEitPid, Section(air::Eit{1, 1, kOnid})}}), ElementsAre(24));
  EXPECT_THAT(client.Guide(), ElementsAre(u"Service 1", u"Service 2"));
}

TEST(SiSession, IsFoundByItsIdOnlyWhileItIsOpen) {
  Client client;
  // The temporary session dies at the end of this statement, which leaves an ID that belongs to no
  // session.
  const uint32_t id = client->Id(), gone = CSiTableSession::Create()->Id();
  EXPECT_EQ(CSiTableSession::Find(id), client.session);
  EXPECT_FALSE(CSiTableSession::Find(gone) || CSiTableSession::Find(0));
  EXPECT_NE(CSiTableSession::Create()->Id(), gone);
  // Gives the session services to return, so the null results after Close come from the closing
  // and not from an empty list.
  client.Push(DvbMultiplex().Tables());
  EXPECT_TRUE(client->Close());
  EXPECT_FALSE(client->Close() || client->RefreshServiceList() || client->GetServiceList() ||
               client->GetService(0));
  EXPECT_FALSE(CSiTableSession::Find(id));
}

// The cache.

void Save(const TempFolder& cache, const Sections& sections, SiSessionKind kind = SiSessionKind::kDvb) {
  // The client closes its session on return, so a later client can get the sections from the files
  // alone.
  Client client(cache, kind);
  client.Push(sections);
  EXPECT_EQ(client->SaveCache(), ZVMP_OK);
}

TEST(SectionCache, RestoresALargeGuideAlsoAfterASecondSave) {
  const TempFolder cache;
  Client live(cache);
  live.Push(DvbMultiplex{.services = 20, .events = 1000, .text_size = 230}.All());
  // Pushing alone writes nothing here; the files appear with SaveCache.
  EXPECT_THAT(cache.Files(), IsEmpty());
  EXPECT_EQ(live->MultiplexKey(), kKey);
  EXPECT_EQ(live->SaveCache(), ZVMP_OK);
  // 20 services with 1000 events of 230 characters hold 4,600,000 bytes of text, before any
  // headers or titles.
  EXPECT_GT(std::filesystem::file_size(cache / (kFolder + "EIT.scb")), 5'000'000u);

  const Sections news = On(air::kEitPid, {Section(air::Eit{1, kTsid, kOnid, {Titled(0, At(0), 5, "News")}}, {1})});
  Client second(cache);
  ASSERT_TRUE(second.Replay());
  const std::vector<int> codes = second.TakeCodes();
  EXPECT_EQ(std::pair(codes.front(), codes.back()), std::pair(11, 12));
  EXPECT_EQ(second->GetEventCount(19), 1000u);
  second.Push(news);
  // This session got its guide from the cache, so its save has to write the replayed events
  // together with the new one. The live session receives the same news below and serves as the
  // expected result.
  EXPECT_EQ(second->SaveCache(), ZVMP_OK);

  live.Push(news);
  Client third(cache);
  ASSERT_TRUE(third.Replay());
  EXPECT_EQ(third.Guide(), live.Guide());
}

TEST(SectionCache, RestoresOneSegmentAndAtscServices) {
  const TempFolder cache;
  Save(cache, OneSegmentMultiplex(ToBytes(AsBytes("....IDAT"))), SiSessionKind::kIsdbOneSegment);
  Client japan(cache, SiSessionKind::kIsdbOneSegment);
  // This key is 0x7FE17FE1, with equal network and transport stream IDs. The ATSC key further down
  // is 0xFFFF1004, where 0xFFFF stands in the place of the network ID.
  ASSERT_TRUE(japan.Replay(u"2145484769"));
  EXPECT_THAT(japan.Guide(), ElementsAre(u"わんせぐ", u"にゅうす"));
  EXPECT_EQ(japan->GetService(0)->logo.kind, EpgLogoKind::kPngImage);
  EXPECT_EQ(japan->GetService(0)->pmt_pid, air::kOneSegPmtPid);

  Save(cache, AtscTables(), SiSessionKind::kAtsc);
  Client america(cache, SiSessionKind::kAtsc);
  ASSERT_TRUE(america.Replay(u"4294905860"));
  EXPECT_THAT(america.TakeCodes(), Contains(17));
  EXPECT_THAT(america.Guide(), ElementsAre(u"KÉXP"));
}

TEST(SectionCache, WritesItsFilesAndDeletesSupersededOnes) {
  const DvbMultiplex one{.services = 1, .events = 2};
  const TempFolder cache;
  // Leaves a PAT of two sections and a PMT on PID 0x101. The next session replaces them with a PAT
  // of one section and a PMT on 0x1ABC. As the PID is part of a PMT's file name, the old file
  // would otherwise remain beside the new one.
  Save(cache, one.Pat({{1, 0x101}}, {0, 0, 1}) + one.Pat({}, {0, 1, 1}) + one.Pmts() + one.Sdt());
  Client client(cache);
  client.Push(one.All() + one.Pat({{1, 0x1ABC}}, {1}) + On(0x1ABC, {one.Pmt(1)}));
  client->SaveCache();
  EXPECT_THAT(cache.Files(), ElementsAre(kFolder + "EIT.scb", kFolder + "NIT_0x00.scb", kFolder + "PAT_0x00.scb",
                                         kFolder + "PMT_0x0001_0x00_0x1abc.scb", kFolder + "SDT_0x00.scb"));

  const Bytes section = one.Eits().front().section;
  const std::u16string name = u"EIT_0x50_0x0001_0x00.scb";
  Bytes record = air::Hex("1C000000 10000000 00000000 19000000 00000000 00000000 00000000");
  // The record starts with seven little-endian 32-bit words, and the size of the section is the
  // one at byte 20. Only its low byte is set, so the section must be shorter than 256 bytes. The
  // word 0x19 matches the name's 24 characters and their closing zero.
  record[20] = static_cast<uint8_t>(section.size());
  for (const char16_t unit : name + u'\0') Append(record, Bytes{static_cast<uint8_t>(unit), 0});
  Append(record, section);
  EXPECT_EQ(ToBytes(ByteSpan(ReadFile(cache / (kFolder + "EIT.scb"))).first(record.size())), record);

  Bytes pmt;
  uint32_t number = 0;
  EXPECT_EQ(client->ReadCachedSection(0x1004'0001, number, pmt), ZVMP_OK);
  EXPECT_EQ(pmt, one.Pmt(1));
  // The buffer still holds the PMT read above, and a lookup that finds nothing has to empty it.
  EXPECT_EQ(client->ReadCachedSection(2, number, pmt), kEpgMoreSections);
  EXPECT_EQ(number, kNoCachedSection);
  EXPECT_THAT(pmt, IsEmpty());
}

TEST(SectionCache, SkipsDamagedAndForeignFiles) {
  const DvbMultiplex multiplex{.events = 2};
  const TempFolder cache;
  EXPECT_FALSE(Client()->SelectMultiplex(kKey));
  // Even with nothing usable in the folder the replay begins, with code 11, and then reports its
  // failure, with code 13.
  const auto expect_incomplete = [&cache] {
    Client client(cache);
    EXPECT_FALSE(client.Replay());
    EXPECT_THAT(client.TakeCodes(), ElementsAre(11, 13));
  };
  expect_incomplete();
  WriteFile(cache / (kFolder + "PMT_0x0009_0x00_0x0109.scb"), "not a section");
  WriteFile(cache / (kFolder + "PMT_0x0008_0x00_0x0108.scb"), multiplex.Sdt().front().section);
  // A well-formed PAT, but of transport stream 77, which is not the one that the folder is named
  // after.
  WriteFile(cache / (kFolder + "PAT_0.scb"), Section(air::Pat{77, {{5, 0x105}}}));
  expect_incomplete();

  // The events are cut off in the second service's first section.
  Save(cache, multiplex.All());
  const auto events = cache / (kFolder + "EIT.scb");
  // Half of the file holds the first service. The next record has 28 bytes of header and 50 of
  // name, 78 in all, so 90 more bytes end 12 bytes into its section.
  std::filesystem::resize_file(events, std::filesystem::file_size(events) / 2 + 90);
  Client client(cache);
  EXPECT_TRUE(client.Replay());
  EXPECT_THAT(client.Guide(), ElementsAre(u"Service 1", u"Programme 0", u"Programme 1", u"Service 2"));
}

TEST(SectionCache, MovesOnlyItsOwnFilesAndReportsFailedWrites) {
  struct FullDisk : platform::DiskFaults {
    size_t WritableBytes(const std::string&, size_t size) override { return size / 2; }
  };
  const DvbMultiplex one{.services = 1, .events = 2};
  const TempFolder cache;
  // The parser works with references to the lock and to the list of codes, so both are declared
  // before it and outlive it.
  CriticalSection lock;
  std::vector<EpgCode> codes;
  EPG_Parser parser(lock, [&codes](EpgCode code, const EpgPayload&) { codes.push_back(code); }, EpgStandard::kDvb);
  EXPECT_EQ(parser.SaveCache(), ZVMP_E_UNSUPPORTED);
  parser.SetCacheFolder(cache.Wide() + u"missing", true);
  EXPECT_EQ(parser.SaveCache(), ZVMP_E_FAIL);

  parser.SetCacheFolder(cache.Wide(), true);
  // A PAT doesn't tell the network, so the parser first files its sections under 0xffff1004. This
  // other file is already in that folder and has to stay there when the SDT brings the real
  // network ID and the parser moves its own files.
  WriteFile(cache / "0xffff1004/VCT_0x00.scb", "another network's");
  parser.PushData(Packets(one.Pat()));
  EXPECT_THAT(cache.Files(), Contains("0xffff1004/PAT_0x00.scb"));
  parser.PushData(Packets(one.Sdt() + one.Eits()));
  const std::vector<std::string> files = {kFolder + "EIT.scb", kFolder + "PAT_0x00.scb", kFolder + "SDT_0x00.scb",
                                          "0xffff1004/VCT_0x00.scb"};
  EXPECT_EQ(cache.Files(), files);

  const Bytes before = ReadFile(cache / files[0]);
  platform::SetDiskFaults(std::make_shared<FullDisk>());
  // A new version of the EIT makes the parser rewrite EIT.scb, and only half of the write
  // succeeds. The old file must survive unchanged, with no partial file beside it.
  parser.ParseSection(Section(air::Eit{1, kTsid, kOnid}, {1}), air::kEitPid);
  platform::SetDiskFaults(nullptr);
  EXPECT_EQ(codes.back(), EpgCode::ZVMP_EV_EPG_CacheWriteFailed);
  EXPECT_EQ(cache.Files(), files);
  EXPECT_EQ(ReadFile(cache / files[0]), before);
  EXPECT_EQ(parser.SaveCache(), ZVMP_OK);
  EXPECT_NE(ReadFile(cache / files[0]), before);
}

TEST(SectionCache, ReportsOneOutcomeWhenPushedAndClosedDuringAReplay) {
  const Sections sections = DvbMultiplex{.services = 8, .events = 100}.All();
  const Bytes stream = Packets(sections);
  const TempFolder cache;
  Save(cache, sections);
  for (int round = 0; round < 10; ++round) {
    Client client(cache);
    platform::Event under_way;
    // Even rounds go on at an early code and odd rounds at a later one, so that the close meets
    // the replay at different stages.
    client.on[round % 2 == 0 ? SiClientCode::kPmtPids : SiClientCode::kEventsComplete] = [&](const EpgPayload&) {
      under_way.Set();
    };
    ASSERT_TRUE(client->SelectMultiplex(kKey));
    std::jthread tuner([&] {
      // One packet per call gives live data many chances to come between the replayed sections.
      for (size_t at = 0; at < stream.size(); at += air::kPacketSize)
        client->PushData({&stream[at], air::kPacketSize});
    });
    ASSERT_TRUE(under_way.Wait(60s));
    client.Guide();
    EXPECT_TRUE(client->Close());
    const std::vector<int> codes = client.TakeCodes();
    EXPECT_EQ(codes.front(), 11);
    // Closing may interrupt the replay or come after its end, so either 12 or 13 is right, but not
    // both and not neither.
    EXPECT_EQ(std::ranges::count(codes, 12) + std::ranges::count(codes, 13), 1);
    tuner.join();
    // The tuner may have pushed packets after the close, and none of them may lead to a report.
    EXPECT_THAT(client.TakeCodes(), IsEmpty());
  }
}

TEST(SiSession, MayBeClosedAndDroppedFromItsCallback) {
  const Sections sections = DvbMultiplex().All();
  const TempFolder cache;
  Save(cache, sections);
  for (const bool replay : {false, true}) {
    Client client(cache);
    std::shared_ptr<CSiTableSession> owned = std::move(client.session);
    // Shared with the handler, because the test may go on and leave this scope while Set is still
    // running in the replay's thread.
    const auto dropped = std::make_shared<platform::Event>();
    int later_reports = 0;
    client.on[SiClientCode::kServicesKnown] = [&](const EpgPayload&) { ++later_reports; };
    client.on[SiClientCode::kProgramsKnown] = [&owned, dropped](const EpgPayload&) {
      // Empties owned before Close is called, and the temporary pointer lets go at the end of the
      // statement. The session must therefore outlive its last outside owner until its own call
      // has returned.
      std::exchange(owned, nullptr)->Close();
      dropped->Set();
    };
    const std::weak_ptr<CSiTableSession> watched = owned;
    // The handler sets owned to null during the call below, so the call goes through a reference.
    CSiTableSession& session = *owned;
    if (replay) {
      session.SelectMultiplex(kKey);
    } else {
      session.PushData(Packets(sections));
    }
    ASSERT_TRUE(dropped->Wait(60s));
    // In the replay case the session may still be alive for its own thread. Waiting for that to
    // finish makes the check for expiry below reliable.
    if (const auto still_there = watched.lock()) still_there->StopCacheReplay();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(later_reports, 0);
  }
}

}  // namespace
}  // namespace zvmp::si
