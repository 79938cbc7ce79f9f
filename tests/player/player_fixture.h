// A player with the scripted engine and a fake control, in a folder of its own.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include <gmock/gmock.h>

#include "fake_source.h"
#include "framework/time_span.h"
#include "player/media_player.h"
#include "scripted/scripted_modules.h"
#include "support/event_log.h"
#include "support/module_folder.h"

namespace zvmp::test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

inline constexpr uint32_t kLocalFile = SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_STORED;
inline constexpr uint32_t kWebStream = SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_NETWORK;
inline constexpr uint32_t kLiveTv = SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE;
inline constexpr uint32_t kStoredTv = SOURCE_TYPE_GENERIC_TS | SOURCE_DELIVERY_STORED;

/// Has a FIFO open for reading and reads nothing, so that a writer gets past its opening, and then waits once the
/// pipe is full, until another reader comes; when this one leaves first, the writer's write fails.
class IdleReader {
 public:
  explicit IdleReader(const std::filesystem::path& fifo) : descriptor_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)) {}
  IdleReader(const IdleReader&) = delete;
  IdleReader& operator=(const IdleReader&) = delete;
  ~IdleReader() { Leave(); }

  bool HasBytes() const {
    int pending = 0;
    return ioctl(descriptor_, FIONREAD, &pending) == 0 && pending > 0;
  }
  void Leave() {
    if (descriptor_ >= 0) close(std::exchange(descriptor_, -1));
  }

 private:
  int descriptor_;
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    platform::SetExecutableFolder(folder.Wide());
    WriteFile(folder / "clip.mp4", "media");
    Recreate();
  }
  ~PlayerTest() override {
    player->Close();
    host->SetHandler(nullptr);
    // A thread whose sink closed the player holds it a little longer, and it must not outlive its scripted engine.
    EXPECT_TRUE(Eventually([this] { return player->AddRef() > 0 && player->Release() == 1; }));
    platform::SetExecutableFolder(u"");
  }

  ComPtr<IMediaPlayerControl> MakePlayer() {
    ++players_made_;
    return MakeObject<CMediaPlayer>([this](const ControlSetup& setup) -> ComPtr<ISourceControl> {
      if (SourceKindOf(setup.source_type) == SOURCE_TYPE_DAB) return nullptr;
      control = MakeObject<FakeControl>(setup, control_log);
      control->device = device;
      control->connect_result = connect_result;
      return control;
    });
  }
  /// For after the modules or the files that a player reads when it is made have changed.
  void Recreate() {
    player = MakePlayer();
    engine = &modules.Engine(players_made_ - 1);
    engine->SetMedia(3000, {{.kind = EngineStreamKind::kVideo,
                             .codec = EngineCodec::kH264,
                             .duration_ms = 3000,
                             .name = "h264",
                             .parameters = {0, 0, 320, 240, 2500}}});
  }

  HRESULT Open(uint32_t type, const std::u16string& path = u"") {
    return player->Open(MakeObject<FakeContext>(type).Get(), nullptr, path.empty() ? nullptr : path.c_str(), 1,
                        host.Get());
  }
  HRESULT OpenClip() { return Open(kLocalFile, folder.Wide() + u"clip.mp4"); }
  /// Opens and plays, and forgets what that caused.
  void Start(uint32_t type, const std::vector<ComponentValues>& components = {}) {
    ASSERT_EQ(type == kLocalFile ? OpenClip() : Open(type, u"http://localhost/clip.mp4"), S_OK);
    control->AddService(components);
    ASSERT_EQ(player->Play(), S_OK);
    Settle();
    engine->TakeCalls();
    host->Clear();
    control_log->Clear();
  }

  /// Fires an event as the control does.
  HRESULT Notify(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) {
    return As<IEventSink>()->OnEvent(1, code, p1, p2);
  }
  void Post(uint32_t code, const EnvelopeParams& params = {}) {
    Notify(ZVMP_EV_DTV_Envelope, code, ToParam(&params));
  }
  /// Returns when all that has been posted is delivered.
  void Settle() {
    constexpr uint32_t kMarker = 0xD0001;
    Post(kMarker);
    ASSERT_TRUE(host->Await(kMarker));
  }

  /// Makes `call`, which a writer stuck in `fifo` must not hold up and which is to answer `answer`, then closes the
  /// player and lets go of it, so that the writer finishes alone, unheard. Answers all that the writer wrote, once
  /// the player is gone.
  Bytes CallWhileStuck(const std::filesystem::path& fifo, const std::function<HRESULT()>& call,
                       HRESULT answer = S_OK) {
    const auto drain = [fifo] {
      std::ifstream pipe(fifo, std::ios::binary);
      return Bytes(std::istreambuf_iterator<char>(pipe), {});
    };
    auto called = std::async(std::launch::async, call);
    const bool returned = called.wait_for(kPatience) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the call waits for the writer";
    std::future<Bytes> drained;
    if (!returned) drained = std::async(std::launch::async, drain);
    EXPECT_EQ(called.get(), answer);
    player->Close();
    const size_t heard = host->Events().size();

    player = MakePlayer();
    if (returned) drained = std::async(std::launch::async, drain);
    Bytes written = drained.get();
    EXPECT_TRUE(Eventually([&] { return host->AddRef() > 0 && host->Release() == 1; })) << "the player is gone";
    EXPECT_EQ(host->Events().size(), heard) << "the host has closed";
    return written;
  }

  template <typename Interface>
  ComPtr<Interface> As() {
    return player.As<Interface>();
  }
  int32_t State() { return ValueOf(*player, &IMediaPlayerControl::GetState); }
  uint32_t Mask() {
    uint32_t allowed = 0;
    player->GetUOPs(&allowed, nullptr);
    return allowed;
  }
  /// The events that the host has had with these codes, in order.
  std::vector<LoggedEvent> Heard(std::initializer_list<uint32_t> codes) {
    auto events = host->Events();
    std::erase_if(events, [&](const LoggedEvent& event) { return std::ranges::count(codes, event.code) == 0; });
    return events;
  }
  HRESULT SetConfig(const GUID& set, uint32_t index, int32_t value) {
    return As<IPlayerConfig>()->SetConfig(set, index, &value);
  }
  template <typename T = int32_t>
  std::pair<HRESULT, T> GetConfig(const GUID& set, uint32_t index) {
    T value = {};
    uint32_t size = sizeof value;
    const HRESULT result = As<IPlayerConfig>()->GetConfig(set, index, &value, &size);
    return {result, value};
  }

  TempModuleFolder folder;
  ScriptedModules modules{folder.Path()};
  const ComPtr<EventLog> host = MakeObject<EventLog>();
  const ComPtr<EventLog> control_log = MakeObject<EventLog>();
  // What the next control gets.
  ComPtr<FakeDevice> device;
  HRESULT connect_result = S_OK;

  ComPtr<FakeControl> control;
  ScriptedEngine* engine = nullptr;
  ComPtr<IMediaPlayerControl> player;

 private:
  size_t players_made_ = 0;
};

inline LoggedEvent Event(uint32_t code, intptr_t p1 = 0, uintptr_t p2 = 0) {
  return {code, static_cast<uintptr_t>(p1), p2};
}

}  // namespace zvmp::test
