// What the engine and the control tell the player, and what reaches the host.
#include "guide/isdbt_service.h"
#include "player_fixture.h"
#include "zvmp/media_subtypes.h"

namespace zvmp::test {
namespace {

using Events = PlayerTest;
using Callbacks = PlayerTest;
using Plugins = PlayerTest;
using enum ComponentCategory;

// The fixed pcr_pid turns up again as the last word of the layout that the engine is given.
// Selection and language stay at their defaults until a test sets them.
ComponentValues Component(ComponentCategory category, uint32_t pid, const GUID& subtype = {}, Bytes data = {}) {
  return {.type = ComponentTypeValues{category, subtype}, .pid = pid, .pcr_pid = 0x1FF, .data = std::move(data)};
}

// Asks as the engine does, through the callback and context that the player handed to it. The size
// goes along with the record, and the player refuses a record whose size does not fit the kind, so
// the type of Record matters as much as the kind.
template <typename Record>
ModuleResult AskService(ScriptedEngine& engine, ServiceInfoKind kind, Record* record) {
  const uint32_t size = sizeof *record;
  return engine.Callbacks().service_info(record, &size, &kind, engine.Callbacks().context);
}

TEST_F(Events, OnlyWhatIsMeantForTheHostReachesIt) {
  Start(kLiveTv);
  // Each pair is the code raised and the code the host should hear, with 0 for none. Only 0xF1005
  // arrives under another number, 0xA0005.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x3000A, 0x3000A}, {0xF0000, 0xF0000}, {0xF1005, 0xA0005}, {0xF200F, 0xF200F}, {0xF3002, 0xF3002},
      {0xF4006, 0xF4006}, {0xF0001, 0},       {0xF200A, 0},       {0xF2010, 0},       {0xF3006, 0},
      {0xF3009, 0},       {0xF300C, 0},       {0xF300F, 0},       {0xF3012, 0},       {0xFFFFF, 0}};
  for (const auto& [code, heard] : cases) {
    host->Clear();
    // Raising a code that is kept from the host still succeeds; the caller can't tell from the
    // result whether it was passed on.
    EXPECT_EQ(Notify(code), S_OK);
    EXPECT_EQ(host->Codes(), heard != 0 ? std::vector{heard} : std::vector<uint32_t>{}) << std::hex << code;
  }
  // The code itself is one that the host may hear, so it is the first argument of 0 that is
  // refused.
  EXPECT_EQ(As<IEventSink>()->OnEvent(0, 0x3000A, 0, 0), E_INVALIDARG);
  EXPECT_EQ(engine->Config(EngineConfig::kStreamsChanged), 1u);

  int32_t state = 0;
  // A query is answered through the pointer in its first parameter before Notify returns, which is
  // why a local variable will do.
  Notify(ZVMP_EV_DTV_QueryPlayerState, ToParam(&state));
  EXPECT_EQ(state, 3);
  Notify(ZVMP_EV_DTV_StreamLost);
  // A live stream that is lost changes the state at once, without an end of play from the engine.
  // The web stream of the next test has to wait for one.
  EXPECT_TRUE(host->Await(ZVMP_EV_PLAYER_StateChanged, 1));
}

TEST_F(Events, AStreamThatBreaksOffIsReportedLostOnceTheEngineHasPlayedWhatArrived) {
  Start(kWebStream);
  Notify(ZVMP_EV_DTV_StreamLost);
  // The control is to end the stream where it broke off, and the host hears of the loss only at the engine's end.
  ASSERT_TRUE(control_log->Await(ZVMP_EV_TUNER_EndOfStream));
  // Lets what is already posted be handled first; otherwise the count of 0 below could merely mean
  // that the report is still on its way.
  Settle();
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_StreamLost), 0u);
  EXPECT_EQ(engine->State(), EngineState::kPlaying);
  // Heard again, it is the same loss.
  Notify(ZVMP_EV_DTV_StreamLost);
  engine->EmitEvent(EngineEvent::kEndOfPlay);
  // The second end of play finds the loss already reported and must not report it again.
  engine->EmitEvent(EngineEvent::kEndOfPlay);
  ASSERT_TRUE(host->Await(ZVMP_EV_PLAYER_StateChanged, 1));
  Settle();
  EXPECT_THAT(host->Events(), testing::Contains(LoggedEvent{ZVMP_EV_DTV_StreamLost, 0, 0}));
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_StreamLost), 1u);
  // Lost, not ended.
  EXPECT_EQ(host->Count(ZVMP_EV_PLAYER_RunStateChanged), 0u);
}

