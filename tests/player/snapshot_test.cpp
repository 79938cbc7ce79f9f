#include <fcntl.h>
#include <unistd.h>

#include <future>

#include "player/snapshot/picture.h"
#include "player_fixture.h"
#include "support/failing_disk.h"
#include "support/test_clock.h"

namespace zvmp::test {
namespace {

/// Red on the left and blue on the right, above a white lower half (ITU-R BT.601). Chroma rows round down.
struct Bars {
  Bars(uint32_t width, uint32_t height, FrameLayout layout = FrameLayout::kYuv420) {
    constexpr uint8_t kColors[3][3] = {{81, 90, 240}, {41, 240, 110}, {235, 128, 128}};
    const bool paired = layout == FrameLayout::kNv12;
    const uint32_t stride = width + 9;
    frame = {.layout = layout,
             .width = width,
             .heights = {height, height / 2, height / 2},
             .strides = {stride, stride, stride}};
    for (size_t plane = 0; plane < 3; ++plane) {
      planes[plane].resize(size_t{stride} * frame.heights[plane]);
      frame.planes[plane] = planes[plane].data();
    }
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* color = kColors[y >= height / 2 ? 2 : x >= width / 2];
        planes[0][y * stride + x] = color[0];
        if (y / 2 == height / 2) continue;
        planes[1][y / 2 * stride + (paired ? x / 2 * 2 : x / 2)] = color[1];
        planes[paired ? 1 : 2][y / 2 * stride + (paired ? x / 2 * 2 + 1 : x / 2)] = color[2];
      }
    }
  }

  Bytes planes[3];
  EngineVideoFrame frame;
};

template <typename T = int32_t>
T At(const Bytes& file, size_t offset) {
  T value = {};
  if (offset + sizeof value <= file.size()) std::memcpy(&value, &file[offset], sizeof value);
  return value;
}

void ExpectBars(const Bytes& file, int32_t width, int32_t height, int32_t row_size) {
  ASSERT_EQ(static_cast<int32_t>(file.size()), 66 + row_size * height);
  EXPECT_EQ(AsText(ByteSpan(file).first(2)), "BM");
  EXPECT_THAT((At<std::array<int32_t, 16>>(file, 2)),
              ElementsAre(66 + row_size * height, 0, 66, 40, width, -height, 0x10'0001, 3, row_size * height, 0, 0,
                          0, 0, 0xF800, 0x07E0, 0x001F));
  // The top two bits of each colour.
  const auto color = [&](int32_t x, int32_t y) {
    return At<uint16_t>(file, static_cast<size_t>(66 + y * row_size + 2 * x)) & 0xC618;
  };
  EXPECT_EQ(color(0, 0), 0xC000);
  EXPECT_EQ(color(width - 1, 0), 0x0018);
  EXPECT_EQ(color(0, height - 1), 0xC618);
  EXPECT_EQ(color(width - 1, height - 1), 0xC618);
}

TEST(Bitmap, HoldsAPictureOfAnySizeInEitherLayout) {
  for (const FrameLayout layout : {FrameLayout::kYuv420, FrameLayout::kNv12}) {
    ExpectBars(EncodeBitmap(CopyPicture(Bars(853, 481, layout).frame).value()).value(), 853, 481, 1708);
    ExpectBars(EncodeBitmap(CopyPicture(Bars(854, 480, layout).frame).value()).value(), 854, 480, 1708);
  }
  Bars narrow(16, 16);
  narrow.frame.strides[0] = 15;
  EXPECT_FALSE(CopyPicture(narrow.frame));
}

