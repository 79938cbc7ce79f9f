/*
 * Feeds made-up and recorded broadcasts to a real table session and compares the services built
 * from them. OnAir opens the session, wraps sections into transport-stream packets and pushes
 * them. Fill then makes a service from the session's list, and Refresh brings it up to date and
 * answers in flags what has changed. Dvb and Isdb add a ready multiplex for their standards, and
 * Captures compares whole recordings with values read by other decoders. The session must be open
 * before anything is sent, and a table has to be sent before the fill or refresh that should see
 * it.
 */
#include <thread>

#include "broadcast/descriptors.h"
#include "broadcast/multiplex.h"
#include "broadcast/tables.h"
#include "guide/atsc_service.h"
#include "guide/guide_aids.h"
#include "guide/isdbt_service.h"
#include "platform/text.h"
#include "support/captures.h"
#include "support/test_clock.h"
#include "zvmp/media_subtypes.h"

namespace zvmp::test {
namespace {

using namespace broadcast;
using enum ComponentCategory;
using si::SiSessionKind;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Streams = std::vector<Pmt::Stream>;

constexpr uint16_t kStreamId = 0x1001;
constexpr uint16_t kNetworkId = 0x233A;
constexpr uint16_t kPcrPid = 0x1FF;
constexpr char16_t kBaseText[] = u"DVB-T://474000KHz/8000KHz/?";

uint32_t Packed(const char* letters) { return PackLanguageCode(MakeLanguageCode(letters)); }

// Events last one hour on one fixed day, so the hour alone gives their order in time.
Eit::Event EventAt(uint16_t id, int hour, const Bytes& descriptors = {}) {
  return {id, MakeTime(2026, 1, 31, hour), std::chrono::hours(1), descriptors};
}

std::u16string ChannelText(ServiceReading& service) {
  char16_t text[16] = {};
  // The size is in bytes, not characters. The zero-filled array keeps the text terminated.
  uint32_t size = sizeof text;
  EXPECT_EQ(service.GetProperty(TVServiceChannelText, text, &size), S_OK);
  return text;
}

std::vector<uint32_t> PidList(TsServiceSetup& service) {
  std::vector<uint32_t> pids(64);
  // The count goes in as the room and comes back as the number of PIDs, to which the list is then
  // cut.
  uint32_t count = 64;
  service.GetPidList(pids.data(), &count);
  pids.resize(count);
  return pids;
}

class OnAir : public testing::Test {
 protected:
  void Open(SiSessionKind kind, const char* language = nullptr) {
    session_ = si::CSiTableSession::Create();
    ASSERT_TRUE(session_->Open(nullptr, nullptr, kind));
    if (language != nullptr) session_->SetLanguage(MakeLanguageCode(language));
  }
  void Send(uint16_t pid, const std::vector<Bytes>& sections) {
    session_->PushData(multiplex_.AddSections(pid, sections).AddNullPackets(4).Take());
    // The service list is rebuilt after each push, so that a following fill or refresh works with
    // the tables just sent.
    session_->RefreshServiceList();
  }
  void SendPmt(uint16_t pid, uint16_t service_id, const Streams& streams) {
    Send(pid, {Section(Pmt{service_id, kPcrPid, {}, streams}, {.version = NextVersion()})});
  }
  void SendSdt(const std::vector<Sdt::Service>& services) {
    Send(kSdtPid, {Section(Sdt{kStreamId, kNetworkId, services}, {.version = NextVersion()})});
  }
  void SendNit(const Bytes& descriptors) {
    Send(kNitPid,
         {Section(Nit{kNetworkId, {}, {{kStreamId, kNetworkId, descriptors}}}, {.version = NextVersion()})});
  }
  void SendPresentFollowing(uint16_t service_id, const std::vector<Eit::Event>& events) {
    Send(kEitPid, PresentFollowingSections({service_id, kStreamId, kNetworkId, events}, NextVersion()));
  }
  // Section versions have five bits, so 31 is followed by 0. Each new section needs another
  // version than the last one of its table, or a receiver would take it for a repeat. The byte's
  // own wrap at 256 is harmless, as 256 is a multiple of 32.
  uint8_t NextVersion() { return ++version_ % 32; }

  template <typename Service>
  ComPtr<Service> Filled(int32_t index = 0, const char16_t* base_text = kBaseText) {
    auto service = MakeObject<Service>();
    EXPECT_EQ(service->Fill(base_text, *session_, index), S_OK);
    return service;
  }
  uint32_t Refresh(CTSTVService& service, bool rebuild = true) {
    uint32_t flags = 0;
    // With kOwnEntry the service looks itself up in the session instead of being told its index.
    EXPECT_EQ(service.Refresh(*session_, CTSTVService::kOwnEntry, flags, rebuild), S_OK);
    return flags;
  }

