// Settings, configuration sets, the equalizer, external subtitles and tags.
#include "player_fixture.h"

namespace zvmp::test {
namespace {

using Options = PlayerTest;

// `length` goes in as the capacity and comes back as the number of characters, without the
// terminator. The result code is dropped: a test that cares about failure calls `GetSettingString`
// itself.
std::u16string TextSetting(IPlayerSettings& settings, uint32_t id) {
  char16_t text[kMaxPath] = {};
  uint32_t length = kMaxPath;
  settings.GetSettingString(id, &length, text);
  return {text, length};
}

// Starts from -1, which no expected value in these tests equals, so a read that stores nothing
// shows up as a mismatch.
int32_t NumberSetting(IPlayerSettings& settings, uint32_t id) {
  int32_t value = -1;
  settings.GetSettingValue(id, &value);
  return value;
}

TEST_F(Options, NumbersHaveTheirDefaultsAndLimitsAndReachTheEngine) {
  const auto settings = As<IPlayerSettings>();
  const struct {
    // `first` is the default, `allowed` must be taken and `refused` must not. `config` is the
    // engine's key and `sent` what it then holds; a row without them expects nothing, or 0, under
    // key 0.
    uint32_t id;
    int32_t first, allowed, refused;
    uint32_t config = 0, sent = 0;
  } cases[] = {
      {1, 1, 0, 3, 0x10000002, 1},  {2, 0, 3, 4, 0x1000000D, 3},
      {9, 0, 1, -1, 0x10001004, 3}, {10, 50, 70, 101, 0x10001002, 70},
      {11, 0, 1, 2, 0x10001003, 1}, {15, 700, 4096, 0},
      {16, 0x3FFFFF, 1, 0x400000},  {17, 0, 1, 2},
      {23, 1, 0, 2, 0x10002000, 0}, {25, 0, 2, 3},
      {28, 0, 2, 3, 0x1000000E, 2}, {29, 0, 5, -1},
  };
  // The row for id 2 reads 0, sets 3, is refused 4, still reads 3, and finds 3 in the engine. The
  // engine's number can differ from the setting's: id 9 set to 1 arrives as 3.
  for (const auto& [id, first, allowed, refused, config, sent] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(NumberSetting(*settings, id), first);
    EXPECT_EQ(settings->SetSettingValue(id, allowed), S_OK);
    EXPECT_EQ(settings->SetSettingValue(id, refused), E_FAIL);
    // Read after the refusal, to show that the refused value did not replace the allowed one.
    EXPECT_EQ(NumberSetting(*settings, id), allowed);
    EXPECT_EQ(engine->Config(EngineConfig{config}).value_or(0), sent);
  }

  // Cleared in the engine behind the player's back, so the 70 found after the open must have been
  // sent again by the player.
  engine->Preset(EngineConfig::kVolume, 0);
  ASSERT_EQ(OpenClip(), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kVolume), 70u);
  // When the engine refuses, the setting fails as well and keeps 70. The 20 is not announced
  // either, so the host has heard a single volume event.
  engine->Refuse(EngineConfig::kVolume);
  EXPECT_EQ(settings->SetSettingValue(10, 20), E_FAIL);
  EXPECT_EQ(NumberSetting(*settings, 10), 70);
  EXPECT_THAT(Heard({ZVMP_EV_PLAYER_VolumeChanged}), ElementsAre(Event(ZVMP_EV_PLAYER_VolumeChanged, 70)));
}

TEST_F(Options, TheControlsSettingsShareTheIdsOfThePlayers) {
  const auto settings = As<IPlayerSettings>();
  std::array<uint32_t, 40> ids;
  // Room for three ids, fewer than there are: the call fills what fits and answers S_FALSE. The
  // count is still 3 afterwards, which is exactly enough for the three values of setting 28 below.
  uint32_t count = 3;
  int32_t number = 0;
  EXPECT_EQ(settings->GetSettingIds(&count, ids.data()), S_FALSE);
  EXPECT_THAT(std::span(ids.data(), count), ElementsAre(1, 2, 9));
  EXPECT_EQ(settings->GetSettingValues(28, &count, ids.data()), S_OK);
  EXPECT_THAT(std::span(ids.data(), count), ElementsAre(0, 1, 2));
  // No control exists yet, so id 12 has no value or range, and ids 21 and 22 cannot be set. The
  // same calls for 12 and 21 succeed after `Start`.
  EXPECT_EQ(settings->GetSettingValue(12, &number), E_NOTIMPL);
  EXPECT_EQ(settings->GetSettingRange(12, &number, &number, &number), E_NOINTERFACE);
  EXPECT_EQ(settings->SetSettingValue(22, 60), E_FAIL);
  EXPECT_EQ(settings->SetSettingString(21, u"shift"), E_FAIL);

  Start(kLiveTv);
  EXPECT_EQ(PropertyOf<uint32_t>(control, DTVPROP_TimeShiftLength), 1200u);
  EXPECT_EQ(settings->SetSettingString(21, u"shift"), S_OK);
  // The fake control returns a property only at its exact size, so this also checks that the
  // terminator was sent along with the five letters.
  EXPECT_EQ((PropertyOf<std::array<char16_t, 6>>(control, DTVPROP_TimeShiftFolder)), std::to_array(u"shift"));
  EXPECT_EQ(NumberSetting(*settings, 12), 1);
  // The count was left at 3 and has to be raised to the array's capacity again. The control's own
  // id 12 then comes last, after the player's 19, and not in numeric order.
  count = 40;
  EXPECT_EQ(settings->GetSettingIds(&count, ids.data()), S_OK);
  EXPECT_THAT(std::span(ids.data(), count),
              ElementsAre(1, 2, 9, 10, 11, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28, 29, 12));
}

TEST_F(Options, AFolderMayBeMissingButNotAFile) {
  const auto settings = As<IPlayerSettings>();
  Start(kLiveTv);
  EXPECT_EQ(TextSetting(*settings, 14), folder.Wide());
  EXPECT_EQ(TextSetting(*settings, 27), folder.Wide() + u"fonts/");
  // An empty text and a folder that does not exist are both accepted. The path of a file and a
  // text of 261 characters are refused, and the last accepted text survives both.
  for (const uint32_t id : {14, 18, 21, 24}) {
    EXPECT_EQ(settings->SetSettingString(id, u""), S_OK);
    EXPECT_EQ(settings->SetSettingString(id, u"not yet"), S_OK);
    EXPECT_EQ(settings->SetSettingString(id, (folder.Wide() + u"clip.mp4").c_str()), E_FAIL);
    EXPECT_EQ(settings->SetSettingString(id, std::u16string(261, u'x').c_str()), E_FAIL);
    // The event carries the id of the setting, which ties it to this round of the loop.
    EXPECT_EQ(host->Await(0xC0001), Event(0xC0001, id, 2));
    EXPECT_EQ(TextSetting(*settings, id), u"not yet");
  }
  // Setting 14 now holds the 7 characters of "not yet", too many for this buffer. The length comes
  // back as 0, so a caller does not learn from it how much room is needed.
  char16_t small[4];
  uint32_t length = 4;
  EXPECT_EQ(settings->GetSettingString(14, &length, small), E_OUTOFMEMORY);
  EXPECT_EQ(length, 0u);
  // Each setting has one kind: 14 is a text and refuses a number, while 10 is a number and refuses
  // a text.
  EXPECT_TRUE(Failed(settings->SetSettingValue(14, 0x410041)));
  EXPECT_TRUE(Failed(settings->SetSettingString(10, u"abc")));
}

TEST_F(Options, PictureAdjustmentsAppearWhenTheEngineOffersThem) {
  Start(kLocalFile);
  // Preset before the event, so that the player can find the current value when it learns of the
  // adjustments. This 128 is the third number of the range below; 0 and 255 come from the report.
  engine->Preset(EngineConfig::kPictureAdjust, EnginePictureAdjust{0, 128});
  // The mask 0x03 offers adjustments 0 and 1, which are settings 3 and 4. Setting 5 would be
  // adjustment 2 and is therefore not implemented.
  const EnginePictureAdjustReport report = {0x03, 0, 255};
  engine->EmitEvent(EngineEvent::kPictureAdjust, &report, sizeof report);
  Settle();
  const auto settings = As<IPlayerSettings>();
  std::array<int32_t, 3> range;
  EXPECT_EQ(settings->GetSettingRange(3, &range[0], &range[1], &range[2]), S_OK);
  EXPECT_THAT(range, ElementsAre(0, 255, 128));
  EXPECT_EQ(settings->SetSettingValue(5, 9), E_NOTIMPL);
  EXPECT_EQ(settings->SetSettingValue(4, 9), S_OK);
  // Setting 4 goes out as the pair of its adjustment index, 1, and the new value, 9.
  EXPECT_THAT((*engine->Config<std::array<int32_t, 2>>(EngineConfig::kPictureAdjust)), ElementsAre(1, 9));
}

TEST_F(Options, ConfigurationSetsRefuseWhatTheyDoNotKnow) {
  const struct {
    GUID set;
    uint32_t index;
    // Setting and getting are judged apart, because some entries work one way only: the host
    // context can be set but not read.
    HRESULT set_result, get_result;
  } cases[] = {
      {IID_IUnknown, 0, E_PROP_SET_UNSUPPORTED, E_PROP_SET_UNSUPPORTED},
      {ZVMP_CFG_HostContext, 0, S_OK, E_PROP_SET_UNSUPPORTED},
      {ZVMP_CFG_Outputs, 3, E_PROP_ID_UNSUPPORTED, E_PROP_ID_UNSUPPORTED},
      {ZVMP_CFG_DisplayOption, 0, E_NOINTERFACE, E_NOINTERFACE},
      {ZVMP_CFG_DisplayOption, 1, S_OK, S_OK},
      {ZVMP_CFG_PlaySpeed, 2, S_OK, S_OK},
      {ZVMP_CFG_PlaySpeed, 3, E_PROP_ID_UNSUPPORTED, E_PROP_ID_UNSUPPORTED},
      {ZVMP_CFG_AudioSpectrum, 0, S_OK, S_OK},
      {ZVMP_CFG_MediaInfo, 1, E_PROP_ID_UNSUPPORTED, E_OUTOFMEMORY},
      {ZVMP_CFG_MediaInfo, 8, E_PROP_ID_UNSUPPORTED, E_PROP_ID_UNSUPPORTED},
  };
  for (const auto& [set, index, set_result, get_result] : cases) {
    // Writes 5 and expects to read it back wherever reading works. Where it fails, the value in
    // the pair stays 0.
    EXPECT_EQ(SetConfig(set, index, 5), set_result) << index;
    EXPECT_EQ(GetConfig(set, index), std::pair(get_result, get_result == S_OK ? 5 : 0)) << index;
  }
  // A value of the wrong size is refused rather than cut: two bytes are too few for the spectrum
  // entry that was read in full above.
  EXPECT_EQ(GetConfig<uint16_t>(ZVMP_CFG_AudioSpectrum, 0).first, E_OUTOFMEMORY);
  EXPECT_EQ((GetConfig<std::array<uint8_t, 1600>>(ZVMP_CFG_MediaInfo, 1).first), E_OUTOFMEMORY);
}

TEST_F(Options, TheEqualizerReachesTheEngineAlsoWhenSwitchedOff) {
  // This test calls no `Start`, and registers the host itself before the first change so that the
  // event list at the end is complete.
  player->Advise(1, host.Get());
  const auto equalizer = As<IEqualizer>();
  const auto sent = [&] { return engine->Config<EngineEqualizer>(EngineConfig::kEqualizer)->gains; };
  equalizer->EnableEqualizer(1);
  EXPECT_EQ(equalizer->SetEqualizerPreset(10), S_OK);
  EXPECT_EQ(equalizer->SetEqualizerPreset(30), S_OK);
  EXPECT_EQ(equalizer->SetBand(9, -20), S_OK);
  // The first nine gains are those of preset 30; the last was overwritten by `SetBand`, which
  // leaves the other bands alone.
  EXPECT_THAT(sent(), ElementsAre(0, 8, 8, 4, 0, 0, 0, 0, 2, -20));

  const char16_t* name = nullptr;
  int32_t gain = 0;
  // Changed directly in the engine, to show that `GetBand` asks the engine rather than a copy kept
  // by the player.
  engine->Preset(EngineConfig::kEqualizer, EngineEqualizer{1, {0, 0, 0, 0, 0, 7}});
  EXPECT_EQ(equalizer->GetBand(5, &name, &gain), S_OK);
  EXPECT_EQ(std::pair(TextOrEmpty(name), gain), std::pair(TextOrEmpty(u"1KHz"), 7));
  // There are ten bands, 0 to 9, so index 10 and a count of 11 are both out of range. The count
  // has to be checked before the arrays are touched, as only a single `name` and `gain` stand
  // behind these pointers.
  EXPECT_EQ(equalizer->GetBand(10, &name, &gain), E_INVALIDARG);
  EXPECT_EQ(equalizer->GetBands(11, &name, &gain), E_INVALIDARG);
  EXPECT_EQ(equalizer->SetBands(11, &gain), E_INVALIDARG);
  EXPECT_EQ(equalizer->SetBand(10, 0), E_INVALIDARG);

  // Refuses only the gains. The on/off switch has its own key, so switching off still works and
  // reaches the engine.
  engine->Refuse(EngineConfig::kEqualizer);
  EXPECT_EQ(equalizer->SetBand(0, 1), E_FAIL);
  EXPECT_EQ(equalizer->EnableEqualizer(0), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kEqualizerEnable), 0u);
  constexpr uint32_t kChanged = ZVMP_EV_PLAYER_EqualizerChanged;
  // One event for each successful change, with the switch and the preset: enable, preset 10,
  // preset 30, band 9, disable. The refused band adds none.
  EXPECT_THAT(host->Events(), ElementsAre(Event(kChanged, 1, 0), Event(kChanged, 1, 10), Event(kChanged, 1, 30),
                                          Event(kChanged, 1, 30), Event(kChanged, 0, 30)));
}