TEST_F(Events, ALossThatWasPlayedOutDoesNotStopAPlayThatTheHostStartedBeforeItWasReported) {
  Start(kWebStream);
  Notify(ZVMP_EV_DTV_StreamLost);
  ASSERT_TRUE(control_log->Await(ZVMP_EV_TUNER_EndOfStream));
  // The host's handler holds up what is posted, so that the report of the loss waits behind it.
  platform::Event go;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_TuneBegin) go.Wait();
  });
  // Posted, so that the handler blocks the thread that delivers events and not this one. Whatever
  // the engine's end posts now queues up behind it.
  Post(ZVMP_EV_DTV_TuneBegin);
  engine->EmitEvent(EngineEvent::kEndOfPlay);
  // The stop and the new play overtake the waiting report. When it is handled at last, it belongs
  // to a play that is over and has to be dropped, or it would end the new one.
  ASSERT_EQ(player->Stop(), S_OK);
  ASSERT_EQ(player->Play(), S_OK);
  go.Set();
  // Twice: what the report would post comes after it.
  Settle();
  Settle();
  EXPECT_EQ(engine->State(), EngineState::kPlaying);
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_StreamLost), 0u);
}

TEST_F(Events, ALossThatAClosedEngineWasPlayingOutIsNotTakenForTheEndOfTheNextMedium) {
  Start(kWebStream);
  Notify(ZVMP_EV_DTV_StreamLost);
  ASSERT_TRUE(control_log->Await(ZVMP_EV_TUNER_EndOfStream));
  player->Close();
  // A file that is paused first opens the engine without a play from the beginning.
  ASSERT_EQ(OpenClip(), S_OK);
  ASSERT_EQ(player->Pause(), S_OK);
  ASSERT_EQ(player->Resume(), S_OK);
  // Drops what opening, pausing and resuming have caused, so that the wait below can be met only
  // by the clip's own end.
  host->Clear();
  // A clip that ends is announced by RunStateChanged. Had the loss noted for the web stream
  // outlived Close, this end would be taken for it and come out as StreamLost.
  engine->EmitEvent(EngineEvent::kEndOfPlay);
  ASSERT_TRUE(host->Await(ZVMP_EV_PLAYER_RunStateChanged));
  Settle();
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_StreamLost), 0u);
}

TEST_F(Events, AnEnvelopeKeepsItsObjectUntilTheControlAndTheHostHaveHadIt) {
  Start(kLiveTv);
  platform::Event go;
  std::atomic<uint32_t> type = 0;
  // Holding up the first event keeps the second one queued until the block below has given up its
  // own reference to the object.
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_DTV_TuneBegin) go.Wait();
    if (event.code == ZVMP_EV_DTV_SignalTestResult)
      type = ValueOf(*FromParam<ISourceContext>(event.p1), &ISourceContext::GetType);
  });
  Post(ZVMP_EV_DTV_TuneBegin);
  {
    const ComPtr<ISourceContext> object = MakeObject<FakeContext>(42);
    // The first parameter is a bare address and keeps nothing alive; the third member is what
    // holds the object. Without it the handler would read a destroyed context instead of the 42.
    Post(ZVMP_EV_DTV_SignalTestResult, {ToParam(object.Get()), 0, object.Get()});
  }
  Post(ZVMP_EV_DTV_IdList, {7, 1});
  go.Set();
  Settle();
  EXPECT_EQ(type, 42u);
  // This code is for the control alone: it arrives there with both numbers intact, and the host
  // does not hear it.
  EXPECT_EQ(control_log->Await(ZVMP_EV_DTV_IdList), Event(ZVMP_EV_DTV_IdList, 7, 1));
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_IdList), 0u);
}

