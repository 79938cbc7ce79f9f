/*
 * Plays a tuner driver from memory. The loaded module's exports reach `Core`, which makes `Tuner`
 * objects that serve bytes out of the script, while the test steers the same `Core` through
 * `ScriptedDriver`. Logged calls pass through `Core::Log`, where a scripted result can take the
 * place of the usual work. One mutex in `Core` guards the script, the lists and the tuners'
 * members; the script's hook, device notices and stream callbacks run with it released, so that
 * they can call back in. Construction puts the link, the module and the hooks in place before a
 * player can find the driver.
 */
#include "scripted_tuner/scripted_driver.h"

#include <deque>
#include <utility>

#include "platform/format.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "scripted_tuner/driver_hooks.h"
#include "support/event_log.h"
#include "tuner_base/basic_tuner.h"

namespace zvmp::test {
namespace {

using enum TunerResult;

constexpr uint32_t kReadIntervalMs = 3;
constexpr uint32_t kWholeStream = 0xFFFF;

// Gives the form that a test compares with, such as "AddPids 256 257".
std::string WithNumbers(std::string call, std::span<const uint32_t> numbers) {
  for (const uint32_t number : numbers) call += ' ' + std::to_string(number);
  return call;
}

std::string WithStream(const std::string& call, const IpStreamRequest& request) {
  return Format("%s %s:%u", call, request.address, request.port);
}

}  // namespace

class ScriptedDriver::Core final : public DriverHooks {
 public:
  int32_t Detect(TunerDeviceRecord* records, int32_t capacity) override {
    std::unique_lock lock(mutex);
    // The hook is copied and run unlocked, so it may call `Edit`; the devices are read only
    // afterwards and show what it changed.
    if (const auto on_call = script.on_call) {
      lock.unlock();
      on_call("DetectTunerDevice");
      lock.lock();
    }
    const int32_t count = zvmp::ReportDevices(devices, records, capacity, sizeof *records);
    // A claimed count replaces only the answer; the records written are still those of `devices`.
    return script.claimed_devices.value_or(count);
  }
  ITuner* Create() override;
  void Delete(ITuner* tuner) override;
  void Register(void* module, TunerChangeFunction* callback) override {
    const std::lock_guard lock(mutex);
    on_change = {callback, module};
  }

  /// Answers what the script says of the call, or else what `usual` does.
  TunerResult Log(const std::string& call, const std::function<TunerResult()>& usual = [] { return kOk; }) {
    // Callers must not hold the mutex, which is not recursive. The call is recorded before the
    // hook runs, so the hook already finds it in `Calls`.
    std::unique_lock lock(mutex);
    calls.push_back(call);
    const auto on_call = script.on_call;
    lock.unlock();
    if (on_call) on_call(call);
    lock.lock();
    // Looked up after the hook, which may thus decide the result of its own call. The added spaces
    // make whole words match: "AddPid 1" covers "AddPid 1" but neither "AddPid 16" nor "AddPids
    // 1". A listed result skips `usual` even when it is `kOk`.
    for (const auto& [start, result] : script.results) {
      if ((call + ' ').starts_with(start + ' ')) return result;
    }
    lock.unlock();
    // Runs unlocked, since several of the tuner's lambdas take the mutex themselves.
    return usual();
  }

  void ForEachTuner(const std::function<void(Tuner&)>& action);

  TempFolder folder;
  // Declared after `folder` and so destroyed before it, as the module was loaded through a link in
  // there.
  platform::Module module;

  // Guards the tuners' members too.
  mutable std::mutex mutex;
  TunerScript script;
  std::vector<TunerDeviceRecord> devices;
  std::vector<std::string> calls;
  // Shared by the tuners: a block goes to whichever reads first, ahead of its source.
  std::deque<Bytes> fed;
  std::vector<std::shared_ptr<Tuner>> tuners;
  Callback<TunerChangeFunction> on_change;
};

class ScriptedDriver::Tuner final : public BasicTuner {
 public:
  struct Stream {
    IpStreamRequest request;
    Callback<IpStreamFunction> callback;
  };

  explicit Tuner(Core& core) : core_(core) {}

  using BasicTuner::Raise;

  TunerResult Initialize() override { return core_.Log("Initialize"); }
  TunerResult Release() override { return core_.Log("Release"); }
  TunerResult BeginScan() override { return core_.Log("BeginScan"); }
  TunerResult EndScan() override { return core_.Log("EndScan"); }
  TunerResult Reset() override { return core_.Log("Reset"); }
  TunerResult EnableData() override {
    return core_.Log("EnableData", [&] { return BasicTuner::EnableData(); });
  }
  TunerResult DisableData() override {
    return core_.Log("DisableData", [&] { return BasicTuner::DisableData(); });
  }