class SnapshotTest : private TestClock, public PlayerTest {
 protected:
  void Begin(uint32_t type) {
    Start(type, {{.type = ComponentTypeValues{.category = ComponentCategory::kVideo}, .pid = 0x101}});
    SetFolder(out.Path());
    Show(bars.frame);
  }
  /// So that the waits that a stop gives up after pass at once.
  void Hasten() { SetSpeed(10'000); }
  using TestClock::Advance;
  void SetFolder(const std::filesystem::path& path) {
    As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_SNAPSHOT_FOLDER, path.u16string().c_str());
  }
  void Show(const EngineVideoFrame& frame) {
    const uint32_t size = sizeof frame;
    const EngineCallbackTable callbacks = engine->Callbacks();
    callbacks.video_frame(&frame, &size, nullptr, callbacks.context);
  }
  /// Whether a file was written.
  bool Take(const EngineVideoFrame& frame) { return TakeFailing(frame) == 0; }
  /// Why no file was written; 0 when one was.
  uintptr_t TakeFailing(const EngineVideoFrame& frame) {
    EXPECT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
    Show(frame);
    return Failure();
  }
  /// Of the next request that ends.
  uintptr_t Failure() {
    const LoggedEvent finished = host->Await(ZVMP_EV_SNAPSHOT_Finished).value();
    EXPECT_EQ(finished.p1 == 0, finished.p2 != 0);
    return finished.p2;
  }
  std::vector<uint32_t> Reports() { return host->Codes(ZVMP_EV_SNAPSHOT_Started, ZVMP_EV_SNAPSHOT_NoVideo); }
  std::filesystem::path WrittenPath() { return out / "MediaRecord_2026_01_31_12_00_00_0.bmp"; }
  Bytes Written() { return ReadFile(WrittenPath()); }

  TempFolder out;
  const Bars bars{320, 240};
};

// The folder is named without a separator at its end, as a host names any folder.
TEST_F(SnapshotTest, WritesTheNextFrameAndIsReadyAgainByItsLastEvent) {
  Begin(kLiveTv);
  std::vector<std::string> named;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_SNAPSHOT_Started) {
      EXPECT_EQ(As<ISnapshot>()->TakeSnapshot(), S_FALSE);
    } else if (event.code == ZVMP_EV_SNAPSHOT_Finished) {
      EXPECT_TRUE(Mask() & ZVMP_UOP_SNAPSHOT);
    }
    if (event.code == ZVMP_EV_SNAPSHOT_Started || event.code == ZVMP_EV_SNAPSHOT_Finished)
      named.push_back(ToUtf8(FromParam<char16_t>(event.p1)));
  });
  EXPECT_TRUE(Take(bars.frame));
  EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_SNAPSHOT_Started, ZVMP_EV_SNAPSHOT_Finished));
  EXPECT_THAT(named, ElementsAre(WrittenPath().string(), WrittenPath().string())) << "as the system names it";
  EXPECT_EQ(Written().size(), 153'666u);
  ExpectBars(Written(), 320, 240, 640);
  EXPECT_TRUE(Take(bars.frame));

  Show({});
  EXPECT_EQ(As<ISnapshot>()->TakeSnapshot(), E_ACCESSDENIED);
}

// The writer is idle, and the mask says so, before the last event of its picture: a picture asked for then is
// heard of after that event.
TEST_F(SnapshotTest, APictureAskedForBeforeTheLastEventOfTheOneBeforeIsHeardOfAfterIt) {
  Begin(kLiveTv);
  StuckDisk disk(".bmp");
  std::atomic<bool> asked = false;
  const uintptr_t host_thread = platform::CurrentThreadId();
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_PLAYER_UopMaskChanged || (event.p1 & ZVMP_UOP_SNAPSHOT) == 0 ||
        platform::CurrentThreadId() == host_thread || asked.exchange(true)) {
      return;
    }
    EXPECT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
    Show(bars.frame);
    // Time for the second picture to be heard of first.
    for (int i = 0; i < 50 && host->Count(ZVMP_EV_SNAPSHOT_Started) < 2; ++i) std::this_thread::sleep_for(10ms);
  });
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  Show(bars.frame);
  ASSERT_TRUE(disk.AwaitHeld());
  disk.Release();
  ASSERT_TRUE(host->Await(ZVMP_EV_SNAPSHOT_Finished));
  ASSERT_TRUE(host->Await(ZVMP_EV_SNAPSHOT_Finished));
  EXPECT_TRUE(asked);
  EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_SNAPSHOT_Started, ZVMP_EV_SNAPSHOT_Finished, ZVMP_EV_SNAPSHOT_Started,
                                     ZVMP_EV_SNAPSHOT_Finished));
  host->SetHandler(nullptr);
}