  TestClock clock_;
  std::shared_ptr<si::CSiTableSession> session_;
  Multiplex multiplex_;
  uint8_t version_ = 0;
};

class Dvb : public OnAir {
 protected:
  static constexpr uint16_t kServiceId = 0x1044;
  static constexpr uint16_t kPmtPid = 0x100;

  void Start(const Streams& streams = {{kMpeg2VideoStream, 0x101}, {kMpegAudioStream, 0x102}}) {
    Open(SiSessionKind::kDvb);
    // The PAT goes first, since it names the PID on which the PMT is to be read.
    Send(kPatPid, {Section(Pat{kStreamId, {{kServiceId, kPmtPid}}})});
    SendStreams(streams);
  }
  void SendStreams(const Streams& streams) { SendPmt(kPmtPid, kServiceId, streams); }
  void SendName(const char* name) { SendSdt({{kServiceId, ServiceDescriptor(kTelevisionService, "", name)}}); }
  static Pmt::Stream Audio(uint16_t pid, uint8_t tag, const char* language) {
    return {kMpegAudioStream, pid, Join({StreamIdentifierDescriptor(tag), LanguageDescriptor(language)})};
  }
};

TEST_F(Dvb, FillsAServiceAndItsProgramsThroughItsOwnInterfaces) {
  Start();
  SendName("One");
  SendNit(LogicalChannelDescriptor({{kServiceId, 12}}));
  SendPresentFollowing(kServiceId, {EventAt(7, 12,
                                            Join({ShortEventDescriptor("eng", "News", "The day"),
                                                  ContentDescriptor({0x20}), ParentalRatingDescriptor("GBR", 9)})),
                                    EventAt(8, 13)});
  Send(kEitPid, ScheduleSections({kServiceId, kStreamId, kNetworkId, {EventAt(9, 14)}}));

  const auto service = MakeObject<CDVBTTVService>();
  const auto setup = service.As<IDVBTTVServiceSetup>();
  const auto reading = service.As<IDVBTTVService>();
  SessionStore store(*session_);
  // This store is not a session's, so filling from it is refused as an argument, just as a null
  // text is. Index 1 is another matter: the arguments are valid, but the multiplex has a single
  // service.
  ServiceStore foreign;
  EXPECT_EQ(setup->FillFromStore(nullptr, &store, 0), E_INVALIDARG);
  EXPECT_EQ(setup->FillFromStore(kBaseText, &foreign, 0), E_INVALIDARG);
  EXPECT_EQ(setup->FillFromStore(kBaseText, &store, 1), E_FAIL);
  EXPECT_EQ(setup->RefreshFromStore(&store, 0, nullptr, 1), E_POINTER);
  ASSERT_EQ(setup->FillFromStore(kBaseText, &store, 0), S_OK);

  // The number joins the stream id and the service id: 0x1001 and 0x1044 give 0x10011044, which is
  // 268505156 in the locator text. There it follows 4097 and 9018, the stream and network ids.
  EXPECT_EQ(ValueOf(*reading, &IDVBTTVService::GetNumber), 0x10011044u);
  EXPECT_EQ(TextOf(*reading, &IDVBTTVService::GetText2), u"One");
  EXPECT_EQ(TextOf(*reading, &IDVBTTVService::GetText3), u"DVB-T://474000KHz/8000KHz/?4097/9018/268505156");
  // The channel text is the logical channel number from the NIT, not the service's own number.
  EXPECT_EQ(ChannelText(*reading), u"12");
  EXPECT_THAT((std::array{service->PmtPid(), service->ServiceType(), service->AccessState()}),
              ElementsAre(kPmtPid, kServiceTypeTv, kAccessFree));
  EXPECT_EQ(service->Session(), session_);
  EXPECT_THAT(PidList(*setup), ElementsAre());
  // Both interfaces must lead to the same IUnknown, which is how COM tells that they belong to one
  // object.
  EXPECT_EQ(reading.As<IUnknown>(), setup.As<IUnknown>());

  const auto programs = service->ProgramSnapshot();
  ASSERT_THAT(Each(programs, &ITVProgram::GetId1), ElementsAre(7, 8, 9));
  // The states run 1, 2, 3 for the present event, the following one and the one known only from
  // the schedule.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ValueOf(*FirstSchedule(*programs[i]), &ITVSchedule::GetState), i + 1);
  ITVProgram& news = *programs[0];
  EXPECT_EQ(TextOf(news, &ITVProgram::GetName), u"News");
  EXPECT_EQ(TextOf(news, &ITVProgram::GetDescription), u"The day");
  EXPECT_TRUE(TextOf(news, &ITVProgram::GetGenreText));
  EXPECT_EQ(ValueOf(news, &ITVProgram::GetId2), Packed("eng"));
  EXPECT_EQ(ValueOf(news, &ITVProgram::GetServiceKey), 0x10011044u);
  EXPECT_EQ(ValueOf(news, &ITVProgram::GetInfo).rating, 9u);
  EXPECT_EQ(ValueOf(news, &ITVProgram::GetInfo).country, Packed("GBR"));
  EXPECT_EQ(ValueOf(*FirstSchedule(news), &ITVSchedule::GetEnd).hour, 13);

  // Without event data the program is a placeholder named after the last argument, and it still
  // gets a schedule.
  const auto placeholder = ComPtr<ITVProgram>::Adopt(service->CreateProgram(nullptr, 1, 3));
  EXPECT_EQ(TextOf(*placeholder, &ITVProgram::GetName), u"Program 3");
  EXPECT_EQ(placeholder->GetScheduleCount(), 1);
}

// A private PES stream gets its category from its descriptors: AC-3 makes it audio, and without a
// known descriptor it is data. A stream without an identifier descriptor gets its PID with the top
// bit set as its tag, so 0x101 becomes 0x80000101, while the first audio stream keeps its tag 5.
TEST_F(Dvb, MakesAComponentOfEveryStream) {
  Start({{kAvcStream, 0x101},
         Audio(0x102, 5, "eng"),
         {kPrivatePesStream, 0x103, Join({Ac3Descriptor(0x42), LanguageDescriptor("deu")})},
         {kPrivatePesStream, 0x104, SubtitlingDescriptor("fra", 0x10, 2, 3)},
         {kPrivatePesStream, 0x105, TeletextDescriptor("eng", 1, 1, 0)},
         {kPrivatePesStream, 0x106},
         {0x05, 0x107}});
  const auto components = Filled<CTSTVService>()->Components();
  const struct {
    ComponentTypeValues type;
    uint32_t tag, selection;
  } expected[] = {{{kVideo, MEDIASUBTYPE_H264}, 0x80000101, 0},
                  {{kAudio, MEDIASUBTYPE_MPEG1Audio}, 5, 0},
                  {{kAudio, MEDIASUBTYPE_AC3}, 0x80000103, 1},
                  {{kSubtitle}, 0x80000104, 0},
                  {{kText}, 0x80000105, 0},
                  {{kData}, 0x80000106, 1},
                  {{kUnknown}, 0x80000107, 1}};
  ASSERT_EQ(components.size(), std::size(expected));
  for (uint32_t i = 0; i < components.size(); ++i) {
    const ComponentValues values = components[i]->Values();
    EXPECT_TRUE(values.type == expected[i].type) << i;
    // The streams were given PIDs in a row from 0x101, so the index yields the expected PID.
    EXPECT_THAT((std::array{values.tag, values.selection, values.pid, values.pcr_pid}),
                ElementsAre(expected[i].tag, expected[i].selection, 0x101 + i, kPcrPid));
  }
  // The number in the name counts audio streams only, so the third component is audio number 2.
  EXPECT_EQ(TextOf(*components[2], &IComponent::GetName), u"Audio NO2 (deu)");
  // The block holds the language with a closing zero, the subtitling type in four bytes and the
  // two page ids in two bytes each, low byte first.
  EXPECT_EQ(components[3]->Values().data, (Bytes{'f', 'r', 'a', 0, 0x10, 0, 0, 0, 2, 0, 3, 0}));
}

// Components are matched by tag across PMT changes. The German audio moves from PID 0x103 to 0x203
// but keeps tag 2, so the same object stays, with the viewer's selection and its old name,
// although it is now the only audio stream.
TEST_F(Dvb, KeepsTheViewersChoiceThroughPmtChanges) {
  const Pmt::Stream video = {kMpeg2VideoStream, 0x101};
  const Pmt::Stream subtitles = {kPrivatePesStream, 0x110, SubtitlingDescriptor("eng", 0x10, 1, 1)};
  Start({video, subtitles, Audio(0x102, 1, "eng"), Audio(0x103, 2, "deu")});
  const auto service = Filled<CDVBTTVService>();
  const auto audio = service->Components(kAudio);
  ASSERT_EQ(audio.size(), 2u);
  audio[0]->SetSelection(kComponentNotSelected);
  audio[1]->SetSelection(kComponentSelected);
  service->Components(kSubtitle).at(0)->SetSelection(kComponentNotSelected);

  SendStreams({video, subtitles, Audio(0x203, 2, "deu")});
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms | kRefreshedComponents);
  ASSERT_THAT(service->Components(kAudio), ElementsAre(audio[1]));
  EXPECT_EQ(audio[1]->Values().pid, 0x203u);
  EXPECT_EQ(audio[1]->Values().name, u"Audio NO2 (deu)");
  EXPECT_THAT(Each(service->Components(), &IComponent::GetSelection), ElementsAre(0, 1, 0));
  // A second refresh with the same tables reports the programs alone, which a rebuild reports in
  // any case.
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms);