TEST_F(Events, ABlockedProgramStaysOffWhateverIsWanted) {
  Start(kLiveTv);
  // Reads what the engine was last told, in the order audio, video, subtitles.
  const auto outputs = [&] {
    return std::array{*engine->Config(EngineConfig::kAudioOutput), *engine->Config(EngineConfig::kVideoOutput),
                      *engine->Config(EngineConfig::kSubtitleOutput)};
  };
  Notify(ZVMP_EV_CMD_MediaPlayerVideoOff);
  EXPECT_THAT(outputs(), ElementsAre(1, 0, 1));
  Notify(ZVMP_EV_DTV_ProgramBlocked);
  Notify(ZVMP_EV_CMD_MediaPlayerAudioOn);
  // A wish made during the block is accepted and remembered, though nothing is switched on. The
  // query below answers with what is in force, 0, and not with the wish.
  EXPECT_EQ(SetConfig(ZVMP_CFG_Outputs, kOutputVideo, 1), S_OK);
  EXPECT_THAT(outputs(), ElementsAre(0, 0, 0));
  EXPECT_EQ(GetConfig(ZVMP_CFG_Outputs, kOutputVideo), std::pair(S_OK, 0));
  Notify(ZVMP_EV_CMD_MediaPlayerAudioOff);
  Notify(ZVMP_EV_DTV_ProgramAllowed);
  // The last wishes take effect once the program is allowed: audio was switched off during the
  // block, and video on, which also undoes the VideoOff from before it.
  EXPECT_THAT(outputs(), ElementsAre(0, 1, 1));

  Notify(ZVMP_EV_DTV_ProgramBlocked);
  Start(kLiveTv);
  // A new start lifts the block but keeps the wishes, so audio is still off.
  EXPECT_THAT(outputs(), ElementsAre(0, 1, 1));
}

TEST_F(Events, TheCaptionListIsCutToWhatTheRecordHolds) {
  // Four more than the record's sixteen. Entry 15 is the last that fits, and so checks the edge of
  // the arrays.
  EngineCaptionList list = {.count = 20};
  list.entries[0] = {.language = 4, .name = "字幕"};
  list.entries[15] = {.language = 99, .name = "a name of over sixteen letters"};
  engine->Preset(EngineConfig::kCaptionList, list);
  engine->Preset(EngineConfig::kCaptionIndex, 3);
  CaptionInfoRecord record;
  uint32_t selected = 0;
  Notify(ZVMP_EV_DTV_CaptionListQuery, ToParam(&record), ToParam(&selected));
  EXPECT_EQ(record.count, 16u);
  EXPECT_EQ(selected, 3u);
  // Languages are packed with the first letter in the lowest byte: 0x6E706A is "jpn". The number
  // 99 has no language and becomes "N/A" in the same packing.
  EXPECT_EQ(record.languages[0], 0x6E706Au);
  EXPECT_EQ(FieldText(record.names[0]), u"字幕");
  EXPECT_EQ(record.languages[15], 0x412F4Eu);
  // All sixteen places hold text: the name is cut right after the sixteenth character.
  EXPECT_EQ(FieldText(record.names[15]), u"a name of over s");
}

TEST_F(Events, BufferedBytesBecomeTimesAndPowerChangesAreUnpacked) {
  device = MakeObject<FakeDevice>();
  Start(kWebStream);
  std::vector<uint64_t> values;
  host->SetHandler([&](const LoggedEvent& event) {
    // The first parameter points to three 32-bit words, copied here while the event is being
    // handled.
    if (event.code == ZVMP_EV_SYS_PowerStatus)
      values.insert(values.end(), FromParam<uint32_t>(event.p1), FromParam<uint32_t>(event.p1) + 3);
    if (event.code != ZVMP_EV_PLAYER_TimeRange) return;
    for (const uintptr_t time : {event.p1, event.p2})
      values.push_back(TimeToMilliseconds(*FromParam<SYSTEMTIME>(time)));
  });
  const uint32_t mode = 0;
  // A quarter and three quarters of 2^33 bytes. With 750 and 2250 ms expected, the whole stands
  // for 3000 ms.
  const uint64_t range[] = {1ull << 31, 3ull << 31};
  // The first size, 1023, yields no time range at all, which is why the values below hold just one
  // pair of times.
  for (const uint64_t size : {1023ull, 1ull << 33}) {
    device->Preset(DEVPROP_ByteExtent, size);
    Notify(ZVMP_EV_DTV_ByteRange, ToParam(&mode), ToParam(range));
  }
  Settle();
  // The same word twice is heard once, since only a change is passed on. It reaches the host split
  // into 0x50, 1 and 2.
  for (int i = 0; i < 2; ++i) Notify(ZVMP_EV_DTV_PowerStatusWord, 0, 0xD0800000);
  EXPECT_THAT(values, ElementsAre(750, 2250, 0x50, 1, 2));
  player->Close();
}

