// Two players of a host on one network source, each with a stream of its own, as for a preview or a picture in
// picture.

#include <atomic>
#include <cstdlib>

#include <gmock/gmock.h>

#include "broadcast/clip.h"
#include "broadcast/test_picture.h"
#include "support/event_log.h"
#include "support/files.h"
#include "support/http_server.h"
#include "zvmp/modules/engine.h"
#include "zvmp/player.h"
#include "zvmp/player_settings.h"
#include "zvmp/source.h"

namespace zvmp::test {
namespace {

using testing::IsEmpty;
using testing::Not;

// As many pictures as a player shows of its stream before the test goes on.
constexpr unsigned kPicturesEach = 10;

ComPtr<ISourceContext> HttpContext(ISourceDeviceManager& manager) {
  ComPtr<IEnumSourceContext> contexts;
  EXPECT_EQ(manager.EnumSourceContexts(SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_NETWORK, contexts.Put()), S_OK);
  for (ComPtr<ISourceContext> context; contexts && contexts->Next(1, context.Put(), nullptr) == S_OK;) {
    char16_t standard[16] = {};
    uint32_t length = std::size(standard);
    if (Succeeded(context->GetStandard(standard, &length)) && std::u16string_view(standard) == u"HTTP")
      return context;
  }
  return {};
}

/// A player that counts its pictures by the clip that they show.
class UrlPlayer {
 public:
  UrlPlayer(ISourceContext* context, const std::u16string& url) {
    EXPECT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player_.PutVoid()), S_OK);
    events_->SetHandler([&](const LoggedEvent& event) {
      if (event.code != ZVMP_EV_PLAYER_RawFrame) return;
      const auto& frame = *FromParam<const EngineRawFrame>(event.p1 - offsetof(EngineRawFrame, planes));
      const unsigned clip =
          broadcast::ReadPictureMark(frame.planes[0], frame.strides[0], frame.width, frame.height).clip_id;
      ++(clip < kClips ? pictures_[clip] : pictures_[0]);
    });
    events_->KeepNone(ZVMP_EV_PLAYER_RawFrame);
    EXPECT_EQ(player_->Open(context, nullptr, url.c_str(), 0, events_.Get()), S_OK);
    player_.As<IPlayerSettings>()->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar);
  }
  UrlPlayer(const UrlPlayer&) = delete;
  UrlPlayer& operator=(const UrlPlayer&) = delete;
  ~UrlPlayer() { player_->Close(); }

  IMediaPlayerControl* operator->() const { return player_.Get(); }

  HRESULT Connected() {
    const auto connected = events_->Await(ZVMP_EV_DTV_ConnectResult);
    return connected ? ResultFromParam(connected->p1) : E_UNEXPECTED;
  }

  /// Connected and tuned, then played up to so many more pictures of `clip`.
  [[nodiscard]] bool Plays(unsigned clip) {
    return Connected() == S_OK && events_->Await(ZVMP_EV_DTV_TuneDone, 0) && player_->Play() == S_OK &&
           PlaysOn(clip);
  }

  [[nodiscard]] bool PlaysOn(unsigned clip) {
    const unsigned until = pictures_[clip] + kPicturesEach;
    return Eventually([&] { return pictures_[clip] >= until; });
  }

  uint32_t DurationMs() const {
    SYSTEMTIME duration = {};
    EXPECT_EQ(player_.As<IPlaybackPosition>()->GetDuration(&duration), S_OK);
    return ((duration.hour * 60u + duration.minute) * 60u + duration.second) * 1000u + duration.milliseconds;
  }

  /// How many pictures it showed of each clip.
  std::vector<unsigned> Pictures() const { return {pictures_.begin(), pictures_.end()}; }

 private:
  static constexpr unsigned kClips = 3;  ///< The first counts those of any other.

  ComPtr<EventLog> events_ = MakeObject<EventLog>();
  std::array<std::atomic<unsigned>, kClips> pictures_ = {};
  ComPtr<IMediaPlayerControl> player_;
};

/// Bytes of a clip, written with libav as a file is.
Bytes ClipBytes(const TempFolder& folder, const broadcast::Clip& clip, const char* name,
                const broadcast::FileOptions& options = {}) {
  broadcast::WriteClip(clip, folder / name, options);
  return ReadFile(folder / name);
}

/// The first player's server, with a stream long enough to play on through all that a second one does.
class NetworkPlayers : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("http_proxy");
    ASSERT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), u""), S_OK);
    ASSERT_EQ(manager_->Start(0), S_OK);
    context_ = HttpContext(*manager_);
    ASSERT_TRUE(context_);
  }
  void TearDown() override {
    if (manager_) manager_->Stop();
  }

  const TempFolder folder_;
  const HttpServer first_server_{
      ClipBytes(folder_, {.id = 1, .length = std::chrono::seconds(30)}, "first.mkv", {.format = "matroska"})};
  ComPtr<ISourceDeviceManager> manager_;
  ComPtr<ISourceContext> context_;
};

TEST_F(NetworkPlayers, EachPlaysItsOwnStreamAndStopsWithoutTheOther) {
  const HttpServer second_server(ClipBytes(folder_, {.id = 2, .length = std::chrono::seconds(4)}, "second.mp4"));
  UrlPlayer first(context_.Get(), first_server_.Url("file.mkv"));
  ASSERT_TRUE(first.Plays(1));
  {
    UrlPlayer second(context_.Get(), second_server.Url("file.mp4"));
    ASSERT_TRUE(second.Plays(2));
    EXPECT_THAT(second_server.Paths(), Not(IsEmpty()));
    EXPECT_NEAR(second.DurationMs(), 4000, 500);
    EXPECT_TRUE(Succeeded(second->Stop()));
    EXPECT_EQ(second->Close(), S_OK);
    EXPECT_EQ(second.Pictures()[1], 0u) << "the first's stream";
  }
  EXPECT_TRUE(first.PlaysOn(1));
  EXPECT_EQ(first.Pictures()[2], 0u) << "the second's stream";
}

// Its own server answers it, with no stream; the first player's stream is never its.
TEST_F(NetworkPlayers, ASecondWhoseUrlFailsShowsNothingWhileTheFirstPlaysOn) {
  const HttpServer second_server({});
  UrlPlayer first(context_.Get(), first_server_.Url("file.mkv"));
  ASSERT_TRUE(first.Plays(1));
  // Not found, and found without a body.
  for (const char* path : {"missing.mp4", "empty.mp4"}) {
    UrlPlayer second(context_.Get(), second_server.Url(path));
    EXPECT_EQ(second.Connected(), S_FALSE) << path;
    EXPECT_THAT(second_server.Paths(), testing::Contains(path));
    second->Play();
    // As long as the first takes for three times as many pictures.
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(first.PlaysOn(1)) << path;
    EXPECT_THAT(second.Pictures(), testing::Each(0u)) << path;
    EXPECT_EQ(second->Close(), S_OK);
  }
  EXPECT_TRUE(first.PlaysOn(1));
  EXPECT_THAT(first.Pictures(), testing::ElementsAre(0u, testing::Gt(0u), 0u));
}

}  // namespace
}  // namespace zvmp::test