TEST_F(SnapshotTest, AnswersEveryRequestThatFailsAndLeavesNoFile) {
  Begin(kLiveTv);
  EXPECT_EQ(TakeFailing(Bars(320, 240, FrameLayout{2}).frame), ZVMP_SNAPSHOT_BadPicture);
  {
    const FailingDisk disk(".bmp", 1000);
    EXPECT_EQ(TakeFailing(bars.frame), ZVMP_SNAPSHOT_WriteFailed);
  }
  SetFolder(out / "missing");
  EXPECT_EQ(TakeFailing(bars.frame), ZVMP_SNAPSHOT_WriteFailed);
  SetFolder(out.Path());

  // A live picture is not kept.
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  player->Stop();
  EXPECT_EQ(Failure(), ZVMP_SNAPSHOT_NoPicture);

  // Of three requests the first is being written at Close, the second finds the writer busy, and the third waits.
  Begin(kLiveTv);
  platform::Event refused;
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code == ZVMP_EV_SNAPSHOT_Started && refused.Wait()) player->Close();
  });
  for (int i = 0; i < 3; ++i) ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  Show(bars.frame);
  Show(bars.frame);
  EXPECT_EQ(Failure(), ZVMP_SNAPSHOT_Busy);
  refused.Set();
  EXPECT_EQ(Failure(), ZVMP_SNAPSHOT_NoPicture);
  EXPECT_EQ(Failure(), ZVMP_SNAPSHOT_Stopped);
  EXPECT_THAT(out.Files(), IsEmpty());
  host->SetHandler(nullptr);
}

TEST_F(SnapshotTest, ACloseGivesUpOnAWriterStuckInAFifoThatNobodyReads) {
  Begin(kLiveTv);
  const std::filesystem::path fifo = out / "MediaRecord_2026_01_31_12_00_00_0.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const IdleReader reader(fifo);
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  Show(bars.frame);
  ASSERT_TRUE(host->Await(ZVMP_EV_SNAPSHOT_Started));
  // The picture is one piece, larger than the pipe: the writer is stuck once it has begun.
  EXPECT_TRUE(Eventually([&] { return reader.HasBytes(); }));

  Hasten();
  EXPECT_EQ(CallWhileStuck(fifo, [&] { return player->Close(); }).size(), 153'666u);
}

// Each of the stops waited its own patience, one after the other: 2 s for the recording's writer, then 3 s. An
// Open closes the session that it replaces as a Close does, and had no patience of its own at all.
class StuckWritersTest : public SnapshotTest, public testing::WithParamInterface<bool> {};

TEST_P(StuckWritersTest, ACloseOrAnOpenGivesUpOnAStuckRecordingAndAStuckSnapshotWithinOnePatienceInAll) {
  const bool opens = GetParam();
  Begin(kLiveTv);
  Notify(ZVMP_EV_DTV_Connected, ToParam(u"ts"));
  ASSERT_EQ(As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_RECORD_FOLDER, out.Path().u16string().c_str()), S_OK);
  StuckDisk disk(std::vector<std::string>{".ts", ".bmp"});
  ASSERT_EQ(As<IRecording>()->StartRecording(), S_OK);
  // Past the level at which the writer wakes.
  Bytes stream(1500 * 188, 0xFF);
  for (size_t at = 0; at < stream.size(); at += 188) std::ranges::copy(Bytes{0x47, 0x01, 0x01, 0x10}, &stream[at]);
  const EngineCallbackTable callbacks = engine->Callbacks();
  const uint8_t* data = stream.data();
  const auto size = static_cast<uint32_t>(stream.size());
  callbacks.ts_data(&size, &data, callbacks.context);
  ASSERT_TRUE(disk.AwaitHeld(1));
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  Show(bars.frame);
  ASSERT_TRUE(disk.AwaitHeld(2));

  // Slowly enough that the call keeps up with the clock, even on a loaded machine.
  constexpr Milliseconds kStep = 10ms;
  // On the call's own thread, which may begin well after the clock has begun to move on.
  Milliseconds waited{};
  auto closed = std::async(std::launch::async, [&] {
    const Milliseconds begun = platform::Now();
    const HRESULT result = opens ? Open(kLiveTv) : player->Close();
    waited = platform::Now() - begun;
    return result;
  });
  ASSERT_TRUE(Eventually([&] {
    if (closed.wait_for(0s) == std::future_status::ready) return true;
    Advance(kStep);
    return false;
  }));
  EXPECT_EQ(closed.get(), S_OK);
  // The two patiences one after the other would be 5 s at least; one deadline is 3 s, and the rest is how far the
  // clock went on before the call saw it.
  constexpr Milliseconds kOneAfterTheOther = 2s + 3s;
  EXPECT_LT(waited, kOneAfterTheOther);
  disk.Release();
}

