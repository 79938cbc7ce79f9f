// A host that the kill test ends with SIGKILL: it scans the live DVB-T source in ZVMP_AIR, then, channel after
// channel, records, saves the channel list with its section cache, and stops recording. The recordings are
// transport streams and MP4 files in turn; the MP4 ones last longer, so that a kill finds some of their fragments
// written. It says what it does on standard output, one line before and one after each step, so that its parent
// knows what may be on disk. Usage: kill_host WORK_FOLDER

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "zvmp/com_object.h"
#include "zvmp/events.h"
#include "zvmp/player.h"
#include "zvmp/player_settings.h"
#include "zvmp/source.h"
#include "zvmp/tv_control.h"

namespace zvmp {
namespace {

constexpr uint32_t kTelevisionServices = 4;
constexpr uint32_t kFramesRecorded = 10;
constexpr uint32_t kFramesRecordedInMp4 = 200;

class Sink final : public ComObject<IEventSink> {
 public:
  HRESULT OnEvent(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t) override {
    const std::lock_guard lock(mutex_);
    if (code == ZVMP_EV_PLAYER_RawFrame) ++frames_;
    if (code != ZVMP_EV_DTV_TuneDone || p1 == 0) ++counts_[code];
    changed_.notify_all();
    return S_OK;
  }

  /// Waits for the next event of this code; a code that never comes leaves the parent to kill the host.
  void Await(uint32_t code) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return counts_[code] > 0; });
    --counts_[code];
  }

  void AwaitFrames(uint32_t count) {
    std::unique_lock lock(mutex_);
    const uint64_t until = frames_ + count;
    changed_.wait(lock, [&] { return frames_ >= until; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, uint32_t> counts_;
  uint64_t frames_ = 0;
};

void Say(const std::string& line) {
  const std::string text = line + '\n';
  if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

int Fail(const char* what) {
  std::fprintf(stderr, "kill_host: %s failed\n", what);
  return 1;
}

int Run(const std::u16string& work) {
  ComPtr<ISourceDeviceManager> manager;
  ComPtr<IEnumSourceContext> contexts;
  ComPtr<ISourceContext> context;
  ComPtr<IMediaPlayerControl> player;
  const ComPtr<Sink> sink = MakeObject<Sink>();
  if (CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager.PutVoid(), u"") != S_OK ||
      manager->Start(0) != S_OK ||
      manager->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()) != S_OK ||
      contexts->Next(1, context.Put(), nullptr) != S_OK ||
      CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player.PutVoid()) != S_OK)
    return Fail("making the player");
  if (player->Open(context.Get(), nullptr, nullptr, 0, sink.Get()) != S_OK) return Fail("Open");
  sink->Await(ZVMP_EV_DTV_ConnectResult);
  const auto settings = player.As<IPlayerSettings>();
  const auto recording = player.As<IRecording>();
  ComPtr<IDigitalTVControl> control;
  if (player->GetControl(control.Put()) != S_OK) return Fail("GetControl");
  const auto scan = control.As<IChannelScan>();
  const std::u16string records = work + u"records/";
  if (settings->SetSettingString(kSettingWorkFolder, work.c_str()) != S_OK ||
      settings->SetSettingString(ZVMP_PROP_RECORD_FOLDER, records.c_str()) != S_OK ||
      settings->SetSettingValue(ZVMP_PROP_RECORD_ENCRYPT, 0) != S_OK ||
      settings->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar) != S_OK)
    return Fail("the settings");

  Say("scanning");
  if (scan->ScanRange(474000, 490000, 8000, 0, nullptr) != S_OK) return Fail("ScanRange");
  sink->Await(ZVMP_EV_DTV_ScanComplete);
  for (uint32_t step = 0;; ++step) {
    const uint32_t index = step % kTelevisionServices;
    Say("selecting " + std::to_string(index));
    if (scan->SelectServiceByIndex(static_cast<int32_t>(index)) != S_OK) return Fail("SelectServiceByIndex");
    sink->Await(ZVMP_EV_DTV_TuneDone);
    // An MP4 recording tells of its file only after a stop that let its writer go.
    const bool mp4 = step % 2 == 1;
    if (Failed(player->Play())) return Fail("Play");
    if (recording->SetRecordingFormat(mp4 ? kRecordMp4 : kRecordTransportStream, u"mp4") != S_OK)
      return Fail("SetRecordingFormat");
    if (recording->StartRecording() != S_OK) return Fail("StartRecording");
    mp4 ? sink->AwaitFrames(1) : sink->Await(ZVMP_EV_RECORD_FileOpened);
    Say("saving " + std::to_string(index));
    if (scan->SaveChannelList(work.c_str()) != S_OK) return Fail("SaveChannelList");
    Say("saved " + std::to_string(index));
    sink->AwaitFrames(mp4 ? kFramesRecordedInMp4 : kFramesRecorded);
    // S_FALSE: the writer is finishing by itself, and its FileClosed comes later.
    if (Failed(recording->StopRecording())) return Fail("StopRecording");
    if (!mp4) sink->Await(ZVMP_EV_RECORD_FileClosed);
  }
}

}  // namespace
}  // namespace zvmp

int main(int count, char** arguments) {
  if (count != 2) return 2;
  const std::string work = std::string(arguments[1]) + '/';
  return zvmp::Run(std::u16string(work.begin(), work.end()));
}