  // The chosen stream goes, and its successors share a tag.
  SendStreams({video, Audio(0x204, 3, "fra"), Audio(0x205, 3, "ita")});
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms | kRefreshedComponents);
  // No earlier audio is left to carry the choice on, so the first new stream is selected by
  // default.
  EXPECT_THAT(Each(service->Components(kAudio), &IComponent::GetSelection), ElementsAre(0, 1));
  // Two streams under one tag must both find their components again, or each refresh would report
  // a change that did not happen.
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms);
}

TEST_F(Dvb, TakesALateNameAndNumberAndGivesAPresetItsDefaults) {
  Start();
  const auto service = Filled<CDVBTTVService>();
  // Until a name arrives, the service is called by its number.
  EXPECT_EQ(service->Text2(), u"CHANNEL 268505156");
  SendName("One");
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms | kRefreshedService);
  SendName("ONE");
  // A name that differs only in case is no change, so the first spelling stays.
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms);
  EXPECT_EQ(service->Text2(), u"One");
  SendNit(LogicalChannelDescriptor({{kServiceId, 12}}));
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms | kRefreshedService);
  EXPECT_EQ(service->ChannelNumber(), 12u);
  Send(kPmtPid, {Section(Pmt{kServiceId,
                             kPcrPid,
                             CaDescriptor(0x0B00, 0x1F0),
                             {{kMpeg2VideoStream, 0x101}, {kMpegAudioStream, 0x102}}},
                         {.version = NextVersion()})});
  // The CA descriptor turns the access state to scrambled, but this is not reported as a change of
  // the service.
  EXPECT_EQ(Refresh(*service), kRefreshedPrograms);
  EXPECT_EQ(service->AccessState(), kAccessScrambled);

  const auto preset = MakeObject<CTSTVService>();
  uint32_t flags = 0;
  preset->SetLocatorText(u"DVB-T://474000KHz/8000KHz/?4097", 0, 0);
  // The locator names only the stream, so the other ids are 0 and the service cannot find its own
  // entry. Once it has a number the refresh succeeds, and its components get the default selection
  // as in a first fill.
  EXPECT_THAT((std::array{preset->Id1(), preset->Id2(), preset->Number()}), ElementsAre(4097, 0, 0));
  EXPECT_EQ(preset->Refresh(*session_, CTSTVService::kOwnEntry, flags), E_FAIL);
  preset->SetNumber(service->Number());
  EXPECT_EQ(Refresh(*preset), kRefreshedPrograms | kRefreshedService | kRefreshedComponents);
  EXPECT_THAT(Each(preset->Components(), &IComponent::GetSelection), ElementsAre(0, 0));
  // The refresh does not name the preset, although the session knows a name.
  EXPECT_FALSE(preset->Text2());
}