TEST_F(Events, TheEngineFollowsTheSelectedComponents) {
  std::vector components = {Component(kAudio, 1), Component(kAudio, 2), Component(kCaption, 3),
                            Component(kCaption, 4)};
  components[1].selection = components[3].selection = kComponentSelected;
  components[3].language = 0x726F70;  // "por"
  Start(kLiveTv, components);
  // An index counts within its own kind: component 3 is the fourth of the list but the second
  // caption, and so has index 1.
  EXPECT_EQ(engine->Config(EngineConfig::kAudioIndex), 1u);
  EXPECT_EQ(engine->Config(EngineConfig::kCaptionIndex), 1u);
  // The engine wants the first letter in the highest byte, the reverse of the component's order:
  // 0x726F70 becomes 0x706F72, still "por".
  EXPECT_EQ(engine->Config(EngineConfig::kLanguage), 0x706F72u);
  Notify(ZVMP_EV_CMD_RefreshComponents);
  // Nothing has changed since the start, so a refresh alone is not announced.
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_ComponentsChanged), 0u);

  components[0].selection = kComponentSelected;
  components[1].selection = components[3].selection = kComponentNotSelected;
  control->AddService(components);
  Notify(ZVMP_EV_DTV_ComponentSelected);
  Notify(ZVMP_EV_CMD_RefreshComponents);
  EXPECT_EQ(engine->Config(EngineConfig::kAudioIndex), 0u);
  // No caption is selected any more, which the engine is told as -1; it is read as signed for that
  // reason.
  EXPECT_EQ(engine->Config<int32_t>(EngineConfig::kCaptionIndex), -1);
  // Two notifications, but one change, and so one announcement.
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_ComponentsChanged), 1u);
}

TEST_F(Events, TheEnginesStreamsBecomeRecords) {
  // With stream 1 replaced below, 39 of the 40 are audio, more than the 32 that are reported to
  // the host.
  std::vector<EngineStream> streams(
      40, {EngineStreamKind::kAudio, EngineCodec::kAc3, {}, 61'999, "ac3", {48000, 0, 6, 16}});
  streams[1] = {EngineStreamKind::kSubtitle, EngineCodec::kOther, {}, 0, "Français"};
  engine->SetMedia(0, streams);
  SubtitleStreamRecord subtitle;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_PLAYER_SubtitleStreams) subtitle = *FromParam<SubtitleStreamRecord>(event.p2);
  });
  ASSERT_EQ(OpenClip(), S_OK);
  ASSERT_TRUE(host->Await(ZVMP_EV_DTV_StreamInfo));
  EXPECT_TRUE(host->Await(ZVMP_EV_PLAYER_AudioStreams, 32));
  // No stream is video, so the picture size is announced as 0 by 0 and 0x2000B stays out.
  EXPECT_THAT(Heard({0x2000B, 0x20005}), ElementsAre(Event(0x20005, 0, 0)));
  EXPECT_EQ(subtitle.codec, MakeGuid("7827A5BC-74D1-4DCB-8612-D65F410D897C"));
  EXPECT_EQ(FieldText(subtitle.text), u"Français");

  const auto audio = GetConfig<AudioStreamRecord>(ZVMP_CFG_MediaInfo, kMediaInfoAudioStream).second;
  EXPECT_EQ(audio.codec, MakeGuid("C2A5973A-7D85-4150-B3F5-10747D905E6E"));
  EXPECT_THAT((std::array{audio.channels, audio.sample_rate, audio.bits_per_sample}), ElementsAre(6, 48000, 16));
  // Whole seconds, rounded down: 61,999 ms are 61.
  EXPECT_EQ(GetConfig(ZVMP_CFG_MediaInfo, kMediaInfoAudioSeconds), std::pair(S_OK, 61));

  // An audio codec on a video stream, to show that the codec is looked up by kind: it comes out as
  // the null GUID and not as the one for audio.
  engine->SetMedia(0, {{EngineStreamKind::kVideo, EngineCodec::kAac, {}, 0, "", {0, 0, 854, 480, 2997}}});
  const auto video = GetConfig<VideoStreamRecord>(ZVMP_CFG_MediaInfo, kMediaInfoVideoStream).second;
  EXPECT_EQ(video.codec, GUID_NULL);
  // The rate is given in hundredths, 2997 over 100 being 29.97 frames a second.
  EXPECT_THAT((std::array{video.aspect_width, video.aspect_height, video.frame_rate, video.frame_rate_scale}),
              ElementsAre(854, 480, 2997, 100));
  engine->Refuse(EngineConfig::kStreams);
  // The query asks the engine anew, so its refusal comes through as a failure, although the same
  // query has just succeeded.
  EXPECT_EQ(GetConfig<VideoStreamRecord>(ZVMP_CFG_MediaInfo, kMediaInfoVideoStream).first, E_FAIL);
}