  TunerResult Open(const TunerDeviceRecord* device, TunerStandard standard) override {
    // Kept before the script can refuse the call, because `Unplug` finds tuners by this path.
    Locked([&] { return path = device->path; });
    return core_.Log(Format("Open %d", standard), [&] { return BasicTuner::Open(device, standard); });
  }

  TunerResult Stop() override {
    // The base stops first, so that `ForEachTuner` finds no running tuner to visit, and then the
    // scan and the visits under way are waited out. A visit must not call this on its own thread,
    // as its count would never fall. "Stop" is logged last, when these threads are done.
    BasicTuner::Stop();
    scan_.Stop();
    while (!Eventually([&] { return visitors == 0; })) {
    }
    return core_.Log("Stop");
  }

  TunerResult GetStatus(TunerFeatures* features) override {
    *features = Locked([&] { return core_.script.features; });
    return kOk;
  }

  TunerResult TuneFrequency(const TuneRequest* request) override {
    const std::u16string name = NameOf(*request);
    // The log and the `air` table both count in whole kilohertz: 474000000 Hz becomes 474000.
    const uint32_t khz = request->frequency_hz / 1000;
    return core_.Log(name.empty() ? Format("TuneFrequency %u", khz) : Format("TuneFrequency %s", name), [&] {
      // A request to stay leaves the source and the offset alone, and only tells whether there is
      // something to stay on.
      if (MeansStay(*request)) return IsTuned() ? kOk : kFailed;
      const std::lock_guard lock(core_.mutex);
      name_ = name;
      khz_ = khz;
      offset_ = 0;
      ended_ = false;
      // `Source` looks up the name and frequency just stored, so a request that the script has no
      // stream for also loses the previous one.
      Source() != nullptr ? SetTuned(*request) : SetUntuned();
      return Source() != nullptr ? kOk : kFailed;
    });
  }

  TunerResult Tune(const TuneParameters* parameters, uintptr_t, uint32_t) override {
    return core_.Log("Tune", [&] {
      scan_.Stop();
      // The parameters are copied because the scan's thread goes on after `Tune` has returned.
      const auto body = [this, copy = *parameters](platform::StopToken& stop) mutable { Search(copy, stop); };
      return scan_.Start("scripted-scan", body) ? kOk : kFailed;
    });
  }

  TunerResult StopTune(uint32_t) override {
    // The scan is asked to stop before the hook runs but joined only after it, so a hook on
    // "StopTune" can still meet a running scan. The join happens whatever the script answers.
    scan_.RequestStop();
    const TunerResult result = core_.Log("StopTune");
    scan_.JoinStopped();
    return result;
  }

  TunerResult SetProperty(const TunerProperty* property) override {
    return core_.Log(Format("SetProperty %u", property->id), [&] {
      const std::lock_guard lock(core_.mutex);
      // A property listed in the script hides the tuner's own handling, and what is set here is
      // what `GetProperty` gives back.
      if (const auto listed = core_.script.properties.find(property->id); listed != core_.script.properties.end()) {
        listed->second = ToBytes({property->First<const uint8_t>(), property->second});
      } else if (property->id == TunerPropertyId::kDataCallback) {
        push = property->AsCallback<TunerPushCallback>();
      } else if (property->id == TunerPropertyId::kByteOffset) {
        offset_ = static_cast<size_t>(*ValueOf<uint64_t>(*property));
        // A stream that had ended can be read again from the new offset, and can report its end
        // again.
        ended_ = false;
      } else {
        return BasicTuner::SetProperty(property);
      }
      return kOk;
    });
  }

  TunerResult GetProperty(TunerProperty* property) override {
    const std::lock_guard lock(core_.mutex);
    const TunerScript& script = core_.script;
    if (const auto listed = script.properties.find(property->id); listed != script.properties.end()) {
      // Where the second word is a pointer, it is as good as a large size.
      std::copy_n(listed->second.begin(), std::min<uintptr_t>(listed->second.size(), property->second),
                  property->First<uint8_t>());
      return kOk;
    }
    if (property->id == TunerPropertyId::kByteOffset) return property->Answer(uint64_t{offset_});
    if (property->id != TunerPropertyId::kPlatforms) return BasicTuner::GetProperty(property);
    const auto count = static_cast<uint32_t>(script.platforms.size());
    // The exchange takes the caller's capacity and leaves the full count in its place: with three
    // platforms and room for two, two are copied and three reported.
    std::copy_n(script.platforms.begin(), std::min(std::exchange(*property->Second<uint32_t>(), count), count),
                property->First<TunerPlatform>());
    return kOk;
  }

