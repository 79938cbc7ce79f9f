// A tuner driver that does what a test tells it, and remembers what it was asked.
//
//   test::ScriptedDriver driver({test::Device("usb0", kCapDvbt | kCapLive)});
//   driver.Edit([&](auto& script) { script.air[474000] = multiplex; });
//   ...start the source manager...
//   driver.Raise(TunerEvent::kCaInfoChanged, 1);
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "support/files.h"
#include "zvmp/modules/tuner_driver.h"

namespace zvmp::test {

/// Named after its path. DVB-H and ATSC-M/H devices get a tuner per session.
TunerDeviceRecord Device(std::string_view path, SourceCaps capabilities);

/// How all the driver's tuners behave. It may be changed at any time.
struct TunerScript {
  /// What locks, by frequency in kHz. The stream loops, one block every few milliseconds.
  std::map<uint32_t, Bytes> air;
  /// What locks by name or URL, which needs `kSearchesByName` or the `OwnScanFlag` among the features. The stream
  /// loops in scan mode, and otherwise ends with `TunerEvent::kEndOfStream`. Its byte offset can be set.
  std::map<std::u16string, Bytes> named;
  TunerFeatures features;
  size_t read_size = 64 * 188;
  bool paused = false;  ///< Reads give nothing.

  /// Answers in place of the usual ones, by the beginning of a line of `Calls`: "TuneFrequency", "AddPid 256",
  /// "SetProperty 24". `AddPid` is reached only when "AddPids" fails.
  std::map<std::string, TunerResult> results;
  /// The bytes that a get answers. A set of one that is listed replaces them.
  std::map<TunerPropertyId, Bytes> properties;
  std::vector<TunerPlatform> platforms;
  /// Runs at the start of each logged call, and as the driver detects its devices ("DetectTunerDevice", which is
  /// not logged), without a lock: a place to hold a thread up.
  std::function<void(const std::string& call)> on_call;

  std::optional<int32_t> claimed_devices;
  std::optional<uint32_t> claimed_read_length;

  template <typename T>
  void SetProperty(TunerPropertyId id, const T& value) {
    properties[id] = ToBytes({reinterpret_cast<const uint8_t*>(&value), sizeof value});
  }
};

/// While it lives, "the executable's folder" is a temporary one that holds this driver. Make it before the source
/// manager starts and keep it until that has stopped. It serves code that is linked into the test program.
class ScriptedDriver {
 public:
  explicit ScriptedDriver(std::vector<TunerDeviceRecord> devices = {});
  ~ScriptedDriver();

  /// The executable's folder, for other files that belong there.
  const TempFolder& Folder() const;
  void Edit(const std::function<void(TunerScript&)>& change);

  /// These call the library on the caller's thread, as a driver would on its own. Those about tuners reach every
  /// tuner that is open.
  void Plug(const TunerDeviceRecord& device);
  /// Raises `TunerEvent::kDeviceRemoved` first.
  void Unplug(std::string_view path);
  void ReportDevices(std::vector<TunerDeviceRecord> devices);
  void Raise(TunerEvent event, uintptr_t pointer = 0);
  /// Needs the push flag among the features.
  void Push(Bytes block);
  void SendDatagram(std::string_view address, uint32_t port, ByteSpan payload, uint32_t form = 0);

  /// Has the next read give this block, before anything from the air.
  void Feed(Bytes block);
  size_t UnreadBlocks() const;

  /// The calls so far that begin with `prefix`, each as its name and its main arguments: "Open 0",
  /// "TuneFrequency 474000" (kHz, or the name), "AddPids 0 16", "SetProperty 19", "OpenIpStream 224.0.23.14:3937".
  /// Reads and gets are not logged.
  std::vector<std::string> Calls(std::string_view prefix = {}) const;
  void ForgetCalls();
  /// The PIDs that the newest tuner's filters pass, 0xFFFF for the whole stream.
  std::set<uint32_t> Pids() const;
  /// The open IP streams, each with its platform and sorted: "5 224.0.23.14:3937".
  std::vector<std::string> IpStreams() const;
  size_t OpenTuners() const;

 private:
  class Core;
  class Tuner;

  std::unique_ptr<Core> core_;
};

}  // namespace zvmp::test