TEST_F(Options, TheEngineAlwaysHasExactlyTheEnabledSubtitles) {
  Start(kLocalFile);
  const auto components = As<IMediaComponents>();
  ComPtr<IExternalSubtitle> first, second, again;
  EXPECT_EQ(components->AddExternalSubtitle(u"a.srt", 1, first.Put()), S_OK);
  EXPECT_EQ(components->AddExternalSubtitle(u"b.srt", 0, second.Put()), S_OK);
  first->SetEnabled(1);
  // The list is sent whole: a bare "Subtitle" clears it, then one call follows for each enabled
  // subtitle. Adding a disabled one, or enabling one that is already enabled, sends nothing.
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Subtitle", "Subtitle a.srt"));
  // Names are compared without regard to case, so this finds the second subtitle instead of adding
  // a third, and switches it on.
  EXPECT_EQ(components->AddExternalSubtitle(u"B.SRT", 1, again.Put()), S_FALSE);
  EXPECT_EQ(again, second);
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Subtitle", "Subtitle a.srt", "Subtitle b.srt"));
  EXPECT_EQ(components->RemoveComponent(first.Get()), S_OK);
  EXPECT_EQ(components->RemoveComponent(first.Get()), E_FAIL);
  EXPECT_EQ(ValueOf(*first, &IExternalSubtitle::GetEnabled), 0u);
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Subtitle", "Subtitle b.srt"));
  // Two additions and one removal. Neither the duplicate nor the failed removal counts as a change
  // of the list.
  EXPECT_EQ(control_log->Count(ZVMP_EV_DTV_SubtitleListChanged), 3u);

  second->SetAttribute(4);
  EXPECT_TRUE(host->Await(ZVMP_EV_CMD_SubtitleAttributeChanged, ToParam(second.Get())));
  ComPtr<IEventSource> source;
  EXPECT_EQ(second->QueryInterface(IID_ISubtitleEventSource, source.PutVoid()), S_OK);

  ASSERT_EQ(OpenClip(), S_OK);
  // Opening a clip clears the engine's list and drops the external subtitles, so switching the
  // dropped one off below no longer calls the engine.
  EXPECT_EQ(engine->TakeCalls().back(), "Subtitle");
  second->SetEnabled(0);
  EXPECT_THAT(engine->TakeCalls(), IsEmpty());
}

