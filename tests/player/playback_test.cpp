// Opening, the states, seeking, trick play and time shift, and what sinks and threads may do meanwhile.
#include <future>

#include "player_fixture.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

using Lifecycle = PlayerTest;
using Playback = PlayerTest;
using Threads = PlayerTest;

constexpr uint32_t kState = ZVMP_EV_PLAYER_StateChanged;
constexpr uint32_t kMask = ZVMP_EV_PLAYER_UopMaskChanged;
constexpr uint32_t kRefused = ZVMP_EV_PLAYER_OperationRefused;
constexpr uint32_t kSpeed = ZVMP_EV_PLAYER_SpeedChanged;

// Takes the getter as a member pointer, so that positions and durations are both compared in
// milliseconds.
uint64_t TimeOf(IPlaybackPosition& position, HRESULT (IPlaybackPosition::*get)(SYSTEMTIME*)) {
  return TimeToMilliseconds(ValueOf(position, get));
}

TEST_F(Lifecycle, TheFactoryMakesOnlyThePlayer) {
  // The pointer starts out non-null, so the check below proves that a refused request clears it.
  void* object = this;
  EXPECT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, nullptr), E_INVALIDARG);
  EXPECT_EQ(CoCreateZVMediaPlayer(IID_IUnknown, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  ComPtr<IMediaPlayerControl> made;
  ASSERT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, made.PutVoid()), S_OK);
  // COM demands that an object answers a query for IUnknown with the same pointer, whichever
  // interface is asked.
  EXPECT_EQ(made.As<IEqualizer>().As<IUnknown>(), made.As<IUnknown>());
  made.Reset();
  EXPECT_THAT(modules.Engine(1).TakeCalls(), ElementsAre("Destroy"));
}

// A network stream is a stream even where its extension is the name of one of the engine's own sources.
TEST_F(Lifecycle, EachSourceGetsItsUrlBufferAndInterfaces) {
  // Delivery 3 goes with ITimeShift, 1 and 2 go with IPlaybackPosition, and 0 offers neither. The
  // buffer column tells whether the control is given a media buffer.
  const struct {
    uint32_t type;
    std::u16string path;
    std::string open;
    bool buffer;
    uint32_t delivery;
  } cases[] = {
      {0x40010001, u"", "Open ts", true, 3},         {0x40010002, u"", "Open rtp", true, 3},
      {0x10020001, u"", "Open ts", true, 1},         {0x40020040, u"", "Open rtp", false, 3},
      {0x40040002, u"", "Open ts", true, 3},         {0x40080002, u"", "Open ts", true, 3},
      {0x40100001, u"", "Open cmb", false, 3},       {0x40200001, u"", "Open ts", true, 3},
      {0x11000001, u"", "Open ts", true, 1},         {0x21000002, u"http://a.b/clip.mp4", "Open mp4", true, 2},
      {0x21000002, u"http://ab/c", "Open", true, 2}, {0x11000002, u"gone.avi", "Open gone.avi", false, 1},
      {0x2000001, u"", "Open unknown", false, 0},    {0x21000002, u"http://a/live.ts", "Open", true, 2},
  };
  for (const auto& [type, path, open, buffer, delivery] : cases) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Open(type, path), S_OK);
    // A live broadcast refuses Play until it has a service, so one is added for each source before
    // the calls are cleared and Play is tried.
    control->AddService();
    engine->TakeCalls();
    ASSERT_EQ(player->Play(), S_OK);
    EXPECT_THAT(engine->TakeCalls(), Contains(open));
    EXPECT_EQ(engine->Config(EngineConfig::kDelivery), delivery);
    EXPECT_EQ(control->buffer != nullptr, buffer);
    EXPECT_EQ(As<ITimeShift>() != nullptr, delivery == 3);
    EXPECT_EQ(As<IPlaybackPosition>() != nullptr, delivery == 1 || delivery == 2);
  }
}

TEST_F(Lifecycle, ASecondOpenClosesTheFirstSourceAndLetsGoOfIt) {
  EXPECT_EQ(player->Close(), S_OK);
  device = MakeObject<FakeDevice>();
  Start(kLiveTv);
  // This reference keeps the first control alive after the player has moved on, so that it can be
  // examined and can still fire events.
  const auto first = control;
  device->sinks.Fire(ZVMP_EV_DTV_DeviceLevel);
  EXPECT_EQ(host->Count(ZVMP_EV_DTV_DeviceLevel), 1u);
  ASSERT_EQ(OpenClip(), S_OK);
  EXPECT_THAT(Heard({kState}), ElementsAre(Event(kState, -1), Event(kState, 0)));
  EXPECT_TRUE(first->disconnected);
  // The count of 2 is the test's own reference plus this AddRef, so the player holds none. The
  // same check is made on the player itself at the end.
  EXPECT_EQ(first->AddRef(), 2u);
  first->Release();

  player->Close();
  host->Clear();
  // Both old sources still fire, but Close has cut their way to the host.
  first->sinks.Fire(ZVMP_EV_DTV_TuneDone);
  device->sinks.Fire(ZVMP_EV_DTV_TuneDone);
  EXPECT_THAT(host->Events(), IsEmpty());
  EXPECT_EQ(ObjectOf(*player, &IMediaPlayerControl::GetControl), nullptr);
  EXPECT_EQ(player->AddRef(), 2u);
  player->Release();
}