// Without a rebuild, missing events are put in by start time, not by id: 5 at 14 hours comes first
// and 4 at 18 hours last. Event 7 keeps its object and its unchanged mark. A rebuild drops all the
// programs and makes new ones, so the old object is marked as changed.
TEST_F(Dvb, AddsMissingEventsInOrderOrRebuildsThemAll) {
  Start();
  SendName("One");
  SendPresentFollowing(kServiceId, {EventAt(7, 15), EventAt(9, 17)});
  const auto service = Filled<CDVBTTVService>();
  const auto first = service->ProgramSnapshot().at(0);

  Send(kEitPid,
       ScheduleSections(
           {kServiceId, kStreamId, kNetworkId, {EventAt(5, 14), EventAt(7, 15), EventAt(8, 16), EventAt(4, 18)}}));
  Refresh(*service, false);
  ASSERT_THAT(Each(service->ProgramSnapshot(), &ITVProgram::GetId1), ElementsAre(5, 7, 8, 9, 4));
  EXPECT_EQ(service->ProgramSnapshot()[1], first);
  EXPECT_FALSE(first->GetChanged());

  SendPresentFollowing(kServiceId, {EventAt(8, 16), EventAt(9, 17)});
  Refresh(*service);
  EXPECT_TRUE(first->GetChanged());
  const auto present = FindPresentProgram(ObjectOf(*service, &ITVService::EnumPrograms).Get());
  ASSERT_TRUE(present);
  EXPECT_EQ(ValueOf(*present, &ITVProgram::GetId1), 8u);
}

