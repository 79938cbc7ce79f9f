// A whole receiver for the controls' tests: the device manager, the file tuner, the player and the scripted engine.
#pragma once

#include <optional>

#include "guide/values.h"
#include "receiver/test_multiplex.h"
#include "scripted/scripted_modules.h"
#include "support/event_log.h"
#include "support/module_folder.h"
#include "zvmp/guide.h"
#include "zvmp/player.h"
#include "zvmp/source.h"

namespace zvmp::test {

/// What the players of a test share. Its folder is the module folder and "the executable's" while it lives.
class Bench {
 public:
  /// The file tuner runs `speed` times as fast as real time.
  explicit Bench(int speed = 5);
  ~Bench();

  /// Puts a capture on the air. One of the same size replaces what a tuner is playing, without a break.
  void Broadcast(uint32_t frequency_khz, ByteSpan capture, const std::string& extension = ".ts");
  void Broadcast(uint32_t frequency_khz, const TestMultiplex& multiplex) {
    Broadcast(frequency_khz, multiplex.Encode());
  }
  void TakeOffAir(uint32_t frequency_khz);
  /// Links a module of the build, such as "tuners/x.dll", into the folder.
  void Install(const std::filesystem::path& module);

  /// Started when it is first asked for, so drivers are installed before that.
  ISourceDeviceManager& Manager();
  /// The `nth` context whose type, delivery bits included, is exactly this.
  ComPtr<ISourceContext> Context(uint32_t type, size_t nth = 0);

  TempModuleFolder folder;
  TempFolder air;
  TempFolder work;
  ScriptedModules modules{folder.Path()};

 private:
  friend class Receiver;

  ComPtr<ISourceDeviceManager> manager_;
  size_t players_ = 0;
};

/// One player, which is closed with it. The operations fail the test when they fail.
class Receiver {
 public:
  explicit Receiver(Bench& bench);
  ~Receiver();

  /// Opens, sets the work folder once the control is there (unless told not to), and answers the result that the
  /// connection reports.
  HRESULT Open(ISourceContext* context, const char16_t* path = nullptr);
  HRESULT Open(uint32_t type, const char16_t* path = nullptr) { return Open(bench_.Context(type).Get(), path); }
  /// Each waits for its end: the scan's last event, a successful tune, the engine's first data.
  void Scan(uint32_t start, uint32_t end, uint32_t step);
  void Select(ITVService* service);
  void Play();

  std::vector<ComPtr<ITVService>> Services() const;
  /// In the guide's order.
  std::vector<std::u16string> Names() const;
  /// Null when the guide has none of that name.
  ComPtr<ITVService> Service(std::u16string_view name) const;

  const ComPtr<EventLog> events = MakeObject<EventLog>();
  ComPtr<IMediaPlayerControl> player;
  ComPtr<IPlayerSettings> settings;
  ComPtr<IDigitalTVControl> control;
  ComPtr<IChannelScan> scan;
  ScriptedEngine* engine = nullptr;
  bool sets_work_folder = true;

 private:
  Bench& bench_;
};

std::u16string NameOf(ITVService& service);
std::u16string LocatorTextOf(ITVService& service);
std::vector<std::u16string> TitlesOf(ITVService& service);

}  // namespace zvmp::test