TEST_F(Lifecycle, AFailedOpenLeavesThePlayerClosedAndUsable) {
  EXPECT_EQ(player->Open(nullptr, nullptr, nullptr, 0, nullptr), E_POINTER);
  EXPECT_EQ(Open(SOURCE_TYPE_DAB | SOURCE_DELIVERY_LIVE), E_FAIL);
  EXPECT_EQ(player->Unadvise(1, host.Get()), E_FAIL);

  // The control's answer is handed back unchanged, and the control is disconnected although it
  // never connected.
  connect_result = E_PENDING;
  EXPECT_EQ(Open(kLiveTv), E_PENDING);
  EXPECT_TRUE(control->disconnected);
  connect_result = S_OK;

  host->Clear();
  engine->Fail("Open", ZVMP_E_BAD_MEDIA);
  EXPECT_EQ(OpenClip(), E_FAIL);
  // The state was -1 before this Open and remains so, hence no state event comes, just the result
  // of the connection.
  EXPECT_THAT(Heard({kState, ZVMP_EV_DTV_ConnectResult}),
              ElementsAre(Event(ZVMP_EV_DTV_ConnectResult, ResultToParam(E_FAIL))));
  EXPECT_EQ(State(), -1);

  // A missing file still opens, and its Play is what asks the engine to open it. The engine's
  // answer is translated: two of the codes become 0x80040FFF and the third E_FAIL. After each
  // failure the engine is closed again and the state is still 0, so Play can be repeated.
  ASSERT_EQ(Open(kLocalFile, folder.Wide() + u"missing.mp4"), S_OK);
  for (const auto& [answer, result] :
       {std::pair(0x80000004, 0x80040FFF), {0x8000000B, 0x80040FFF}, {0x80000001, 0x80004005}}) {
    engine->Fail("Open", answer);
    EXPECT_EQ(player->Play(), MakeResult(result));
    EXPECT_EQ(engine->TakeCalls().back(), "Close");
    EXPECT_EQ(State(), 0);
  }
  // Scripting ZVMP_OK lifts the failure, and the same open source now plays.
  engine->Fail("Open", ZVMP_OK);
  EXPECT_EQ(player->Play(), S_OK);
}