  TunerResult PrepareRead(TunerReadPlan* read, TunerIdlePlan* idle) override {
    read->interval_ms = idle->interval_ms = kReadIntervalMs;
    return kOk;
  }

  TunerResult ReadTS(const TunerBuffer* buffer, uint32_t* length) override {
    std::unique_lock lock(core_.mutex);
    const bool was_ended = ended_;
    // A pause or disabled data gives an empty read and leaves the offset and the fed blocks where
    // they were.
    const Bytes block = IsDataOn() && !core_.script.paused ? NextBlock() : Bytes();
    std::ranges::copy(block, buffer->data);
    *length = core_.script.claimed_read_length.value_or(static_cast<uint32_t>(block.size()));
    // Only the read that finds the end raises the event; later ones see `was_ended`. It is raised
    // unlocked, so that its receiver may call the tuner.
    const bool just_ended = ended_ && !was_ended;
    lock.unlock();
    if (just_ended) Raise(TunerEvent::kEndOfStream);
    return kOk;
  }

  TunerResult EnableWholeStream() override { return Filter("EnableWholeStream", {}, true); }
  TunerResult DisableWholeStream() override { return Filter("DisableWholeStream", {}, false); }
  TunerResult AddPid(const TunerPidFilter*, uint32_t pid) override { return Filter("AddPid", {&pid, 1}, true); }
  TunerResult RemovePid(const TunerPidFilter*, uint32_t pid) override {
    return Filter("RemovePid", {&pid, 1}, false);
  }
  TunerResult AddPids(const uint32_t* list, uint32_t count) override {
    return Filter("AddPids", {list, count}, true);
  }
  TunerResult RemovePids(const uint32_t* list, uint32_t count) override {
    return Filter("RemovePids", {list, count}, false);
  }

  TunerResult AddIpFilter(const IpStreamRequest* request) override {
    return core_.Log(WithStream("AddIpFilter", *request));
  }
  TunerResult RemoveIpFilter(const IpStreamRequest* request) override {
    return core_.Log(WithStream("RemoveIpFilter", *request));
  }

  TunerResult OpenIpStream(const IpStreamRequest* request, IpStreamFunction* callback, void* context) override {
    return core_.Log(WithStream("OpenIpStream", *request), [&] {
      const std::lock_guard lock(core_.mutex);
      streams.push_back({*request, {callback, context}});
      return kOk;
    });
  }

  TunerResult CloseIpStream(const IpStreamRequest* request) override {
    Locked([&] {
      // Compares the requests byte for byte, so closing needs the same contents as opening,
      // platform included. It comes before the log, so the stream is gone even if the script fails
      // the call.
      return std::erase_if(
          streams, [&](const Stream& open) { return !std::memcmp(&open.request, request, sizeof *request); });
    });
    return core_.Log(WithStream("CloseIpStream", *request));
  }

  template <typename Read>
  std::invoke_result_t<Read> Locked(Read read) const {
    // `read` must not lock again. Its result is returned by value, so a caller can use the copy
    // after the lock is released.
    const std::lock_guard lock(core_.mutex);
    return read();
  }

  std::string path;
  std::set<uint32_t> pids;
  std::vector<Stream> streams;
  TunerPushCallback push;
  // The test's threads that act as this tuner's, and that `Stop` therefore waits for.
  std::atomic<int> visitors = 0;

 private:
  // Call it with the mutex held, and drop the pointer before releasing it, since `Edit` may change
  // the tables.
  const Bytes* Source() const {
    const auto find = [](const auto& streams, const auto& key) {
      const auto found = streams.find(key);
      return found != streams.end() ? &found->second : nullptr;
    };
    return name_.empty() ? find(core_.script.air, khz_) : find(core_.script.named, name_);
  }

  Bytes NextBlock() {
    if (!core_.fed.empty()) {
      // A fed block goes out whole, whatever `read_size` is, so it must fit the reader's buffer.
      const Bytes block = core_.fed.front();
      core_.fed.pop_front();
      return block;
    }
    const Bytes* const source = Source();
    if (source == nullptr) return {};
    if (offset_ >= source->size()) {
      // A named stream ends, except in scan mode, while one from the air starts over. With 1000
      // bytes and a `read_size` of 400 the reads give 400, 400 and 200; the next is empty for a
      // name, or the first 400 again.
      ended_ = !name_.empty() && !IsInScanMode();
      if (ended_) return {};
      offset_ = 0;
    }
    const ByteSpan block =
        ByteSpan(*source).subspan(offset_, std::min(core_.script.read_size, source->size() - offset_));
    offset_ += block.size();
    return ToBytes(block);
  }