INSTANTIATE_TEST_SUITE_P(CloseAndOpen, StuckWritersTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Open" : "Close"; });

// A Close from a sink on the engine's thread, which the Close waits for, is put off to the notifier thread: there
// it waits for a stuck writer as long as any Close does, and not as long as another operation.
TEST_F(SnapshotTest, ACloseThatIsPutOffWaitsForAStuckWriterAsLongAsAnyClose) {
  // What a Close waits for its stuck writers in all; another operation waits 2 s.
  constexpr Milliseconds kCloseWaits = 3s;
  Begin(kLiveTv);
  StuckDisk disk(".bmp");
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  Show(bars.frame);
  ASSERT_TRUE(disk.AwaitHeld());
  Milliseconds asked{};
  host->SetHandler([&](const LoggedEvent& event) {
    if (event.code != ZVMP_EV_PLAYER_EngineEvent18) return;
    asked = platform::Now();
    EXPECT_EQ(player->Close(), S_OK);
  });
  const EngineCallbackTable callbacks = engine->Callbacks();
  const EngineEvent notice = EngineEvent::kNotice;
  callbacks.event(&notice, nullptr, nullptr, callbacks.context);
  host->SetHandler(nullptr);
  EXPECT_NE(State(), kPlayerClosed) << "the Close was put off";
  // Slowly enough that the wait keeps up with the clock. The put-off Close began at `asked` or later.
  constexpr Milliseconds kStep = 10ms;
  ASSERT_TRUE(Eventually([&] {
    if (State() == kPlayerClosed) return true;
    Advance(kStep);
    return false;
  }));
  EXPECT_GE(platform::Now() - asked, kCloseWaits);
}

TEST_F(SnapshotTest, TakesThePixelsFromThePluginsFrameHandler) {
  struct Handler final : ComObject<IFrameHandler> {
    HRESULT TakeFrame(const EngineVideoFrame*) override { return Note('t'); }
    HRESULT FillPlanes(EngineVideoFrame* frame) override { return StoreOut(frame, bars.frame) | Note('f'); }
    HRESULT ReleaseFrame(EngineVideoFrame*) override { return Note('r'); }
    HRESULT Note(char call) {
      calls += call;
      return S_OK;
    }
    const Bars bars{64, 48};
    std::string calls;
  };
  const auto handler = MakeObject<Handler>();
  modules.InstallCustomizePlugin().frame_handler = handler;
  Recreate();
  Begin(kLiveTv);
  EXPECT_TRUE(Take({.layout = FrameLayout{2}, .width = 64, .heights = {48}}));
  EXPECT_EQ(handler->calls, "tfr");
  ExpectBars(Written(), 64, 48, 128);
}

TEST_F(SnapshotTest, AThumbnailHasItsOwnEventsAndTheNextPlayShowsVideo) {
  ASSERT_EQ(OpenClip(), S_OK);
  SetFolder(out.Path());
  ASSERT_EQ(As<IPlaybackPosition>()->GetThumbnail({.second = 1}, 1), S_OK);
  EXPECT_TRUE(host->Await(ZVMP_EV_SNAPSHOT_ThumbnailFinished, 0)) << "without a service it has no name";

  control->AddService();
  host->Clear();
  ASSERT_EQ(As<IPlaybackPosition>()->GetThumbnail({.second = 1}, 1), S_OK);
  EXPECT_NE(host->Await(ZVMP_EV_SNAPSHOT_ThumbnailFinished).value().p1, 0u);
  EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_SNAPSHOT_ThumbnailStarted, ZVMP_EV_SNAPSHOT_ThumbnailFinished));
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_EQ(engine->Config(EngineConfig::kVideoOutput), 1u);
  EXPECT_TRUE(Take(bars.frame));
}