TEST_F(Callbacks, FirstsAndChangesAreAnnouncedOnceForEachOpening) {
  Start(kLocalFile);
  const auto emit = [&] {
    // The first frame brings its size and 0x20009, the second nothing as its size is the same, and
    // the third only its new size.
    for (const uint32_t width : {320, 320, 640}) engine->EmitFrame(width, 240);
    // Four reports of three kinds lead to a single 0x2000D.
    for (const uint32_t kind : {3, 3, 6, 40}) engine->EmitEvent(EngineEvent::kComponentMissing, &kind, sizeof kind);
    Settle();
    EXPECT_THAT(Heard({0x20005, 0x20009}),
                ElementsAre(Event(0x20005, 320, 240), Event(0x20009), Event(0x20005, 640, 240)));
    EXPECT_THAT(Heard({0x2000D}), ElementsAre(Event(0x2000D, 0, 4)));
  };
  emit();
  // Stopping and playing again makes every first due once more. The events of the restart itself
  // are cleared, so that the second round can expect exactly what the first did.
  player->Stop();
  player->Play();
  host->Clear();
  emit();
}

TEST_F(Callbacks, AudioFormatAndSpectrumAreReportedOnRequest) {
  Start(kLocalFile);
  std::vector<uint32_t> words;
  host->SetHandler([&](const LoggedEvent& event) {
    // Both records are read as plain 32-bit words: the format is the first four, and the spectrum
    // is judged by word 31, which the frame sets to 200.
    const auto* record = FromParam<uint32_t>(event.p1);
    if (event.code == ZVMP_EV_PLAYER_AudioFormat) words.insert(words.end(), record, record + 4);
    if (event.code == ZVMP_EV_PLAYER_AudioSpectrum) words.push_back(record[31]);
  });
  EngineAudioFrame frame = {0, 1, 2, 3, 4};
  frame.spectrum[31] = 200;
  const auto emit = [&] { engine->Callbacks().audio_frame(&frame, nullptr, nullptr, engine->Callbacks().context); };
  // Nothing has been asked for yet, so this frame adds no words; it still counts as the first
  // audio frame, which is announced once for the three.
  emit();
  SetConfig(ZVMP_CFG_AudioSpectrum, 0, 1);
  emit();
  SetConfig(ZVMP_CFG_Outputs, kOutputAudioFormatReports, 1);
  emit();
  Settle();
  // The format's last two words come in the other order than in the engine's frame, 4 before 3.
  // The third frame brings no second 200, though the spectrum is still asked for.
  EXPECT_THAT(words, ElementsAre(200, 1, 2, 4, 3));
  EXPECT_EQ(host->Count(ZVMP_EV_PLAYER_FirstAudioFrame), 1u);
  EXPECT_EQ(engine->Config(EngineConfig::kEqualizerEnable), 1u);
}