  TunerResult Filter(const std::string& call, std::span<const uint32_t> list, bool pass) {
    return core_.Log(WithNumbers(call, list), [&] {
      const std::lock_guard lock(core_.mutex);
      // An empty list stands for the whole stream, kept in `pids` as `kWholeStream`.
      for (const uint32_t pid : list.empty() ? std::span(&kWholeStream, 1) : list) {
        pass ? void(pids.insert(pid)) : void(pids.erase(pid));
      }
      return kOk;
    });
  }

  // A scan of the tuner's own tries the name, or the start of the first range.
  void Search(TuneParameters& parameters, const platform::StopToken& stop) {
    const auto report = [&](TunerScanEvent event, TunerResult result, uintptr_t detail) {
      // Lives only for the length of the callback, as do the details that are passed by address.
      const TunerScanInfo info = {event, nullptr, detail, &parameters};
      parameters.callback.function(parameters.callback.context, event, result, &info);
    };
    const bool by_name = parameters.kind == TuneParameters::kName;
    const TuneRequest request =
        by_name ? TuneRequest{0, 0, ToParam(parameters.name), TuneExtraKind::kName}
                : TuneRequest{parameters.ranges.items[0].start_hz, parameters.ranges.items[0].bandwidth_hz};
    report(TunerScanEvent::kStarted, kOk, 0);
    // Goes through the log like a player's own call, so a result scripted for "TuneFrequency"
    // makes the scan find nothing.
    const TunerResult result = TuneFrequency(&request);
    by_name ? report(TunerScanEvent::kProgress, kOk, 100)
            : report(TunerScanEvent::kStep, result, ToParam(&request));
    const uint32_t found = result == kOk;
    report(stop.Requested() ? TunerScanEvent::kStopped : TunerScanEvent::kComplete, kOk, ToParam(&found));
  }