TEST_F(Lifecycle, WithoutAnEngineOrAnEntryPointOperationsFail) {
  std::filesystem::remove(folder / kEngineModuleName);
  // A new player is made after the module is gone, because the fixture's player already has its
  // engine.
  player = MakePlayer();
  const uintptr_t target[3] = {};
  EXPECT_EQ(player->SetVideoWindow(this, 0, 0, 1, 1), E_POINTER);
  EXPECT_EQ(player->SetDisplayTarget(target, sizeof target), E_POINTER);
  EXPECT_EQ(As<IEqualizer>()->SetBand(1, 3), E_UNEXPECTED);
  // Settings can still be asked for without an engine: S_FALSE comes with a value of 1 rather than
  // an error.
  EXPECT_EQ(GetConfig(ZVMP_CFG_Outputs, kOutputVideo), std::pair(S_FALSE, 1));
  ASSERT_EQ(Open(kStoredTv), S_OK);
  EXPECT_EQ(player->Play(), E_POINTER);
  SYSTEMTIME time;
  EXPECT_EQ(As<IPlaybackPosition>()->GetDuration(&time), E_UNEXPECTED);
  player->Close();

  const TempModuleFolder other_folder;
  // Here the engine module exists but lacks one entry point. Open succeeds, and Play fails without
  // leaving state 0.
  const ScriptedModules incomplete(other_folder.Path(), ScriptedModules::kWithoutPlay);
  const auto limited = MakePlayer();
  ASSERT_EQ(limited->Open(MakeObject<FakeContext>(kStoredTv).Get(), nullptr, nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(limited->Play(), E_FAIL);
  EXPECT_EQ(ValueOf(*limited, &IMediaPlayerControl::GetState), 0);
  limited->Close();
}

TEST_F(Lifecycle, TheSeventeenthOpenPlayerFailsToOpen) {
  // The fixture's player is not open yet and takes no place, so all sixteen others succeed.
  // Closing them is enough to free the places; the objects themselves live on.
  std::vector<ComPtr<IMediaPlayerControl>> others(16);
  for (auto& other : others) {
    other = MakePlayer();
    ASSERT_EQ(other->Open(MakeObject<FakeContext>(kLiveTv).Get(), nullptr, nullptr, 0, nullptr), S_OK);
  }
  EXPECT_EQ(Open(kLiveTv), E_FAIL);
  for (const auto& other : others) other->Close();
  EXPECT_EQ(Open(kLiveTv), S_OK);
}

TEST_F(Lifecycle, TheEngineIsToldWhereToDraw) {
  ASSERT_EQ(player->SetVideoWindow(nullptr, 10, 20, 300, 200), S_OK);
  // The engine's rectangle is emptied first, so the value found later must come from Start. Its
  // bottom is the top of 20 plus the height of 200.
  engine->Preset(EngineConfig::kVideoRectangle, EngineRectangle{});
  Start(kStoredTv);
  EXPECT_EQ(engine->Config<EngineRectangle>(EngineConfig::kVideoRectangle)->bottom, 220);

  ASSERT_EQ(player->SetVideoWindow(this, 0, 0, 0, 0), S_OK);
  WindowHandle asked = nullptr;
  // The answer is written through the pointer in the event before Notify returns, so a local
  // variable can receive it.
  Notify(ZVMP_EV_DTV_BmlEngineStart, ToParam(&asked));
  EXPECT_EQ(asked, this);

  const uintptr_t target[] = {11, 12, 13};
  EXPECT_EQ(player->SetDisplayTarget(target, sizeof target), S_OK);
  // The size counts bytes, and room for one value instead of three is refused. The earlier target
  // stays in force, as its third value 13 shows.
  EXPECT_EQ(player->SetDisplayTarget(target, sizeof target[0]), E_INVALIDARG);
  EXPECT_EQ(engine->Config<uintptr_t>(EngineConfig::kDisplayTarget2), 13u);
  // The refusal does not hurt a Play after a mere Stop. It does after a new Open, since the window
  // is then given to the engine again.
  engine->Refuse(EngineConfig::kWindow);
  player->Stop();
  EXPECT_EQ(player->Play(), S_OK);
  ASSERT_EQ(Open(kStoredTv), S_OK);
  EXPECT_EQ(player->Play(), E_FAIL);
}

TEST_F(Playback, EachStateAllowsItsOperations) {
  const struct {
    uint32_t type;
    // State s is found at index s + 1. Bit 0x20000, which a refused Pause reports, is set for
    // state 3 of the local file (0x2022708) but not of live TV (0x142408).
    std::array<uint32_t, 9> masks;  // For the states -1 to 7.
  } cases[] = {
      {kLocalFile, {0, 0x1020401, 0x1020401, 0x2812709, 0x2022708, 0x82000, 0x2422400, 0x2412400, 0}},
      {kWebStream, {0, 0x401, 0x401, 0x2012409, 0x2022408, 0x82000, 0x2422400, 0x2412400, 0}},
      {kLiveTv, {0, 0x400, 0x400, 0x2012408, 0x142408, 0x82000, 0x2422400, 0x2412400, 0}},
  };
  for (const auto& [type, masks] : cases) {
    ASSERT_EQ(Open(type), S_OK);
    for (int32_t state = -1; state <= 7; ++state)
      EXPECT_EQ(player->GetUOPsForState(state), masks[state + 1]) << type << " " << state;
  }
  uint32_t allowed = 0, supported = 0;
  player->GetUOPs(&allowed, &supported);
  EXPECT_EQ(supported, 0x01FF2309u);
}

TEST_F(Playback, AClipPlaysToItsEndAndTheNextIsOpenedFromThatEvent) {
  // These are atomic because the handler may run on another thread than the test. It reads the
  // record while the event is being delivered, since p2 is a pointer.
  std::atomic<uint32_t> width = 0;
  std::atomic<int32_t> state_at_streams = -2;
  std::promise<HRESULT> reopened;
  host->SetHandler([&](const LoggedEvent& event) {
    // The next clip is opened from inside the event that reports the end of the first, so Open
    // must work on the delivering thread without waiting for that event to finish.
    if (event.code == ZVMP_EV_PLAYER_RunStateChanged) reopened.set_value(OpenClip());
    if (event.code != ZVMP_EV_PLAYER_VideoStreams) return;
    width = FromParam<VideoStreamRecord>(event.p2)->width;
    state_at_streams = State();
  });
  ASSERT_EQ(OpenClip(), S_OK);
  ASSERT_TRUE(host->Await(ZVMP_EV_PLAYER_VideoStreams, 1));
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(state_at_streams, 0);
  EXPECT_TRUE(control_log->Await(ZVMP_EV_PLAYER_VideoStreams));

  EXPECT_EQ(player->Stop(), S_FALSE);
  EXPECT_EQ(player->Play(), S_OK);
  EXPECT_EQ(player->Play(), S_FALSE);
  EXPECT_EQ(TimeOf(*As<IPlaybackPosition>(), &IPlaybackPosition::GetDuration), 3000u);
  EXPECT_THAT(control_log->Codes(0xF4002, 0xF4005), ElementsAre(0xF4004, 0xF4005));
  EXPECT_EQ(control->polls, 1);

  engine->EmitEvent(EngineEvent::kEndOfPlay);
  EXPECT_EQ(reopened.get_future().get(), S_OK);
  EXPECT_EQ(host->Await(ZVMP_EV_PLAYER_RunStateChanged), Event(ZVMP_EV_PLAYER_RunStateChanged, 1000, 3));
  EXPECT_TRUE(host->Await(ZVMP_EV_PLAYER_VideoStreams));
  // Open gives 0, Play 3 and the end of play 1. The Open inside the handler then closes the old
  // source with -1 and arrives at 0 again.
  EXPECT_THAT(Heard({kState}), ElementsAre(Event(kState, 0), Event(kState, 3), Event(kState, 1), Event(kState, -1),
                                           Event(kState, 0)));
  // The handler refers to locals of this test, so the player is closed before they go out of
  // scope.
  player->Close();
}

TEST_F(Playback, LiveTvNeedsAServiceAndThenFlowsThroughTheBuffer) {
  ASSERT_EQ(Open(kLiveTv), S_OK);
  EXPECT_EQ(player->Play(), E_ACCESSDENIED);
  EXPECT_EQ(host->Await(kRefused), Event(kRefused, 1, 0));
  control->AddService();
  // Without a service the mask for state 0 is 0x400. The service adds bit 1, the operation that
  // the refusal above named.
  EXPECT_TRUE(host->Await(kMask, 0x401));

  const Bytes stale(100, 1), fresh(9000, 2);
  // These 100 bytes are written before Play, which drops them. The exact comparison below would
  // show them in front of the fresh ones.
  control->buffer->Write(stale.data(), 100);
  ASSERT_EQ(player->Play(), S_OK);
  control->buffer->Write(fresh.data(), 9000);
  ASSERT_TRUE(Eventually([&] { return engine->ReceivedSize() >= fresh.size(); }));
  EXPECT_EQ(engine->Received(), fresh);
  EXPECT_EQ(player->Pause(), E_ACCESSDENIED);
  EXPECT_EQ(host->Await(kRefused), Event(kRefused, 0x20000, 3));
  EXPECT_EQ(host->Count(ZVMP_EV_PLAYER_FirstData), 1u);
}

TEST_F(Playback, OnlyASegmentSwitchKeepsTheBufferedData) {
  // With an engine that pulls nothing, the buffered bytes stay where they can be counted.
  engine->pulls = false;
  device = MakeObject<FakeDevice>();
  Start(kLiveTv);
  const uint8_t byte = 0;
  control->buffer->Write(&byte, 1);
  // After this event the flush, the Stop and the next Play leave the first byte in place, so the
  // second write makes the count 2. The second half of the test sends the flush without it, and
  // the buffer is emptied.
  Notify(ZVMP_EV_CMD_PartnerSelect, 0);
  Notify(ZVMP_EV_CMD_FlushMediaBuffers);
  player->Stop();
  device->seek_result = E_ACCESSDENIED;
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_EQ(control->buffer->Write(&byte, 1), S_OK);
  EXPECT_EQ(control->buffer->GetCount(), 2u);
  EXPECT_EQ(engine->Config(EngineConfig::kKeepBuffers), 1u);
  EXPECT_EQ(control_log->Count(ZVMP_EV_TUNER_SelectService), 1u);

  Start(kLiveTv);
  control->buffer->Write(&byte, 1);
  Notify(ZVMP_EV_CMD_FlushMediaBuffers);
  EXPECT_EQ(control->buffer->GetCount(), 0u);
}

TEST_F(Playback, AFileStaysPausedOverASeek) {
  Start(kLocalFile);
  const auto position = As<IPlaybackPosition>();
  EXPECT_EQ(As<ITrickPlay>()->StepFrame(), E_ACCESSDENIED);
  ASSERT_EQ(player->Pause(), S_OK);
  EXPECT_EQ(position->Seek(MillisecondsToTime(2000)), S_OK);
  EXPECT_EQ(As<ITrickPlay>()->StepFrame(), S_OK);
  EXPECT_EQ(State(), 2);
  EXPECT_EQ(player->Resume(), S_OK);
  // The seek reaches the engine as a bare SetPosition, with no Stop or Play around it, which is
  // how the picture stays paused in state 2.
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Pause", "SetPosition 2000", "ShowNextFrame", "Play"));
  EXPECT_EQ(TimeOf(*position, &IPlaybackPosition::GetPosition), 2000u);
  // The clip lasts 3000 ms, so an engine that reports 3100 is cut back to the duration.
  engine->position_ms = 3100;
  EXPECT_EQ(TimeOf(*position, &IPlaybackPosition::GetPosition), 3000u);

  player->Stop();
  // A non-zero field shows that GetPosition clears the time when nothing is playing.
  SYSTEMTIME time = {1};
  EXPECT_EQ(position->GetPosition(&time), S_FALSE);
  EXPECT_EQ(time, SYSTEMTIME{});
}

TEST_F(Playback, APauseWhilePlayingKeepsTheEngineAndReportsTheFirstPictureAgain) {
  Start(kLocalFile);
  engine->EmitFrame(320, 240);
  Settle();
  ASSERT_EQ(host->Count(ZVMP_EV_PLAYER_FirstVideoFrame), 1u);
  // The calls made by the start are discarded, so the list below proves that the pause neither
  // stops nor reopens the engine.
  engine->TakeCalls();
  ASSERT_EQ(player->Pause(), S_OK);
  ASSERT_EQ(player->Resume(), S_OK);
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Pause", "Play"));
  engine->EmitFrame(320, 240);
  Settle();
  EXPECT_EQ(host->Count(ZVMP_EV_PLAYER_FirstVideoFrame), 2u);
}

TEST_F(Playback, AStoredBroadcastRestartsAtASeekAndCountsFromThere) {
  device = MakeObject<FakeDevice>();
  device->Preset(DEVPROP_MediaDuration, MillisecondsToTime(60'000));
  Start(kStoredTv);
  const auto position = As<IPlaybackPosition>();
  player->Pause();
  EXPECT_EQ(position->Seek(MillisecondsToTime(20'000)), S_OK);
  // Unlike a file, a stored broadcast is stopped and started again by a seek, even from a pause,
  // and so ends up in state 3 instead of 2.
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Pause", "Stop", "Play"));
  EXPECT_EQ(PropertyOf<SYSTEMTIME>(device, DEVPROP_SeekPosition), MillisecondsToTime(20'000));
  EXPECT_EQ(State(), 3);
  engine->position_ms = 500;
  // The engine counts from its restart: 20,000 ms of the seek plus its own 500 make 20,500.
  EXPECT_EQ(TimeOf(*position, &IPlaybackPosition::GetPosition), 20'500u);

  player->Stop();
  // When the device refuses to move, the 20,000 of the earlier seek must not be added any more,
  // and counting starts from 0.
  device->seek_result = E_ACCESSDENIED;
  player->Play();
  EXPECT_EQ(TimeOf(*position, &IPlaybackPosition::GetPosition), 0u);
  device->seek_result = S_OK;

  device->Preset(DEVPROP_SeekMode, DeviceSeekMode::kNone);
  EXPECT_EQ(position->Seek({}), E_FAIL);
}

TEST_F(Playback, AWebStreamIsPushedAndSeeksByByteOffset) {
  device = MakeObject<FakeDevice>();
  Start(kWebStream);
  Notify(ZVMP_EV_TUNER_StartOffset, 0, 300'000);
  Notify(ZVMP_EV_DTV_UseDataSourceCallback, 1);
  const auto push = *PropertyOf<DataSourceCallback>(control, DTVPROP_DataSourceCallback);
  const uint8_t data[] = {1, 2, 3};
  uint32_t taken = 0;
  player->Stop();
  // The pushed bytes are turned away with 0 while the player is stopped. After Play the same call
  // returns 1 and the bytes reach the engine.
  EXPECT_EQ(push.function(push.context, kDataSourcePush, data, 3, &taken), 0);
  player->Play();
  EXPECT_THAT(engine->TakeCalls(), Contains("Open stream:mp4"));
  EXPECT_EQ(engine->Config(EngineConfig::kStreamLength), 300'000u);
  EXPECT_EQ(push.function(push.context, kDataSourcePush, data, 3, &taken), 1);
  EXPECT_THAT(engine->Received(), ElementsAre(1, 2, 3));

  const auto position = As<IPlaybackPosition>();
  EXPECT_EQ(position->Seek(MillisecondsToTime(2000)), S_OK);
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("SetPositionEx 2000", "Flush"));
  // The offset is the share of the duration applied to the length: 2000 of 3000 ms of 300,000
  // bytes gives 200,000.
  EXPECT_EQ(PropertyOf<uint64_t>(device, DEVPROP_ByteOffset), 200'000u);

  // The engine can ask for an offset itself. That request is handled after the event, hence the
  // Settle before the device is looked at.
  const uint32_t offset = 77;
  engine->EmitEvent(EngineEvent::kSeekSource, &offset, sizeof offset);
  Settle();
  EXPECT_EQ(PropertyOf<uint64_t>(device, DEVPROP_ByteOffset), 77u);

  engine->Fail("SetPositionEx");
  EXPECT_EQ(position->Seek(MillisecondsToTime(1000)), E_FAIL);
  // The start of the stream can be reached although SetPositionEx was just made to fail; its
  // offset is 0.
  EXPECT_EQ(position->Seek({}), S_OK);
  EXPECT_EQ(PropertyOf<uint64_t>(device, DEVPROP_ByteOffset), 0u);
  device->is_mms = true;
  EXPECT_EQ(position->Seek({}), E_UNEXPECTED);
  // The buffer must take data again after a failed seek, or the stream would stall for good.
  EXPECT_EQ(control->buffer->Write(data, 3), S_OK);
}

TEST_F(Playback, AMoveOfAWebStreamToItsVeryEndEndsItForTheEngineAfterTheFlush) {
  device = MakeObject<FakeDevice>();
  Start(kWebStream);
  Notify(ZVMP_EV_TUNER_StartOffset, 0, 300'000);
  const auto position = As<IPlaybackPosition>();
  // The device finds the end there at once, which the flush that follows the move would take from the engine.
  control_log->Clear();
  // Here 3000 of 3000 ms gives the full 300,000 bytes, so nothing is left to send and the end must
  // be reported once. The later move to 200,000 leaves data to come and reports no end.
  EXPECT_EQ(position->Seek(MillisecondsToTime(3000)), S_OK);
  EXPECT_EQ(PropertyOf<uint64_t>(device, DEVPROP_ByteOffset), 300'000u);
  EXPECT_EQ(control_log->Count(ZVMP_EV_TUNER_EndOfStream), 1u);
  control_log->Clear();
  EXPECT_EQ(position->Seek(MillisecondsToTime(2000)), S_OK);
  EXPECT_EQ(control_log->Count(ZVMP_EV_TUNER_EndOfStream), 0u);
}

TEST_F(Playback, AStopCutsShortAMoveOfAWebStreamThatTheServerHoldsUp) {
  device = MakeObject<FakeDevice>();
  Start(kWebStream);
  device->holds_moves = true;
  auto seek = std::async(std::launch::async, [&] { return As<IPlaybackPosition>()->Seek({}); });
  // Waiting until the device holds the move makes sure that Stop arrives in the middle of it.
  ASSERT_TRUE(Eventually([&] { return device->moves_held == 1; }));
  auto stop = std::async(std::launch::async, [&] { return player->Stop(); });
  const bool stopped = stop.wait_for(10s) == std::future_status::ready;
  EXPECT_TRUE(stopped) << "the Stop waits for the move";
  // If Stop is stuck, the device is released by hand. Otherwise the two get calls below would
  // block, and so would the destructors of the futures.
  if (!stopped) device.As<IHTTPSourceDevice>()->Stop();
  EXPECT_EQ(stop.get(), S_OK);
  EXPECT_EQ(seek.get(), E_FAIL);
  // The count is still 1, so the interrupted seek was not tried a second time.
  EXPECT_EQ(device->moves_held, 1);
}

TEST_F(Playback, AStopCutsShortTheConnectionOfAMoveOfAWebStreamThatHasReturned) {
  device = MakeObject<FakeDevice>();
  Start(kWebStream);
  // The device may still be waiting for the server's answer.
  ASSERT_EQ(As<IPlaybackPosition>()->Seek(MillisecondsToTime(1000)), S_OK);
  ASSERT_EQ(player->Stop(), S_OK);
  // Seek has already returned here, yet Stop must still reach the device once, to end the
  // connection that the move began.
  EXPECT_EQ(device->stops, 1);
}

TEST_F(Playback, ARelativeSeekStaysWithinAKnownDuration) {
  Start(kLocalFile);
  const struct {
    uint32_t duration;
    int32_t seconds;
    uint32_t target;
  } cases[] = {{60'000, 5, 15'000}, {60'000, -4, 6000}, {60'000, -30, 0}, {20'000, 30, 20'000}, {0, 30, 40'000}};
  for (const auto& [duration, seconds, target] : cases) {
    engine->SetMedia(duration, {});
    engine->position_ms = 10'000;
    // A negative number of seconds travels as a wrapped unsigned value and has to be read back as
    // signed.
    EXPECT_EQ(Notify(ZVMP_EV_CMD_MediaPlayerFileSeek, static_cast<uintptr_t>(seconds)), S_OK);
    EXPECT_EQ(engine->position_ms, target) << seconds;
  }
}

TEST_F(Playback, TheSpeedChoosesHowTheEngineRuns) {
  Start(kLocalFile);
  const auto trick = As<ITrickPlay>();
  const struct {
    int32_t speed;
    std::vector<std::string> calls;
  } cases[] = {
      {2000, {"FastScan 1"}}, {4000, {}}, {-500, {"FastScan -1"}}, {500, {"FastForward"}}, {1000, {"Play"}}};
  for (const auto& [speed, calls] : cases) {
    EXPECT_EQ(speed > 0 ? trick->ForwardScan(speed) : trick->BackwardScan(-speed), S_OK);
    EXPECT_EQ(engine->TakeCalls(), calls) << speed;
    EXPECT_EQ(host->Await(kSpeed), Event(kSpeed, speed));
    EXPECT_EQ(GetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedCurrent), std::pair(S_OK, speed));
    EXPECT_EQ((Mask() & ZVMP_UOP_PLAY) != 0, speed != 1000);
  }

  engine->Fail("FastScan");
  // A failed change leaves the speed at 1000, so the Play that follows finds nothing to do.
  EXPECT_EQ(trick->ForwardScan(2000), E_FAIL);
  EXPECT_EQ(player->Play(), S_FALSE);
  engine->Fail("FastScan", ZVMP_OK);
  engine->TakeCalls();

  EXPECT_EQ(SetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedCurrent, 0), E_INVALIDARG);
  EXPECT_EQ(SetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedCurrent, 2000), S_OK);
  // The forward threshold decides between FastScan and FastForward. Raised to 3000 it puts the
  // running speed of 2000 below it, and the engine changes over at once; lowered to 1500 during
  // the pause, it brings FastScan back.
  EXPECT_EQ(SetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedForwardThreshold, 3000), S_OK);
  player->Pause();
  EXPECT_EQ(SetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedForwardThreshold, 1500), S_OK);
  // While paused, the current speed reads as 0 with S_FALSE, but the chosen 2000 is not forgotten.
  EXPECT_EQ(GetConfig(ZVMP_CFG_PlaySpeed, kPlaySpeedCurrent), std::pair(S_FALSE, 0));
  player->Resume();
  EXPECT_EQ(player->Play(), S_OK);
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("FastScan 1", "FastForward", "Pause", "FastScan 1", "Resume"));
  EXPECT_EQ(Heard({kSpeed}).back(), Event(kSpeed, 1000));
}

TEST_F(Playback, AThumbnailTurnsVideoOffOnlyUntilTheNextPlay) {
  ASSERT_EQ(OpenClip(), S_OK);
  engine->TakeCalls();
  EXPECT_EQ(As<IPlaybackPosition>()->GetThumbnail(MillisecondsToTime(1500), 1), S_OK);
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("SetPosition 1500", "ShowNextFrame"));
  // The clip is open but not playing, and the picture is fetched with video output off. Play must
  // switch it on again, or the clip would run without a picture.
  EXPECT_EQ(engine->Config(EngineConfig::kVideoOutput), 0u);
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kVideoOutput), 1u);
}

TEST_F(Playback, SnapshotsAreOfferedFromTheFirstPictureAndOfAFileStillAfterItsStop) {
  Start(kLocalFile);
  EXPECT_FALSE(Mask() & ZVMP_UOP_SNAPSHOT);
  engine->EmitFrame(320, 240);
  // No Settle is needed here: the mask has changed by the time EmitFrame returns.
  EXPECT_TRUE(Mask() & ZVMP_UOP_SNAPSHOT);
  player->Stop();
  // Its last picture is kept, and a snapshot takes that.
  EXPECT_EQ(Mask(), 0x1020401u | ZVMP_UOP_SNAPSHOT);

  player->Play();
  engine->EmitFrame(320, 240);
  const uint32_t video = 1;
  // Once the video component is reported missing, the picture is no longer offered. After the Stop
  // the mask also lacks 0x1000000 compared with 0x1020401 above.
  engine->EmitEvent(EngineEvent::kComponentMissing, &video, sizeof video);
  Settle();
  EXPECT_FALSE(Mask() & ZVMP_UOP_SNAPSHOT);
  player->Stop();
  EXPECT_EQ(Mask(), 0x20401u);
}

TEST_F(Playback, TimeShiftKeepsTheStateAndTheEngineInStep) {
  Start(kLiveTv);
  const auto shift = As<ITimeShift>();
  EXPECT_EQ(shift->StopTimeShift(), E_ACCESSDENIED);
  EXPECT_EQ(shift->SeekTimeShift(nullptr, 1000), E_FAIL);
  EXPECT_EQ(shift->StartTimeShift(0), S_OK);
  EXPECT_EQ(shift->StartTimeShift(0), S_FALSE);
  // During a time shift both Stop and ResumeLive are refused, whereas Pause and Resume work and
  // move between states 6 and 5.
  EXPECT_EQ(player->Stop(), E_ACCESSDENIED);
  EXPECT_EQ(player->ResumeLive(), E_ACCESSDENIED);
  EXPECT_EQ(player->Pause(), S_OK);
  EXPECT_EQ(player->Resume(), S_OK);
  EXPECT_EQ(shift->SeekTimeShift(nullptr, 1000), S_OK);
  EXPECT_EQ(Notify(ZVMP_EV_CMD_StopTimeShift), S_OK);
  // Starting the shift costs the engine nothing. Pause and Resume give the first two calls, and
  // the seek and the end of the shift each restart the engine with Stop and Play.
  EXPECT_THAT(engine->TakeCalls(), ElementsAre("Pause", "Play", "Stop", "Play", "Stop", "Play"));

  EXPECT_EQ(shift->StartTimeShift(kTimeShiftStartPaused), S_OK);
  EXPECT_EQ(player->ResumeLive(), S_OK);
  player->Close();
  EXPECT_FALSE(control->shifting);
  std::vector<intptr_t> states;
  for (const LoggedEvent& event : Heard({kState})) states.push_back(static_cast<intptr_t>(event.p1));
  // The seek leaves no trace here, as it keeps state 5. The second shift starts directly in 6 and
  // goes by way of 5 and 3 to the -1 of Close.
  EXPECT_THAT(states, ElementsAre(5, 6, 5, 3, 6, 5, 3, -1));
}

TEST_F(Threads, ASinkOnTheEnginesThreadMayStopAndCloseThePlayer) {
  for (const bool closes : {false, true}) {
    Start(kLocalFile);
    std::promise<HRESULT> seek;
    host->SetHandler([&](const LoggedEvent& event) {
      if (event.code != ZVMP_EV_PLAYER_EngineEvent18) return;
      // On the engine's own thread a seek is refused instead of waiting, while Stop and Close are
      // accepted.
      seek.set_value(As<IPlaybackPosition>()->Seek({}));
      EXPECT_EQ(closes ? player->Close() : player->Stop(), S_OK);
    });
    engine->OnEngineThread([&] { engine->EmitEvent(EngineEvent::kNotice); });
    EXPECT_EQ(seek.get_future().get(), E_ACCESSDENIED);
    // The new state is waited for, because the engine's thread may still be at work when the
    // promise is fulfilled.
    EXPECT_TRUE(host->Await(kState, closes ? static_cast<uintptr_t>(-1) : 1));
    player->Close();
    // The handler refers to this round's promise, so it is removed before the promise goes out of
    // scope.
    host->SetHandler(nullptr);
  }
}

TEST_F(Threads, ASinkMayCloseThePlayerAtAnyEventOfAPlay) {
  for (const uint32_t code :
       {ZVMP_EV_ENG_PlayStarting, ZVMP_EV_PLAYER_VolumeChanged, ZVMP_EV_ENG_PlayStarted, kSpeed, kState}) {
    ASSERT_EQ(Open(kStoredTv), S_OK);
    host->SetHandler([&](const LoggedEvent& event) {
      if (event.code == code) player->Close();
    });
    // The result of Play is left open, for the sink may close the player at an early or a late
    // step. What counts is that no later step of Play undoes the Close: the state, the engine and
    // the last mask must all show it.
    player->Play();
    host->SetHandler(nullptr);
    EXPECT_EQ(State(), -1) << code;
    EXPECT_EQ(engine->State(), EngineState::kClosed) << code;
    EXPECT_EQ(Heard({kMask}).back(), Event(kMask, 0)) << code;
  }
}

TEST_F(Threads, ASinkOnTheNotifierMayCloseAndReleaseThePlayer) {
  auto doomed = MakePlayer();
  ASSERT_EQ(doomed->Open(MakeObject<FakeContext>(kLiveTv).Get(), nullptr, nullptr, 1, host.Get()), S_OK);
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_DTV_TuneDone) return;
    doomed->Close();
    doomed.Reset();
  });
  control->sinks.FireEnvelope(ZVMP_EV_DTV_TuneDone);
  // The last reference goes on the delivering thread, so the engine's end can come after this
  // thread has moved on. TakeCalls empties the list, hence Destroy is looked for in each new
  // batch.
  EXPECT_TRUE(Eventually([&] { return std::ranges::count(modules.Engine(1).TakeCalls(), "Destroy") == 1; }));
}

TEST_F(Threads, CloseTurnsAwayTheThreadsThatItWaitsFor) {
  Start(kLiveTv);
  std::promise<void> inside;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_DTV_TuneDone) return;
    inside.set_value();
    // The sink stays inside its event until Close is under way. Close waits for that sink, so Play
    // and Open must be refused; if they waited for Close in turn, neither side could go on.
    EXPECT_TRUE(Eventually([&] { return State() == -1; }));
    EXPECT_EQ(player->Play(), E_ACCESSDENIED);
    EXPECT_EQ(OpenClip(), E_ACCESSDENIED);
  });
  control->on_disconnect = [&] {
    platform::Thread scan;
    // A second Close from a worker, made while the first is disconnecting, succeeds instead of
    // waiting for the first.
    scan.Start("scan", [&](auto&) { EXPECT_EQ(player->Close(), S_OK); });
  };
  Post(ZVMP_EV_DTV_TuneDone);
  // Close must not begin before the sink is inside its event, or the meeting of the two would not
  // take place.
  inside.get_future().wait();
  player->Close();
  EXPECT_EQ(State(), -1);
}

TEST_F(Threads, AWorkerThatHoldsUpAnOperationHasItsOwnPutOff) {
  const TestClock clock(100);
  ASSERT_EQ(Open(kStoredTv), S_OK);
  control_log->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_ENG_PlayStarting) return;
    platform::Thread tuner;
    // Play is held up by the handler when this Pause comes. It is answered with S_OK and carried
    // out once Play is through, which is why state 2 is waited for afterwards.
    tuner.Start("tuner", [&](auto&) { EXPECT_EQ(player->Pause(), S_OK); });
  });
  EXPECT_EQ(player->Play(), S_OK);
  EXPECT_TRUE(host->Await(kState, 2));
  player->Close();
}

TEST_F(Threads, CloseWinsARaceWithPostedRequestsAndFrames) {
  for (int round = 0; round < 20; ++round) {
    Start(kLocalFile);
    for (int i = 0; i < 10; ++i) {
      engine->OnEngineThread([&] { engine->EmitFrame(16, 16); });
      Post(ZVMP_EV_CMD_MediaPlayerStop);
      Post(ZVMP_EV_CMD_MediaPlayerPlay);
    }
    // Odd rounds race a second Close and even ones a Pause. The jthread joins at the end of the
    // round, so its reference to round stays valid.
    std::jthread other([&] { round % 2 ? player->Close() : player->Pause(); });
    // Rounds 0 and 1 of each four wait for a state event first and 2 and 3 do not, so both rivals
    // are met early as well as late.
    if (round % 4 < 2) {
      ASSERT_TRUE(host->Await(kState));
    }
    player->Close();
    // The rival thread and posted requests may still be running here, but after Close has returned
    // none of them may bring the player back.
    ASSERT_EQ(State(), -1);
    ASSERT_EQ(Mask(), 0u);
    ASSERT_EQ(engine->State(), EngineState::kClosed);
  }
}

}  // namespace
}  // namespace zvmp::test