TEST_F(Callbacks, TheEngineIsGivenTheLayoutOfTheService) {
  engine->pulls = false;
  std::vector components = {Component(kVideo, 0x100, MEDIASUBTYPE_ASF, Bytes(5)),
                            Component(kSubtitle, 0x300, {}, ToDataBlock(SubtitleComponentData{"eng", 0x10, 7, 8})),
                            Component(kSubtitle, 0x301, {}, Bytes(9)), Component(kSuperimpose, 0x302),
                            Component(kText, 0x400)};
  // One more than the 32 audio places of the layout; the last must be left out and not run into
  // the words behind.
  for (uint32_t i = 0; i < 33; ++i) components.push_back(Component(kAudio, 0x200 + i, MEDIASUBTYPE_AAC_ADTS));
  Start(kLiveTv, components);

  std::array<uint32_t, 258> words = {}, expected = {};
  ASSERT_EQ(AskService(*engine, ServiceInfoKind::kPids, &words), ZVMP_OK);
  // Audio PIDs fill words 64 to 95 and their codecs 96 to 127, so stream i has its two words 32
  // apart.
  for (uint32_t i = 0; i < 32; ++i) std::tie(expected[64 + i], expected[96 + i]) = std::pair(0x200 + i, 0x10004);
  // Index and value of the remaining words. Subtitles and the superimposed text share one list, at
  // 128 to 130, with their types from 160. The numbers 7 and 8 of the first subtitle's data land
  // in words 224 and 192; the second's nine bytes are no such data, and it gets 1 in both.
  const std::pair<size_t, uint32_t> others[] = {
      {0, 0x100},     {32, 0x10005}, {128, 0x300}, {129, 0x301}, {130, 0x302}, {160, 0x30002}, {161, 0x30002},
      {162, 0x30001}, {192, 8},      {193, 1},     {224, 7},     {225, 1},     {256, 0x400},   {257, 0x1FF}};
  for (const auto& [index, word] : others) expected[index] = word;
  // Compares all 258 words, so that a value written to a wrong place is found too.
  EXPECT_EQ(words, expected);

  std::array<uint32_t, 64> codecs = {};
  ASSERT_EQ(AskService(*engine, ServiceInfoKind::kCodecs, &codecs), ZVMP_OK);
  // Here the codecs stand close together, 32 for video and then 32 for audio; word 63 is the last
  // audio one.
  EXPECT_THAT((std::array{codecs[0], codecs[1], codecs[63]}), ElementsAre(0x10005, 0, 0x10004));
  EngineStreamDescriptors descriptors;
  ASSERT_EQ(AskService(*engine, ServiceInfoKind::kDescriptors, &descriptors), ZVMP_OK);
  // The descriptors number codecs in their own way: the same video stream is 0x10005 in the other
  // two answers.
  EXPECT_EQ(descriptors.video.codecs[0], EngineCodec{0x20006});
  EXPECT_EQ(descriptors.video.formats[0].payload_type, 5u);

  engine->EmitFrame(16, 16);
  EXPECT_TRUE(Mask() & ZVMP_UOP_SNAPSHOT);
  // The words are 258 where this kind has 64, so the request is refused. Afterwards a snapshot is
  // no longer offered, though a frame has been shown.
  EXPECT_EQ(AskService(*engine, ServiceInfoKind::kCodecs, &words), 0x80004005);
  EXPECT_FALSE(Mask() & ZVMP_UOP_SNAPSHOT);
}

TEST_F(Callbacks, AnIsdbtServiceBringsItsSegmentModeAndItsPartner) {
  ASSERT_EQ(Open(SOURCE_TYPE_ISDBT | SOURCE_DELIVERY_LIVE), S_OK);
  const auto partner = control->AddService({Component(kVideo, 0x181)});
  const ComPtr<CTVService> full = control->AddService({Component(kVideo, 0x111)}, MakeObject<CIsdbtTVService>());
  full->SetProperty(ISDBTSegmentKind, &kSegmentFull, sizeof kSegmentFull);
  // Linked in one direction only, from the full service to its partner, which is enough for the
  // engine to learn of both.
  full->AddToBundle1(partner->AsService());
  As<IPlayerSettings>()->SetSettingValue(ZVMP_PROP_AUDIO_OUTPUT_MODE, 2);
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kSegmentMode), 2u);
  // The setting's numbers are not the engine's: mode 2 is handed on as 7.
  EXPECT_EQ(engine->Config(EngineConfig::kAudioOutputMode), 7u);
  // Room for two records, where the layout test asks for the same kind with 258 words. The service
  // that is played comes first and its partner second.
  std::array<EngineServiceRecord, 2> records;
  ASSERT_EQ(AskService(*engine, ServiceInfoKind::kPids, &records), ZVMP_OK);
  EXPECT_THAT((std::array{records[0].video_pids[0], records[1].video_pids[0]}), ElementsAre(0x111, 0x181));
}