// Two readers sort, compare and list the services while this thread changes the tables and
// refreshes. The assertions hold for any interleaving, so they ask only for what must be true at
// each moment.
TEST_F(Dvb, IsReadSortedAndWatchedWhileItIsRefreshed) {
  Start();
  SendName("One");
  SendPresentFollowing(kServiceId, {EventAt(7, 12), EventAt(8, 13)});
  clock_.SetSpeed(300);
  const auto guide = MakeObject<CProgramGuide>();
  const auto service = Filled<CDVBTTVService>();
  guide->AddTVService(service.Get());
  guide->AddTVService(Filled<CIsdbtTVService>().Get());
  guide->SetCurrentService(service.Get());

  const auto read = [&](const std::stop_token& stop) {
    for (uint32_t mode = 0; !stop.stop_requested(); ++mode) {
      // The modes run through four sort kinds from kSortByName on. The remainder by 3 gives one
      // descending sort for two ascending ones.
      guide->SortServices(kSortByName + mode % 4, mode % 3);
      for (const auto& listed : guide->ServicesOf<CTSTVService>()) {
        uint32_t same = 0;
        listed->IsSameService(service.Get(), &same);
        PidList(*listed.As<ITSTVService>());
        // Both services have the same two events in each round, so a reader must never see a
        // half-built list during a rebuild.
        EXPECT_EQ(RemainingItems(ObjectOf(*listed, &ITVService::EnumPrograms).Get()).size(), 2u);
        for (const auto& component : listed->Components()) EXPECT_TRUE(TextOf(*component, &IComponent::GetName));
      }
      std::this_thread::yield();
    }
  };
  // A jthread asks its thread to stop and joins it on destruction. The readers are declared last,
  // so they end before the guide and the service go.
  const std::jthread readers[] = {std::jthread(read), std::jthread(read)};
  for (uint16_t round = 0; round < 100; ++round) {
    // The audio stream keeps tag 1 while its PID moves each round, so an existing component
    // changes under the readers instead of being replaced.
    SendStreams({{kMpeg2VideoStream, 0x101}, Audio(0x200 + round, 1, "eng")});
    SendName(round % 2 ? "One" : "Two");
    for (const auto& listed : guide->ServicesOf<CTSTVService>()) Refresh(*listed, round % 3 != 0);
  }
}

class Isdb : public OnAir {
 protected:
  static constexpr uint16_t kFullPmtPid = 0x1F0;
  static constexpr uint8_t kCarouselStream = 0x0D;

  static Streams StreamsWithCarousel(uint16_t carousel_pid, uint16_t caption_pid = 0x130) {
    return {{kMpeg2VideoStream, 0x100},
            {kAacStream, 0x110, StreamIdentifierDescriptor(0x10)},
            {kPrivatePesStream, caption_pid,
             Join({StreamIdentifierDescriptor(0x30), DataComponentDescriptor(0x0008, {0x3D})})},
            {kCarouselStream, carousel_pid, StreamIdentifierDescriptor(0x40)}};
  }
  void Start(const char* language, uint8_t key, uint16_t full_id, uint16_t one_id) {
    Open(SiSessionKind::kIsdb, language);
    // Here the one-seg service is known by the PID of its PMT, so it has to be announced on
    // kOneSegPmtPid.
    Send(kPatPid, {Section(Pat{kStreamId, {{full_id, kFullPmtPid}, {one_id, kOneSegPmtPid}}})});
    SendPmt(kFullPmtPid, full_id, StreamsWithCarousel(0x140));
    SendPmt(kOneSegPmtPid, one_id, {{kAvcStream, 0x581}, {kAacStream, 0x583}});
    // Japanese broadcasts code their text the ARIB way and the Brazilian ones here do not, so the
    // language decides the coding. Only its first letter is looked at.
    const auto text = [&](const char* plain) {
      return language[0] == 'j' ? AribText(ToUtf16(plain)) : Text(plain);
    };
    // The second service has an empty name on purpose, so that a fallback has to supply one.
    SendSdt(
        {{full_id, Join({ServiceDescriptor(kTelevisionService, "", text("HD")), SimpleLogoDescriptor(text("TV"))})},
         {one_id, ServiceDescriptor(kDataService, "", "")}});
    SendNit(
        Join({TsInformationDescriptor(key, text("Station")), IsdbDeliverySystemDescriptor(0x0AB, {3312, 3354})}));
    // The fills come last because they take what the session knows at that time.
    full_ = Filled<CIsdbtTVService>(0, u"ISDB-T://500000KHz/6000KHz/?");
    one_ = Filled<CIsdbtTVService>(1);
  }
  static uint32_t Relation(const ComPtr<CIsdbtTVService>& a, const ComPtr<ITVService>& b) {
    uint32_t relation = 9;
    // CompareService writes its answer although it returns E_NOTIMPL, so the relation is valid
    // despite the failing code.
    EXPECT_EQ(a->CompareService(&relation, b.Get()), E_NOTIMPL);
    return relation;
  }

  ComPtr<CIsdbtTVService> full_;
  ComPtr<CIsdbtTVService> one_;
};

