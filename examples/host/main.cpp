// A host in brief: plays a transport-stream file and writes its first picture to a bitmap in the current folder.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "zvmp/com_object.h"
#include "zvmp/player.h"
#include "zvmp/player_settings.h"
#include "zvmp/source.h"

using namespace zvmp;

// Events arrive on the library's threads, so the sink only notes them for the main thread.
class Events final : public ComObject<IEventSink> {
 public:
  HRESULT OnEvent(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t) override {
    const std::lock_guard lock(mutex_);
    first_.emplace(code, p1);
    arrived_.notify_all();
    return S_OK;
  }
  /// The first parameter of the event's first coming; none after 15 s.
  std::optional<uintptr_t> Await(uint32_t code) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(15), [&] { return first_.contains(code); })) return {};
    return first_[code];
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<uint32_t, uintptr_t> first_;
};

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return std::fputs("usage: host FILE.ts [MODULE_FOLDER]\n", stderr), 2;
  const std::u16string file = std::filesystem::absolute(argv[1]).u16string();
  // Empty: the library's own folder, where its modules are installed.
  const std::u16string modules = argc == 3 ? std::filesystem::path(argv[2]).u16string() : u"";
  const std::u16string here = (std::filesystem::current_path() / "").u16string();
  const auto events = MakeObject<Events>();
  ComPtr<ISourceDeviceManager> sources;
  ComPtr<IEnumSourceContext> contexts;
  ComPtr<ISourceContext> source;
  ComPtr<IMediaPlayerControl> player;
  // The tuner drivers, one of which plays files, load from the folder `tuners` beside the executable.
  const bool done =
      Succeeded(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, sources.PutVoid(), modules.c_str())) &&
      Succeeded(sources->Start(0)) &&
      Succeeded(sources->EnumSourceContexts(SOURCE_TYPE_GENERIC_TS | SOURCE_DELIVERY_STORED, contexts.Put())) &&
      contexts->Next(1, source.Put(), nullptr) == S_OK &&
      Succeeded(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player.PutVoid())) &&
      Succeeded(player->Open(source.Get(), nullptr, file.c_str(), 0, events.Get())) &&
      events->Await(ZVMP_EV_DTV_ConnectResult) == ResultToParam(S_OK) &&
      events->Await(ZVMP_EV_DTV_TuneDone) == 0u &&
      Succeeded(player.As<IPlayerSettings>()->SetSettingString(ZVMP_PROP_SNAPSHOT_FOLDER, here.c_str())) &&
      Succeeded(player->Play()) && events->Await(ZVMP_EV_PLAYER_FirstVideoFrame) &&
      Succeeded(player.As<ISnapshot>()->TakeSnapshot()) &&
      events->Await(ZVMP_EV_SNAPSHOT_Finished).value_or(0) != 0;
  std::puts(done ? "Played it, and took a snapshot" : "Cannot play it");
  if (player) player->Close();  // Before its last release, as the library requires.
  if (sources) sources->Stop();
  return done ? 0 : 1;
}