TEST_F(Callbacks, RawFramesAreConvertedToTheirEdgesAndKeyedByTheirStrides) {
  Start(kLocalFile);
  // White, 6 x 2, in wider planes. The last pixel has the key's Y, and so has the first but not its U.
  Bytes y(2 * 16, 235), u(8, 128), v(8, 128);
  // The second row starts at 16, the stride, so 16 + 5 is the last of the 12 pixels. A reader that
  // used the width as stride would look in the wrong place.
  y[0] = y[16 + 5] = 16;
  // One chroma sample covers a block of two by two pixels. This one belongs to the first pixel,
  // whose U of 127 misses the key's 128 by one, so it stays opaque.
  u[0] = 127;
  const EngineRawFrame frame = {.kind = RawFrameKind::kYuv420,
                                .planes = {y.data(), u.data(), v.data()},
                                .width = 6,
                                .height = 2,
                                .strides = {16, 8, 8},
                                .key_v = 128,
                                .key_u = 128,
                                .key_y = 16};
  Bytes pixels;
  host->SetHandler([&](const LoggedEvent& event) {
    // A second parameter of 1 marks the engine's own planes, not converted pixels. The converted
    // ones are copied while the handler runs, 4 bytes for each of 6 x 2.
    if (event.code == ZVMP_EV_PLAYER_RawFrame && event.p2 > 1)
      pixels = ToBytes({*FromParam<const uint8_t*>(event.p1), 6 * 2 * 4});
  });
  const auto emit = [&](int32_t mode, uint32_t size = sizeof(EngineRawFrame)) {
    As<IPlayerSettings>()->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, mode);
    return engine->Callbacks().raw_frame(&frame, &size, nullptr, engine->Callbacks().context);
  };
  // A size of 48 is less than the record needs, so the frame is refused before any of it is
  // reported.
  EXPECT_EQ(emit(1, 48), ZVMP_E_INVALIDARG);
  // Mode 0 reports nothing, 1 passes the engine's planes on as they are and 2 converts them, which
  // makes two events of three frames.
  for (const int32_t mode : {0, 1, 2}) EXPECT_EQ(emit(mode), ZVMP_OK);
  const auto events = Heard({ZVMP_EV_PLAYER_RawFrame});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (LoggedEvent{ZVMP_EV_PLAYER_RawFrame, ToParam(frame.planes), 1}));
  // Width in the upper 16 bits and height in the lower: 6 and 2.
  EXPECT_EQ(events[1].p2, 0x60002u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(pixels[4 * i + 3], i == 11 ? 0 : 0xFF) << i;
    // Y of 235 is full brightness and 16 is black. The tolerance of 2 takes up rounding and the
    // slight tint from the U of 127.
    EXPECT_NEAR(pixels[4 * i + 1], i == 0 || i == 11 ? 0 : 255, 2) << i;
  }
}

TEST_F(Plugins, TheStatusMonitorSeesTheFlowAndRaisesTheAlarm) {
  ScriptedStatusMonitor& monitor = modules.InstallStatusMonitor();
  // The player is made anew after the monitor is installed, so that it starts out with it.
  Recreate();
  ASSERT_EQ(Open(kLiveTv), S_OK);
  control->AddService()->SetServiceType(kServiceTypeRadio);
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_EQ(monitor.expected_class, 1);
  control->buffer->Write(Bytes(5000).data(), 5000);
  engine->EmitFrame(16, 16);
  // The bytes are counted some time after the write, so this waits, whereas the frame counted
  // below is there at once.
  EXPECT_TRUE(Eventually([&] { return monitor.data->total == 5000; }));
  EXPECT_EQ(monitor.video->total, 1u);
  Notify(ZVMP_EV_DTV_SignalStatusChanged, 0, 4);
  Notify(ZVMP_EV_DTV_SignalStatusChanged, 2, 1);
  // Of the two status changes only the one with a first parameter of 0 reaches the monitor; the
  // other leaves the 4 in place.
  EXPECT_EQ(monitor.last_status, 4u);

  for (const uint32_t quality : {2, 9, 3}) monitor.ReportQuality(quality);
  EXPECT_THAT(Heard({0x30011, 0xF400B}),
              ElementsAre(Event(0x30011, 1), Event(0x30011, 0), Event(0x30011, 2), Event(0xF400B, 2)));
  EXPECT_EQ(control->polls, 4);
  player->Stop();
  // Once stopped, the player tells the monitor to expect nothing, so that a missing flow is not
  // held against it.
  EXPECT_EQ(monitor.expected_class, monitor.kNothing);
}

