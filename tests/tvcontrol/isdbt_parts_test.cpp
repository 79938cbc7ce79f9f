// The pieces of the ISDB-T control that need no tuner.
#include <gmock/gmock.h>

#include "bml_engine/data_carousel.h"
#include "broadcast/data_carousel.h"
#include "broadcast/multiplex.h"
#include "support/event_log.h"
#include "support/module_folder.h"
#include "tvcontrol/caption_list.h"
#include "tvcontrol/cas_object.h"
#include "tvcontrol/isdbt/channel_presets.h"
#include "tvcontrol/isdbt/segment_switcher.h"
#include "tvcontrol/scan_tables/region_table.h"

namespace zvmp::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::Pair;

// Holds the mapping to exact centre frequencies in kHz; 0 is the answer for a frequency outside
// the band.
TEST(IsdbtBand, NumbersItsChannelsFrom13To62) {
  // Channels lie 6000 kHz apart, so channel 62 is at 473143 + 49 * 6000 = 767143. One kHz beyond
  // either end already gives 0.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {473142, 0}, {473143, 13}, {479143, 14}, {767143, 62}, {767144, 0}};
  for (const auto& [khz, channel] : cases) EXPECT_EQ(IsdbtChannelOf(khz), channel) << khz;
}

TEST(SegmentRules, FollowTheModeAndTheHint) {
  // A letter for each of the hints 0 to 3.
  const struct {
    // In automatic mode hint 0 moves a receiver out of either form, hint 1 only out of
    // one-segment, hint 2 only out of full, and hint 3 moves nothing but counts as too poor to
    // play. The fixed modes leave the wrong form whatever the hint. Mode 7 has no rule, so it must
    // neither switch nor drop.
    SegmentMode mode;
    std::string_view leaves_full, leaves_one, drops;
  } cases[] = {{SegmentMode::kAutomatic, "y-y-", "yy--", "---y"},
               {SegmentMode::kFullSegment, "----", "yyyy", "--yy"},
               {SegmentMode::kOneSegment, "yyyy", "----", "---y"},
               {SegmentMode{7}, "----", "----", "----"}};
  for (const auto& [mode, leaves_full, leaves_one, drops] : cases) {
    for (size_t hint = 0; hint < 4; ++hint) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", hint " << hint);
      EXPECT_EQ(WantsOtherForm(mode, static_cast<int32_t>(hint), kSegmentFull), leaves_full[hint] == 'y');
      EXPECT_EQ(WantsOtherForm(mode, static_cast<int32_t>(hint), kSegmentOne), leaves_one[hint] == 'y');
      EXPECT_EQ(IsTooPoorToPlay(mode, static_cast<int32_t>(hint)), drops[hint] == 'y');
    }
  }
}

// The reader is told only the country and region, so the temporary module folder has to exist and
// hold the file before the call.
TEST(ChannelPresets, AreThoseOfThePlaceAndOfPlacesWithoutACode) {
  const TempModuleFolder folder;
  WriteFile(folder / "CHPreset_1SEG.xml", R"(<Any>
    <Country code="81">
      <Region code="13"><Service TSName="東京" RemoteID="4"><URL string="a"/><URL/><URL string="b"/></Service></Region>
      <Region code="27"><Service TSName="Osaka"><URL string="c"/></Service></Region>
    </Country>
    <Country code="55"><Region><Service><URL string="d"/></Service></Region></Country>
    <Country><Region><Service RemoteID="9"><URL string="e"/></Service><Other><URL string="f"/></Other></Region></Country>
  </Any>)");
  // Each URL with a string becomes its own entry, and the empty one is skipped. Region 27 and
  // country 55 don't match. The country without a code matches everywhere; its service has no
  // TSName, so the URL serves as the name, and its remote ID comes out as 0 despite the 9 in the
  // file. The URL under Other is ignored.
  EXPECT_THAT(
      ReadChannelPresets(81, 13).value(),
      ElementsAre(FieldsAre(u"a", u"東京", 81, 4), FieldsAre(u"b", u"東京", 81, 4), FieldsAre(u"e", u"e", 0, 0)));
}