// By the ARIB rule the three digits are type × 200 + key × 10 + number + 1. With key 1, id 0x0400
// gives 0 + 10 + 0 + 1 = 011. Id 0x0580 has type 3, so it gives 600 + 10 + 0 + 1 = 611.
TEST_F(Isdb, NumbersAndPairsJapaneseServices) {
  Start("jpn", 1, 0x0400, 0x0580);
  EXPECT_EQ(ChannelText(*full_.As<IISDBTTVService>()), u"011");
  EXPECT_EQ(ChannelText(*one_->AsService()), u"611");
  EXPECT_EQ(WordProperty(*full_, ISDBTSegmentKind), kSegmentFull);
  EXPECT_EQ(WordProperty(*one_, ISDBTSegmentKind), kSegmentOne);
  // The area comes from the top bits of the service id, as 0x0580 >> 9 is 2, and not from the area
  // code 0x0AB that the NIT carries.
  EXPECT_EQ(ValueOf(*one_, &IISDBTTVServiceSetup::GetAreaCode), 2);
  EXPECT_EQ(Relation(full_, one_), kRelationSegmentPartner);
  EXPECT_EQ(Relation(one_, full_), kRelationSegmentPartner);
  EXPECT_EQ(Relation(full_, Filled<CIsdbtTVService>(0)), kRelationSameContent);
  // Partners must share the stream id, so changing it on one side ends the relation.
  one_->SetId1(5);
  EXPECT_EQ(Relation(full_, one_), kRelationNone);

  // The station's name from the NIT stands in for the empty service name.
  EXPECT_EQ(one_->Text2(), u"Station");
  std::vector<uint32_t> megahertz;
  for (const auto& locator : full_->Locators()) megahertz.push_back(locator.FrequencyKhz() / 1000);
  // The locator of the fill comes first, followed by the frequencies from the NIT. Those are in
  // sevenths of a megahertz: 3312 / 7 is a little over 473, and 3354 / 7 a little over 479.
  EXPECT_THAT(megahertz, ElementsAre(500, 473, 479));

  const auto logo = ObjectOf(*full_, &ITVService::GetLogo);
  ASSERT_TRUE(logo);
  char16_t text[8];
  uint32_t size = sizeof text;
  EXPECT_EQ(ValueOf(*logo, &IServiceLogo::GetFormat), kLogoFormatText);
  ASSERT_EQ(logo->GetData(text, &size), S_OK);
  EXPECT_EQ(std::u16string(text), u"TV");
  EXPECT_EQ(Refresh(*full_), kRefreshedPrograms);
}

TEST_F(Isdb, TakesAPictureLogoIntoTheObjectThatTheHostHolds) {
  Start("jpn", 1, 0x0400, 0x0580);
  // The host takes the logo while it is still text. The refresh has to change this very object,
  // since the host may not ask for another one.
  const auto logo = ObjectOf(*full_, &ITVService::GetLogo);
  ASSERT_TRUE(logo);
  const Bytes picture =
      Hex("89504E470D0A1A0A 0000000D 49484452 00000001 00000001 0803000000 28CB34BB"
          "0000000A 49444154 789C6360000000020001 48AFA471 00000000 49454E44 AE426082");
  // The service only refers to logo 7 here. The picture itself follows in the CDT under the same
  // number.
  SendSdt(
      {{0x0400, Join({ServiceDescriptor(kTelevisionService, "", AribText(u"HD")), IndirectLogoDescriptor(7)})}});
  Send(kCdtPid, {Section(Cdt{0x22, kNetworkId, 5, 7, 1, picture}, {0, 5, 5})});

  constexpr size_t kPaletteSize = 536;
  EXPECT_EQ(Refresh(*full_), kRefreshedPrograms | kRefreshedService);
  EXPECT_EQ(ValueOf(*logo, &IServiceLogo::GetFormat), kLogoFormatPng);
  // The stored picture is longer than the one sent by a palette, which broadcast logos leave out.
  EXPECT_EQ(ValueOf(*logo, &IServiceLogo::GetSize), picture.size() + kPaletteSize);
  EXPECT_EQ(Refresh(*full_), kRefreshedPrograms);
}

TEST_F(Isdb, NumbersBrazilianServicesAndPairsNone) {
  // The number is key × 1000 + 1, shown as "05.01". The second id differs only by 0x18, which
  // turns the minor number into 31. The two services are no partners here, even though one has its
  // PMT on the one-seg PID.
  Start("por", 5, 0x0400, 0x0418);
  EXPECT_EQ(full_->ChannelNumber(), 5001u);
  EXPECT_EQ(full_->ChannelText(), u"05.01");
  EXPECT_EQ(one_->ChannelText(), u"05.31");
  EXPECT_EQ(Relation(full_, one_), kRelationNone);

  // A logical channel number beside the rule's renumbers nothing, as a new fill would not.
  SendNit(Join({TsInformationDescriptor(5, Text("Station")), LogicalChannelDescriptor({{0x0400, 12}})}));
  EXPECT_EQ(Refresh(*full_), kRefreshedPrograms);
  EXPECT_EQ(full_->ChannelText(), u"05.01");
}