TEST_F(Plugins, TheCustomizationPluginOverrulesThePlayer) {
  struct NoSnapshots final : ComObject<ISnapshotPolicy> {
    HRESULT TakeFrame(const EngineVideoFrame*) override { return S_OK; }
    HRESULT FillPlanes(EngineVideoFrame*) override { return S_OK; }
    HRESULT ReleaseFrame(EngineVideoFrame*) override { return S_OK; }
    // The only answer that counts here: it forbids snapshots even when a frame has been shown, as
    // the check of the mask below confirms. The other methods merely succeed.
    HRESULT AllowSnapshot(uint32_t* flag) override { return StoreOut(flag, 0); }
  };
  ScriptedCustomizePlugin& plugin = modules.InstallCustomizePlugin();
  plugin.frame_handler = MakeObject<NoSnapshots>();
  // Set before the player is made anew. With stops_at_end false, the end of play below leaves the
  // state at 3.
  plugin.closes_engine = plugin.stops_at_end = false;
  Recreate();
  ASSERT_EQ(Open(kStoredTv), S_OK);
  EXPECT_TRUE(control_log->Await(ZVMP_EV_CMD_PluginReady, ToParam(static_cast<ICustomizePlugin*>(&plugin))));
  // The 4 bytes include the terminating zero.
  control->SetProperty(DTVPROP_SiLanguage, "deu", 4);
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kLanguage), 0x646575u);
  EXPECT_EQ(engine->Config(EngineConfig::kStreamsChanged), 1u);
  engine->EmitFrame(16, 16);
  EXPECT_FALSE(Mask() & ZVMP_UOP_SNAPSHOT);

  // The two numbers change places on their way to the host: -2000 arrives as the first parameter
  // and 1 as the second.
  const EngineEndOfPlay start_reached = {1, -2000};
  engine->EmitEvent(EngineEvent::kEndOfPlay, &start_reached, sizeof start_reached);
  EXPECT_EQ(host->Await(ZVMP_EV_PLAYER_RunStateChanged), Event(ZVMP_EV_PLAYER_RunStateChanged, -2000, 1));
  EXPECT_EQ(State(), 3);

  plugin.language = "jpn";
  // Empties the record of calls, so that the list below starts with the stop.
  engine->TakeCalls();
  player->Stop();
  player->Play();
  player->Close();
  // The stop leaves the engine open, as closes_engine is false, and the next play only goes back
  // to position 0. Close is called just once, at the very end.
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Stop", "SetPosition 0", "Play", "Stop", "Close"));
  // The plugin's language wins over the "deu" that the control still has, from the next play on.
  EXPECT_EQ(engine->Config(EngineConfig::kLanguage), 0x6A706Eu);
}

TEST_F(Events, CustomerStopsNestAndAreAnswered) {
  // Written before the player is made anew, so that the new one finds it. An action with wParam -1
  // runs for each message, whether it carries 1 or 0.
  WriteFile(folder / "CustomerMessage.xml", R"(<CustomerMessage>
    <Message String="Phone">
      <action wParam="1" action_str="MediaPlayerStop"/>
      <action wParam="0" action_str="MediaPlayerPlay"/>
      <action wParam="-1" action_str="BackCustMsg"><CustMsg String="Answer" wParam="8"/></action>
    </Message>
    <Message String="Answer"><action value="WPARAM" action_str="MediaPlayerFileSwitch"/></Message>
  </CustomerMessage>)");
  Recreate();
  Start(kLocalFile);
  // Each pair is the number sent and the state after it. Two stops need two plays: the first 0
  // still leaves the player stopped (1), and only the second lets it play again (3).
  for (const auto& [wparam, state] : {std::pair(1, 1), {1, 1}, {0, 1}, {0, 3}}) {
    platform::BroadcastWindowMessage({platform::RegisterWindowMessage(u"Phone"), static_cast<uintptr_t>(wparam)});
    // The answer is itself a message, "Answer" with 8, whose action hands that 8 on to the host.
    // It is listed after the stop and the play, so the state is checked only once it has come.
    ASSERT_TRUE(host->Await(ZVMP_EV_HOST_FileSwitch, 8));
    EXPECT_EQ(State(), state);
  }
}

}  // namespace
}  // namespace zvmp::test