TEST_F(Options, SubtitlesAndTheirEnumeratorsOutliveAPlayerThatWasNeverOpened) {
  auto components = MakePlayer().As<IMediaComponents>();
  ComPtr<IExternalSubtitle> subtitle;
  components->AddExternalSubtitle(u"movie.srt", 0, subtitle.Put());
  const auto list = ObjectOf(*components, &IMediaComponents::EnumComponents);
  // `subtitle` now refers to later.srt. The enumerator made before it was added still reaches it,
  // as the comparisons below show.
  components->AddExternalSubtitle(u"later.srt", 0, subtitle.Put());
  // Releases the last reference to this second player, whose engine is then destroyed. The
  // subtitle and the enumerator must go on working without it.
  components.Reset();
  EXPECT_THAT(modules.Engine(1).TakeCalls(), ElementsAre("Destroy"));
  EXPECT_EQ(subtitle->SetEnabled(1), S_OK);

  // The list has two entries, so a skip of 2 lands exactly on its end and already counts as
  // S_FALSE.
  EXPECT_EQ(list->Skip(2), S_FALSE);
  list->Reset();
  EXPECT_EQ(list->Skip(1), S_OK);
  const auto clone = ObjectOf(*list, &IEnumMediaComponents::Clone);
  // Filled with real pointers, so that the null found in `items[1]` must have been written by
  // `Next`.
  IExternalSubtitle* items[2] = {subtitle.Get(), subtitle.Get()};
  uint32_t fetched = 0;
  // Asking for more than one item without a place for the fetched count is an error, since the
  // caller could not tell how many arrived.
  EXPECT_EQ(clone->Next(2, items, nullptr), E_INVALIDARG);
  EXPECT_EQ(clone->Next(2, items, &fetched), S_FALSE);
  // `Adopt` takes over the reference that `Next` handed out, which would otherwise never be
  // released.
  EXPECT_EQ(ComPtr<IExternalSubtitle>::Adopt(items[0]), subtitle);
  EXPECT_EQ(items[1], nullptr);
  // The clone moved on its own; the original still stands before later.srt.
  EXPECT_EQ(NextItem(list.Get()), subtitle);
}