// A carousel's stream is one component, of its own category.
TEST_F(Isdb, KeepsCarouselsInStepAndTheCaptionChoice) {
  // The caption's data block holds the host's choice and begins as not chosen. A value written
  // there must outlive a refresh, and also the PMT change below, where the tags stay and only the
  // PIDs move.
  Start("jpn", 1, 0x0400, 0x0580);
  const auto caption = full_->Components(kCaption).at(0);
  EXPECT_EQ(caption->Values().data, ToDataBlock(kCaptionNotChosen));
  const int32_t choice = 1;
  caption->SetData(&choice, sizeof choice);
  EXPECT_EQ(Refresh(*full_), kRefreshedPrograms);
  EXPECT_THAT(Each(full_->Components(kDsmcc), &IComponent::GetPid), ElementsAre(0x140));
  EXPECT_THAT(Each(full_->Components(), &IComponent::GetPid), ElementsAre(0x100, 0x110, 0x130, 0x140));

  SendPmt(kFullPmtPid, 0x0400, StreamsWithCarousel(0x150, 0x131));
  EXPECT_EQ(Refresh(*full_), kRefreshedPrograms | kRefreshedComponents);
  EXPECT_THAT(Each(full_->Components(kDsmcc), &IComponent::GetPid), ElementsAre(0x150));
  // The carousel and the caption are updated in place, so the number and the order of the
  // components stay the same.
  EXPECT_THAT(Each(full_->Components(), &IComponent::GetPid), ElementsAre(0x100, 0x110, 0x131, 0x150));
  EXPECT_EQ(caption->Values().pid, 0x131u);
  EXPECT_EQ(caption->Values().data, ToDataBlock(choice));
}

// The list starts with seven fixed table PIDs, then come the PMT, the PCR and the components in
// their order.
TEST_F(Isdb, ListsItsPidsAlsoWithoutItsSession) {
  Start("jpn", 1, 0x0400, 0x0580);
  const auto setup = full_.As<IISDBTTVServiceSetup>();
  const uint32_t all[] = {0x00,        0x10,    0x11,  0x12,  0x14,  0x27, 0x28,
                          kFullPmtPid, kPcrPid, 0x100, 0x110, 0x130, 0x140};
  EXPECT_THAT(PidList(*setup), ElementsAreArray(all));
  // The service does not keep its session alive, so from here on the list has to come from what
  // the service itself stored.
  session_.reset();
  EXPECT_FALSE(full_->Session());
  uint32_t pids[4];
  uint32_t count = 4;
  EXPECT_EQ(setup->GetPidList(pids, &count), S_OK);
  EXPECT_THAT(pids, ElementsAreArray(all, 4));
  // A buffer with too little room still gives S_OK. The four PIDs that fit are written, and the
  // count tells the caller how many there are.
  EXPECT_EQ(count, std::size(all));

  // A preset does not know its PMT yet.
  const auto preset = MakeObject<CIsdbtTVService>();
  const auto guessed = PidList(*preset.As<ITSTVService>());
  // Behind the seven fixed PIDs stand the eight on which a one-seg PMT may be found. Setting one
  // of them as the third id is enough to make the preset a one-seg service.
  EXPECT_THAT(std::vector(guessed.begin() + 7, guessed.end()),
              ElementsAre(0x1FC8, 0x1FC9, 0x1FCA, 0x1FCB, 0x1FCC, 0x1FCD, 0x1FCE, 0x1FCF));
  preset->SetId3(0x1FC9);
  EXPECT_EQ(preset->SegmentKind(), kSegmentOne);
}

TEST_F(Isdb, GivesProgramsTheirVideoFormatAndCaptionLanguages) {
  Start("jpn", 1, 0x0400, 0x0580);
  // After the count of 2, each entry is a flag byte followed by a three-letter language code.
  const Bytes languages = {2, 0x03, 'j', 'p', 'n', 0x23, 'e', 'n', 'g'};
  SendPresentFollowing(0x0400, {EventAt(7, 12,
                                        Join({ComponentDescriptor(1, 0xB3, 0, "jpn"),
                                              DataContentDescriptor(0x0008, 0x30, languages, "jpn")}))});
  Refresh(*full_);
  const auto program = full_->ProgramSnapshot().at(0);
  EXPECT_EQ(TextOf(*program, &ITVProgram::GetText3), u"1080I 16:9");
  const ProgramValues values = ValueOf(*program, &ITVProgram::GetValues);
  EXPECT_THAT(std::vector(values.values, values.values + values.count), ElementsAre(Packed("jpn"), Packed("eng")));

  char16_t name[10];
  uint32_t length = 10;
  // The key joins content 1 and type 0xB3 into 0x1B3. Its name has ten characters and needs room
  // for the terminator as well, so a room of 10 is too small. The length is then left as it was,
  // and the next call can use it for the shorter "Unknown".
  EXPECT_EQ(full_->GetVideoFormatName(0x1B3, name, &length), nullptr);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(TextOrEmpty(full_->GetVideoFormatName(0x1B2, name, &length)), u"Unknown");
}

using Atsc = OnAir;