TEST_F(SnapshotTest, TakesTheLastPictureOfAFileWhenNoMoreCome) {
  ASSERT_EQ(OpenClip(), S_OK);
  control->AddService();
  SetFolder(out.Path());
  ASSERT_EQ(player->Play(), S_OK);
  // Its only picture, before the request and before the stop.
  Show(bars.frame);
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  ASSERT_EQ(player->Stop(), S_OK);
  EXPECT_EQ(Failure(), 0u);
  ExpectBars(Written(), 320, 240, 640);
  // After the stop, too.
  std::filesystem::remove(out / "MediaRecord_2026_01_31_12_00_00_0.bmp");
  ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK);
  EXPECT_EQ(Failure(), 0u);
  ExpectBars(Written(), 320, 240, 640);

  // A file opened again has none until its first picture.
  ASSERT_EQ(player->Play(), S_OK);
  EXPECT_FALSE(Mask() & ZVMP_UOP_SNAPSHOT);
}

TEST_F(SnapshotTest, ServesThumbnailsAndSnapshotsInTheOrderOfTheirRequests) {
  ASSERT_EQ(OpenClip(), S_OK);
  control->AddService();
  SetFolder(out.Path());
  // The pictures come when the test shows them.
  engine->Fail("ShowNextFrame");
  const auto thumbnail = [&] { EXPECT_EQ(As<IPlaybackPosition>()->GetThumbnail({.second = 1}, 1), E_FAIL); };
  const auto snapshot = [&] { ASSERT_EQ(As<ISnapshot>()->TakeSnapshot(), S_OK); };
  /// Whether the request got its file.
  const auto serve = [&](uint32_t finished) {
    Show(bars.frame);
    const auto event = host->Await(finished);
    return event && event->p1 != 0;
  };

  Show(bars.frame);
  thumbnail();
  snapshot();
  ASSERT_TRUE(serve(ZVMP_EV_SNAPSHOT_ThumbnailFinished));
  ASSERT_TRUE(serve(ZVMP_EV_SNAPSHOT_Finished));
  snapshot();
  thumbnail();
  ASSERT_TRUE(serve(ZVMP_EV_SNAPSHOT_Finished));
  ASSERT_TRUE(serve(ZVMP_EV_SNAPSHOT_ThumbnailFinished));
  EXPECT_THAT(Reports(), ElementsAre(ZVMP_EV_SNAPSHOT_ThumbnailStarted, ZVMP_EV_SNAPSHOT_ThumbnailFinished,
                                     ZVMP_EV_SNAPSHOT_Started, ZVMP_EV_SNAPSHOT_Finished, ZVMP_EV_SNAPSHOT_Started,
                                     ZVMP_EV_SNAPSHOT_Finished, ZVMP_EV_SNAPSHOT_ThumbnailStarted,
                                     ZVMP_EV_SNAPSHOT_ThumbnailFinished));
}

}  // namespace
}  // namespace zvmp::test