// A name must fit together with its terminator: CA_STATUS_NO_AUTHORIZATION has 26 letters and
// needs 27. With less room the shorter CA_STATUS_FAIL takes its place, and if that doesn't fit
// either, the text is empty. The numeric code is exact in every case, and the call still succeeds.
TEST(CasObject, NamesItsStatusAsFarAsTheBufferAllows) {
  const struct {
    uint32_t code;
    uint32_t room;
    std::u16string name;
  } cases[] = {{CA_STATUS_OK, 13, u"CA_STATUS_OK"},
               {CA_STATUS_NO_AUTHORIZATION, 27, u"CA_STATUS_NO_AUTHORIZATION"},
               {CA_STATUS_NO_AUTHORIZATION, 26, u"CA_STATUS_FAIL"},
               {CA_STATUS_NO_AUTHORIZATION, 12, u""},
               {0x80000005, 40, u"CA_STATUS_FAIL"}};
  const auto cas = MakeObject<CCasObject>();
  // Carries the code read in the previous round, so that setting the same code again is expected
  // to report no change. A new object has to start as CA_STATUS_OK for the first round to hold.
  uint32_t before = CA_STATUS_OK;
  for (const auto& [code, room, name] : cases) {
    // Neither 0 nor 1, so a flag that SetStatus leaves unwritten is noticed.
    uint32_t changed = 7;
    cas->SetStatus(code, &changed);
    EXPECT_EQ(changed, code != before ? 1u : 0u);
    std::u16string buffer(room, u'x');
    EXPECT_EQ(cas->GetStatus(&before, buffer.data(), room), S_OK);
    EXPECT_EQ(before, code);
    EXPECT_EQ(buffer.c_str(), name);
  }
}

// The requested interface decides which kind of object is made: asking for the plain setup gives
// one without the Ex interfaces.
TEST(CasObject, IsExtendedOnRequestAndKeepsATextThatItHandedOut) {
  ComPtr<ICAStatus> cas;
  ASSERT_EQ(CreateCasObject(ICAStatusSetup::kIid, cas.Put()), S_OK);
  EXPECT_TRUE(cas.As<ICAStatusSetup>());
  EXPECT_FALSE(cas.As<ICAStatusExSetup>() || cas.As<ICAStatusEx>());

  ASSERT_EQ(CreateCasObject(ICAStatusEx::kIid, cas.Put()), S_OK);
  const auto setup = cas.As<ICAStatusExSetup>();
  // Longer than both limits. A text of 260 is accepted but reads back as 259 characters, while a
  // short text keeps all 20.
  const std::u16string letters(300, u'a');
  EXPECT_EQ(setup->SetText1(letters.c_str(), 261), E_INVALIDARG);
  EXPECT_EQ(setup->SetShortText1(letters.c_str(), 21), E_INVALIDARG);
  setup->SetShortText1(letters.c_str(), 20);
  setup->SetText1(letters.c_str(), 260);
  // Held across the next SetText1, which must neither overwrite nor free the characters behind it.
  const char16_t* first = ValueOf(*cas, &ICAStatus::GetText1);
  setup->SetText1(u"new text", 3);
  EXPECT_EQ(first, letters.substr(0, 259));
  EXPECT_EQ(ValueOf(*cas, &ICAStatus::GetText1), std::u16string(u"new"));
  EXPECT_EQ(ValueOf(*cas.As<ICAStatusEx>(), &ICAStatusEx::GetShortText1), letters.substr(0, 20));
}

/// A service with a caption stream, whose player shows the first of the record's captions.
class Captions : public testing::Test {
 protected:
  // Plays the player's part in a caption query: the handler fills in the record and the chosen
  // index through the pointers in the event. It reads record_ at the time of the query, so a test
  // can change the record between two calls.
  Captions() {
    player_->SetHandler([this](const LoggedEvent& event) {
      if (event.code != ZVMP_EV_DTV_CaptionListQuery) return;
      *FromParam<CaptionInfoRecord>(event.p1) = record_;
      *FromParam<int32_t>(event.p2) = 0;
    });
    sinks_.Advise(1, player_.Get());
    const ComponentValues stream = {.type = ComponentTypeValues{ComponentCategory::kCaption},
                                    .data = ToDataBlock(kCaptionNotChosen)};
    int32_t index = 0;
    service_->ComponentList().Add(MakeObject<CComponent>(stream).Get(), &index);
  }

  // The list is made anew for each call, so a choice that shows up in a later call can't have been
  // kept in the list.
  std::vector<ComPtr<IComponent>> Entries(const CaptionRules& rules) {
    ComPtr<IEnumComponents> entries;
    EXPECT_EQ(CaptionList(sinks_, rules).Enumerate(service_->AsService(), entries.Put()), S_OK);
    return RemainingItems(entries.Get());
  }
  /// A selected one has a star.
  std::vector<std::u16string> Names(const CaptionRules& rules) {
    std::vector<std::u16string> names;
    for (const auto& entry : Entries(rules)) {
      const ComponentValues values = entry.As<CComponent>()->Values();
      names.push_back(*values.name + (values.Selected() ? u"*" : u""));
    }
    return names;
  }
  ComPtr<CTVProgram> AddPresentProgram() {
    const auto program = MakeObject<CTVProgram>();
    program->AddSchedule(MakeObject<CTVSchedule>(ScheduleValues{.state = kSchedulePresent}).Get());
    service_->AddProgram(program.Get(), nullptr);
    return program;
  }
  static constexpr uint32_t Code(std::string_view letters) { return PackLanguageCode(MakeLanguageCode(letters)); }