TEST_F(Atsc, SplitsAChannelNumberThatComesLate) {
  Open(SiSessionKind::kAtsc);
  Send(kPatPid, {Section(Pat{kStreamId, {{3, 0x30}}})});
  SendPmt(0x30, 3, {{kMpeg2VideoStream, 0x31}, {kAtscAc3Stream, 0x34}});
  const auto service = Filled<CATSCTVService>(0, u"ATSC://CH27/?");
  const auto reading = service.As<IATSCTVService>();
  // Without a VCT the channel number is not known, so both halves are 0. The 27 is read from the
  // locator text and is not the number to show.
  EXPECT_EQ(ChannelText(*reading), u"0.0");
  EXPECT_EQ(ValueOf(*reading, &IATSCTVService::GetLocatorValue), 27u);

  // The MGT names the PID that carries the VCT, and the VCT entry is tied to the service through
  // program number 3.
  Send(kPsipPid, {Section(Mgt{{{Mgt::kTvct, kPsipPid}}}), Section(Vct{kStreamId, {{u"KXYZ", 7, 5, 3, 1}}})});
  EXPECT_TRUE(Refresh(*service) & kRefreshedService);
  EXPECT_EQ(ChannelText(*reading), u"7.5");
  // The two parts are packed as major × 1000 + minor, so 7.5 becomes 7005.
  EXPECT_EQ(WordProperty(*service, TVServiceChannelNumber), 7005u);
}

class Captures : public OnAir {
 protected:
  /// Fills a guide from the capture, compares it with what independent decoders read, and answers the channel
  /// texts.
  template <typename Service>
  std::vector<std::u16string> Check(const char* file, SiSessionKind kind, const char* language) {
    SCOPED_TRACE(file);
    const Capture capture = ReadCapture(file);
    Open(kind, language);
    // Twice, as on the air, for the tables that came before those that announce them.
    for (int pass = 0; pass < 2; ++pass) session_->PushData(capture.bytes);
    session_->RefreshServiceList();
    const auto guide = MakeObject<CProgramGuide>();
    for (size_t i = 0; i < session_->ServiceCount(); ++i)
      guide->AddTVService(Filled<Service>(static_cast<int32_t>(i)).Get());
    // Sorting by number makes the answered texts independent of the order in which the session
    // found the services.
    guide->SortServices(kSortByNumber, 1);

    std::vector<std::u16string> texts;
    for (const auto& service : guide->ServicesOf<CTSTVService>()) {
      const auto expected =
          std::ranges::find(capture.services, service->Number() & 0xFFFF, &CapturedService::service_id);
      EXPECT_NE(expected, capture.services.end());
      // The expectation above does not end the test, so the loop must pass over a service without
      // a reference entry and not read past the end.
      if (expected == capture.services.end()) continue;
      EXPECT_EQ(service->Id1(), capture.transport_stream_id);
      CheckService(*service, *expected, capture.sample_events);
      // The fill has already used all that the capture holds, so a refresh may find nothing new
      // except the rebuilt programs.
      EXPECT_EQ(Refresh(*service), kRefreshedPrograms);
      texts.push_back(service->ChannelText());
    }
    return texts;
  }

  static void CheckService(CTSTVService& service, const CapturedService& expected,
                           const std::vector<CapturedEvent>& events) {
    EXPECT_EQ(service.Text2(), expected.name);
    EXPECT_EQ(service.PmtPid(), expected.pmt_pid);
    std::vector<uint32_t> pids;
    for (const auto& stream : expected.streams) pids.push_back(stream.pid);
    EXPECT_EQ(Each(service.Components(), &IComponent::GetPid), pids);

    std::map<uint32_t, OptionalText> titles;
    for (const auto& program : service.ProgramSnapshot())
      titles[ValueOf(*program, &ITVProgram::GetId1)] = TextOf(*program, &ITVProgram::GetName);
    // The map keeps one title per event id, so its size is the number of distinct events. It has
    // to be compared before the loop, because looking up a missing id there adds an empty entry.
    EXPECT_EQ(titles.size(), expected.distinct_events);
    for (const auto& event : events) {
      if (event.service_id != expected.service_id) continue;
      EXPECT_EQ(titles[event.event_id], event.title);
    }
  }
};

TEST_F(Captures, GiveTheServicesThatOtherDecodersRead) {
  // For this capture only the number of channel texts is compared, while the names, PIDs and
  // events are checked service by service inside Check.
  EXPECT_EQ(Check<CDVBTTVService>("dvbt-italy.ts", SiSessionKind::kDvb, "ita").size(), 7u);
  EXPECT_THAT(Check<CIsdbtTVService>("isdbt-japan.ts", SiSessionKind::kIsdb, "jpn"),
              ElementsAre(u"011", u"012", u"611"));
  EXPECT_THAT(Check<CIsdbtTVService>("isdbtb-brazil.ts", SiSessionKind::kIsdb, "por"),
              ElementsAre(u"07.01", u"07.31"));
  EXPECT_THAT(Check<CATSCTVService>("atsc-us-kulx.ts", SiSessionKind::kAtsc, "eng"),
              ElementsAre(u"10.1", u"10.2", u"10.3", u"10.4"));
}

}  // namespace
}  // namespace zvmp::test