  Core& core_;
  std::u16string name_;
  uint32_t khz_ = 0;
  size_t offset_ = 0;
  bool ended_ = false;
  platform::Thread scan_;
};

ITuner* ScriptedDriver::Core::Create() {
  if (Log("CreateTuner") != kOk) return nullptr;
  const std::lock_guard lock(mutex);
  return tuners.emplace_back(std::make_shared<Tuner>(*this)).get();
}

void ScriptedDriver::Core::Delete(ITuner* tuner) {
  Log("DeleteTuner");
  const std::lock_guard lock(mutex);
  // Erased whatever the script answered. A visit under way holds a reference of its own, so the
  // object lasts until that is over.
  std::erase_if(tuners, [&](const auto& listed) { return listed.get() == tuner; });
}

void ScriptedDriver::Core::ForEachTuner(const std::function<void(Tuner&)>& action) {
  std::unique_lock lock(mutex);
  // Copied so that `action` runs unlocked, and so that a tuner deleted meanwhile stays alive.
  const auto all = tuners;
  lock.unlock();
  for (const auto& tuner : all) {
    // Counted before the state is read: a `Stop` that comes in between then waits for this visit.
    ++tuner->visitors;
    if (tuner->State() == TunerState::kRunning) action(*tuner);
    --tuner->visitors;
  }
}

TunerDeviceRecord Device(std::string_view path, SourceCaps capabilities) {
  TunerDeviceRecord device = {.capabilities = capabilities,
                              .tuner_per_session = (capabilities & (kCapDvbh | kCapAtscMh)) != 0};
  CopyText(path, device.name);
  CopyText(path, device.path);
  return device;
}

ScriptedDriver::ScriptedDriver(std::vector<TunerDeviceRecord> devices) : core_(std::make_unique<Core>()) {
  core_->devices = std::move(devices);
  const auto file = core_->folder / "tuners" / "ScriptedTuner.dll";
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::create_symlink(BinFolder() / "test_modules" / file.filename(), file);
  core_->module = platform::Module::Load(file.string());
  // The hooks must be in place before the folder is announced below, as the exports have nothing
  // to call until then.
  core_->module.Find<decltype(SetDriverHooks)>("SetDriverHooks")(core_.get());
  platform::SetExecutableFolder(core_->folder.Wide());
}

ScriptedDriver::~ScriptedDriver() {
  // A stop from inside a callback ends the tuners on another thread.
  static_cast<void>(Eventually([&] {
    const std::lock_guard lock(core_->mutex);
    return core_->tuners.empty() && !core_->on_change;
  }));
  platform::SetExecutableFolder({});
}

const TempFolder& ScriptedDriver::Folder() const { return core_->folder; }

void ScriptedDriver::Edit(const std::function<void(TunerScript&)>& change) {
  const std::lock_guard lock(core_->mutex);
  // Runs under the mutex, so `change` must not call this object's other locking methods.
  change(core_->script);
}

void ScriptedDriver::ReportDevices(std::vector<TunerDeviceRecord> devices) {
  std::unique_lock lock(core_->mutex);
  // Copied, not moved, because the callback below still reads the caller's list. It runs unlocked,
  // so it may ask `DetectTunerDevice` at once and get the new devices.
  core_->devices = devices;
  const auto [notify, module] = core_->on_change;
  const int32_t count = core_->script.claimed_devices.value_or(static_cast<int32_t>(devices.size()));
  lock.unlock();
  if (notify != nullptr) notify(0, module, devices.data(), count);
}

void ScriptedDriver::Plug(const TunerDeviceRecord& device) {
  auto devices = core_->devices;
  devices.push_back(device);
  ReportDevices(std::move(devices));
}

void ScriptedDriver::Unplug(std::string_view path) {
  // Running tuners hear of the removal before the shorter list is reported.
  core_->ForEachTuner([&](Tuner& tuner) {
    if (tuner.Locked([&] { return tuner.path == path; })) tuner.Raise(TunerEvent::kDeviceRemoved);
  });
  auto devices = core_->devices;
  std::erase_if(devices, [&](const TunerDeviceRecord& device) { return device.path == path; });
  ReportDevices(std::move(devices));
}

void ScriptedDriver::Raise(TunerEvent event, uintptr_t pointer) {
  core_->ForEachTuner([&](Tuner& tuner) { tuner.Raise(event, 0, FromParam<const void>(pointer)); });
}

void ScriptedDriver::Push(Bytes block) {
  core_->ForEachTuner([&](Tuner& tuner) {
    const auto [push, context] = tuner.Locked([&] { return tuner.push; });
    // The function takes writable bytes, so each tuner gets a fresh copy.
    if (Bytes copy = block; push != nullptr) push(context, copy.data(), static_cast<uint32_t>(copy.size()));
  });
}

void ScriptedDriver::SendDatagram(std::string_view address, uint32_t port, ByteSpan payload, uint32_t form) {
  core_->ForEachTuner([&](Tuner& tuner) {
    // Iterates over a copy, so a callback may open or close streams. The platform is not compared:
    // one datagram reaches the streams of two platforms that share an address and port.
    for (const auto& [request, callback] : tuner.Locked([&] { return tuner.streams; })) {
      if (request.address != address || request.port != port) continue;
      callback.function(callback.context, &request, port, form, payload.data(),
                        static_cast<uint32_t>(payload.size()));
    }
  });
}

void ScriptedDriver::Feed(Bytes block) {
  const std::lock_guard lock(core_->mutex);
  core_->fed.push_back(std::move(block));
}

size_t ScriptedDriver::UnreadBlocks() const {
  const std::lock_guard lock(core_->mutex);
  return core_->fed.size();
}

std::vector<std::string> ScriptedDriver::Calls(std::string_view prefix) const {
  const std::lock_guard lock(core_->mutex);
  std::vector<std::string> calls = core_->calls;
  // A plain prefix, unlike the whole words in `Core::Log`: "AddPid" also keeps "AddPids 1".
  std::erase_if(calls, [&](const std::string& call) { return !call.starts_with(prefix); });
  return calls;
}

void ScriptedDriver::ForgetCalls() {
  const std::lock_guard lock(core_->mutex);
  core_->calls.clear();
}

std::vector<std::string> ScriptedDriver::IpStreams() const {
  const std::lock_guard lock(core_->mutex);
  std::vector<std::string> open;
  for (const auto& tuner : core_->tuners) {
    for (const auto& [request, callback] : tuner->streams)
      open.push_back(WithStream(std::to_string(request.platform_id), request));
  }
  // Sorted, so that a test need not know the order of opening.
  std::ranges::sort(open);
  return open;
}

std::set<uint32_t> ScriptedDriver::Pids() const {
  const std::lock_guard lock(core_->mutex);
  // Those of the tuner made last, or none when there is no tuner.
  return core_->tuners.empty() ? std::set<uint32_t>() : core_->tuners.back()->pids;
}

size_t ScriptedDriver::OpenTuners() const {
  const std::lock_guard lock(core_->mutex);
  return core_->tuners.size();
}

}  // namespace zvmp::test