  CaptionInfoRecord record_ = {2, {Code("N/A"), Code("eng")}, {u"", u"English"}};
  const ComPtr<EventLog> player_ = MakeObject<EventLog>();
  const ComPtr<CTVService> service_ = MakeObject<CTVService>();
  CEventSinkList sinks_;
};

// An ISDB entry takes the program's language where there is one and the record's otherwise: with
// only Id2 set, the second entry stays "eng". The other rules ignore the program, and the net
// stream rules prefer a name from the record to a numbered one.
TEST_F(Captions, TakeTheirLanguagesFromThePresentProgramInIsdbOnly) {
  const auto program = AddPresentProgram();
  program->SetId2(Code("jpn"));
  EXPECT_THAT(Names(kIsdbCaptions), ElementsAre(u"SUB NO1(jpn)*", u"SUB NO2(eng)"));
  const uint32_t announced[] = {Code("por"), Code("spa")};
  const ProgramValues values = {2, announced};
  program->SetValues(&values);
  EXPECT_THAT(Names(kIsdbCaptions), ElementsAre(u"SUB NO1(por)*", u"SUB NO2(spa)"));
  EXPECT_THAT(Names(kGenericTsCaptions), ElementsAre(u"SUB NO1(N/A)*", u"SUB NO2(eng)"));
  EXPECT_THAT(Names(kNetStreamCaptions), ElementsAre(u"SUB NO1(N/A)*", u"English"));

  // The record claims more captions than are listed; the list stops at 16.
  record_.count = 32;
  EXPECT_EQ(Entries(kIsdbCaptions).size(), 16u);
}

// The second entry comes without the selected flag. Passing it to Select under the generic rules
// leaves no entry starred, although the player still answers index 0. Under the ISDB rules the
// generic listing stays as it was.
TEST_F(Captions, AnEntryThatIsNotFlaggedIsTurnedOff) {
  const auto second = Entries(kIsdbCaptions).at(1);
  EXPECT_EQ(CaptionList(sinks_, kIsdbCaptions).Select(service_->AsService(), second.Get()), S_OK);
  EXPECT_THAT(Names(kGenericTsCaptions), ElementsAre(u"SUB NO1(N/A)*", u"SUB NO2(eng)"));
  EXPECT_EQ(CaptionList(sinks_, kGenericTsCaptions).Select(service_->AsService(), second.Get()), S_OK);
  EXPECT_THAT(Names(kGenericTsCaptions), ElementsAre(u"SUB NO1(N/A)", u"SUB NO2(eng)"));

  // The second entry is now beyond the record's count. Neither call may announce a refresh, so the
  // total stays at the two selections that returned S_OK.
  record_.count = 1;
  EXPECT_EQ(CaptionList(sinks_, kIsdbCaptions).Select(service_->AsService(), second.Get()), E_FAIL);
  EXPECT_EQ(CaptionList(sinks_, kGenericTsCaptions).Select(service_->AsService(), second.Get()), S_FALSE);
  EXPECT_EQ(player_->Count(ZVMP_EV_CMD_RefreshComponents), 2u);
}

// Module 0 is large enough to span several sections, and one of them is damaged in the first
// round. Module 1 therefore completes first, and module 0 only with the next intact round on the
// same PID. The third round repeats known versions and gives nothing, while version 1 delivers
// module 0 again with its new content.
TEST(DataCarousel, GivesEachVersionOfAModuleOnceHoweverTheStreamIsCut) {
  constexpr uint32_t kPids[] = {0x140};
  Bytes large(9000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i % 251);
  const auto first = broadcast::CarouselSections({{large, {1, 2, 3}}});
  auto damaged = first;
  // One flipped bit makes the section fail its checksum, so its piece of module 0 is missing.
  damaged[2][100] ^= 1;
  broadcast::Multiplex air;
  air.AddSections(0x140, damaged).AddSections(0x141, first).AddSections(0x140, first).AddSections(0x140, first);
  const Bytes stream = air.AddSections(0x140, broadcast::CarouselSections({.modules = {{4}}, .version = 1})).Take();

  // Single bytes, pieces that end inside a packet, and the whole stream at once must all give the
  // same modules in the same order.
  for (const size_t cut : {1u, 100u, 100000u}) {
    std::vector<std::pair<uint32_t, Bytes>> modules;
    // A new receiver for each cut, since one that had already seen these versions would not give
    // them again.
    bml::CarouselReceiver receiver(
        kPids, [&](uint32_t, uint32_t id, ByteSpan content) { modules.emplace_back(id, ToBytes(content)); });
    for (size_t at = 0; at < stream.size(); at += cut)
      receiver.Push(ByteSpan(stream).subspan(at, std::min(cut, stream.size() - at)));
    EXPECT_THAT(modules, ElementsAre(Pair(1, Bytes{1, 2, 3}), Pair(0, large), Pair(0, Bytes{4}))) << cut;
  }
}

}  // namespace
}  // namespace zvmp::test