TEST_F(Options, TagsAndTheCoverPictureAreHandedOut) {
  ASSERT_EQ(OpenClip(), S_OK);
  const auto tags = [&] { return GetConfig<MediaMetadata>(ZVMP_CFG_MediaInfo, kMediaInfoMetadata); };
  const auto cover = [&] { return GetConfig<MediaPicture>(ZVMP_CFG_MediaInfo, kMediaInfoPicture); };
  EXPECT_EQ(tags().first, E_FAIL);
  // A track tag may hold a number and a total; only the 7 before the slash is expected.
  modules.SetTag(MetadataType::kTrack, MetadataKind::kUtf8, "7/12");
  modules.SetTag(MetadataType::kArtist, MetadataKind::kMultiByte, "\xD6\xD0\xCE\xC4");
  // Tags alone are not enough for the cover: it fails until a picture tag is there.
  EXPECT_EQ(cover().first, E_FAIL);

  modules.SetTag(MetadataType::kPicture, MetadataKind::kPng, "pixels");
  const MediaMetadata metadata = tags().second;
  EXPECT_EQ(metadata.track, 7);
  EXPECT_EQ(metadata.title, nullptr);
  EXPECT_EQ(TextOrEmpty(metadata.artist), u"中文");
  ASSERT_EQ(metadata.has_picture, 1u);
  // With no picture folder set, the path is a made-up address that names the type and the length,
  // 6 for "pixels", and no file is written.
  EXPECT_THAT(ToUtf8(metadata.picture->path), ::testing::MatchesRegex("MetaDataPic://0x.*type=PNG,length=6.*"));
  const MediaPicture picture = cover().second;
  EXPECT_EQ(picture.type, 2u);

  const TempFolder pictures;
  As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_METADATA_PICTURE_FOLDER, pictures.Path().u16string().c_str());
  // Asked twice on purpose: the picture is written to the folder once, so a single file is there
  // afterwards.
  tags();
  EXPECT_EQ(AsText(ReadFile(ToUtf8(tags().second.picture->path))), "pixels");
  EXPECT_EQ(pictures.Files().size(), 1u);
  // The picture fetched before the folder was set can still be read after the later queries.
  EXPECT_EQ(AsText({picture.data, picture.size}), "pixels");

  modules.SetTag(MetadataType::kPicture, MetadataKind::kJpeg, "other");
  ASSERT_EQ(OpenClip(), S_OK);
  // The new open replaces the cover that was kept: "other" has 5 bytes where "pixels" had 6.
  EXPECT_EQ(cover().second.size, 5u);
}

}  // namespace
}  // namespace zvmp::test
