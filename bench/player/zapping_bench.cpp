// How long a viewer waits for the first picture of the service that they select, beside the broadcast's own floor:
// the wait for its next PAT, its next PMT and the end of its next key frame, as the file tuner delivers the demo.
//
// The demo plays in real time, as scripts/demo plays it. A tap on the device's data callback sees every block that
// reaches the control, and so where in the broadcast the tuner stands when the selection is made. The floor is read
// from the broadcast's bytes, paced as the file tuner paces them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>

#include "broadcast/demo/demo.h"
#include "broadcast/demo/stations.h"
#include "broadcast/test_picture.h"
#include "file_tuner/ts_capture.h"
#include "source/tuner/pid_splitter.h"
#include "support/event_log.h"
#include "support/files.h"
#include "support/ratio.h"
#include "zvmp/guide.h"
#include "zvmp/modules/engine.h"
#include "zvmp/player.h"
#include "zvmp/player_settings.h"
#include "zvmp/source.h"
#include "zvmp/source_device.h"

namespace zvmp::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using file_tuner::StreamTime;

constexpr uint32_t kFirstKhz = 474000;
constexpr uint32_t kLastKhz = 490000;
constexpr uint32_t kStepKhz = 8000;
constexpr size_t kPacketSize = source::kTsPacketSize;
constexpr uint16_t kPatPid = 0;
constexpr uint8_t kAvcStreamType = 0x1B;
constexpr size_t kTelevisionStations = 4;
// The selections fall anywhere between two key frames of the demo's clips, which come every second.
constexpr std::chrono::milliseconds kLongestPause = 1000ms;
constexpr std::chrono::milliseconds kPatience = 10s;
constexpr int kRounds = 4;
constexpr double kMostBeyondFloorMs = 50;

uint16_t PidOf(const uint8_t* packet) { return static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]); }
bool StartsUnit(const uint8_t* packet) { return (packet[1] & 0x40) != 0; }
bool HasAdaptation(const uint8_t* packet) { return (packet[3] & 0x20) != 0; }
bool HasPayload(const uint8_t* packet) { return (packet[3] & 0x10) != 0; }
// ISO/IEC 13818-1, 2.4.3.5.
bool IsRandomAccess(const uint8_t* packet) {
  return HasAdaptation(packet) && packet[4] > 0 && (packet[5] & 0x40) != 0;
}
// A section that begins in this packet, as the demo's PAT and PMTs do.
const uint8_t* SectionOf(const uint8_t* packet) {
  const uint8_t* payload = packet + 4 + (HasAdaptation(packet) ? 1 + packet[4] : 0);
  return payload + 1 + payload[0];
}
size_t SectionLength(const uint8_t* section) { return 3 + ((section[1] & 0x0F) << 8 | section[2]); }

/// One multiplex as the file tuner delivers it: each packet with the time at which it is read, over two rounds of
/// the loop, and where each packet that is there only once lies.
class Schedule {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  explicit Schedule(const std::filesystem::path& file) : bytes_(test::ReadFile(file)) {
    count_ = bytes_.size() / kPacketSize;
    // The tuner's own pace: its clock when it passes each packet, read one packet at a time.
    auto capture = file_tuner::TsCapture::Open(file.string());
    std::vector<StreamTime> clock;
    Bytes one(kPacketSize);
    for (size_t i = 0; capture && i < 2 * count_; ++i) {
      if (capture->Read(one, StreamTime::max()) != kPacketSize) {
        capture->Seek(StreamTime::zero());
        capture->Read(one, StreamTime::max());
      }
      clock.push_back(capture->Clock());
    }
    // It reads a block at a time, and takes a packet as soon as a later one in the block is due.
    constexpr size_t kBlockPackets = source::kTunerBlockSize / kPacketSize;
    read_at_.resize(clock.size());
    for (size_t i = clock.size(); i-- > 0;) {
      const auto first = clock.begin() + static_cast<ptrdiff_t>(i);
      read_at_[i] =
          *std::min_element(first, first + static_cast<ptrdiff_t>(std::min(kBlockPackets, clock.size() - i)));
    }
    std::unordered_map<std::string_view, size_t> seen;
    for (size_t i = 0; i < count_; ++i) {
      const auto [at, fresh] = seen.emplace(Key(Packet(i)), i);
      if (!fresh) at->second = kNone;
    }
    for (const auto& [key, index] : seen) {
      if (index != kNone) index_.emplace(key, index);
    }
    ReadPrograms();
  }

  bool Valid() const { return count_ > 0 && read_at_.size() == 2 * count_; }
  size_t Count() const { return count_; }
  /// Of the first round.
  size_t Find(const uint8_t* packet) const {
    const auto found = index_.find(Key(packet));
    return found != index_.end() ? found->second : kNone;
  }
  /// Of either round, from the tuner's start.
  StreamTime ReadAt(size_t index) const { return read_at_[std::min(index, read_at_.size() - 1)]; }

  struct Program {
    uint16_t pmt_pid;
    uint16_t video_pid;
  };
  std::optional<Program> ProgramOf(uint16_t number) const {
    const auto found = programs_.find(number);
    return found != programs_.end() ? std::optional(found->second) : std::nullopt;
  }

  struct Floor {
    size_t pat;
    size_t pmt;
    size_t key_frame_end;
    size_t Last() const { return std::max({pat, pmt, key_frame_end}); }
  };
  /// From the packet `from` on: the next PAT, the program's next PMT and the last packet of its next key frame.
  Floor FloorFrom(size_t from, const Program& program) const {
    const auto next = [&](size_t at, auto holds) {
      while (at < 2 * count_ && !holds(Packet(at))) ++at;
      return at;
    };
    const size_t key_frame = next(from, [&](const uint8_t* p) {
      return PidOf(p) == program.video_pid && StartsUnit(p) && IsRandomAccess(p);
    });
    size_t key_frame_end = key_frame;
    for (size_t at = key_frame + 1; at < 2 * count_; ++at) {
      const uint8_t* p = Packet(at);
      if (PidOf(p) != program.video_pid || !HasPayload(p)) continue;
      if (StartsUnit(p)) break;
      key_frame_end = at;
    }
    return {.pat = next(from, [](const uint8_t* p) { return PidOf(p) == kPatPid && StartsUnit(p); }),
            .pmt = next(from, [&](const uint8_t* p) { return PidOf(p) == program.pmt_pid && StartsUnit(p); }),
            .key_frame_end = key_frame_end};
  }

 private:
  const uint8_t* Packet(size_t index) const { return &bytes_[index % count_ * kPacketSize]; }
  static std::string_view Key(const uint8_t* packet) {
    return {reinterpret_cast<const char*>(packet), kPacketSize};
  }

  void ReadPrograms() {
    std::map<uint16_t, uint16_t> pmt_pids;
    for (size_t i = 0; i < count_ && pmt_pids.empty(); ++i) {
      if (PidOf(Packet(i)) != kPatPid || !StartsUnit(Packet(i))) continue;
      const uint8_t* section = SectionOf(Packet(i));
      for (size_t at = 8; at + 4 <= SectionLength(section) - 4; at += 4) {
        const auto number = static_cast<uint16_t>(section[at] << 8 | section[at + 1]);
        if (number != 0) pmt_pids[number] = static_cast<uint16_t>((section[at + 2] & 0x1F) << 8 | section[at + 3]);
      }
    }
    for (const auto& [number, pmt_pid] : pmt_pids) {
      for (size_t i = 0; i < count_; ++i) {
        if (PidOf(Packet(i)) != pmt_pid || !StartsUnit(Packet(i))) continue;
        const uint8_t* section = SectionOf(Packet(i));
        const size_t program_info_length = (section[10] & 0x0F) << 8 | section[11];
        for (size_t at = 12 + program_info_length; at + 5 <= SectionLength(section) - 4;
             at += 5 + ((section[at + 3] & 0x0F) << 8 | section[at + 4])) {
          if (section[at] != kAvcStreamType) continue;
          programs_[number] = {pmt_pid, static_cast<uint16_t>((section[at + 1] & 0x1F) << 8 | section[at + 2])};
          break;
        }
        break;
      }
    }
  }

  Bytes bytes_;
  size_t count_ = 0;
  std::vector<StreamTime> read_at_;
  std::unordered_map<std::string_view, size_t> index_;
  std::map<uint16_t, Program> programs_;
};

/// Passes on each block that the device gives the control, and notes which packet of which multiplex came when.
class Tap {
 public:
  struct Arrival {
    Clock::time_point at;
    size_t multiplex;
    size_t index;
    uint16_t pid;
  };

  explicit Tap(const std::vector<Schedule>& schedules) : schedules_(schedules) {}

  bool Install(ISourceDevice& device) {
    uint32_t size = sizeof forward_;
    return Succeeded(device.GetProperty(DEVPROP_TSDataCallback, &forward_, &size)) && forward_.function &&
           Succeeded(device.SetValue(DEVPROP_TSDataCallback, DeviceDataCallback{&Tap::Deliver, this}));
  }

  std::vector<Arrival> Arrivals() const {
    const std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  static int32_t Deliver(void* context, const uint8_t* data, uint32_t size) {
    auto& self = *static_cast<Tap*>(context);
    const Clock::time_point now = Clock::now();
    {
      const std::lock_guard lock(self.mutex_);
      for (uint32_t at = 0; at + kPacketSize <= size; at += kPacketSize) {
        for (size_t m = 0; m < self.schedules_.size(); ++m) {
          if (const size_t index = self.schedules_[m].Find(data + at); index != Schedule::kNone) {
            self.arrivals_.push_back({now, m, index, PidOf(data + at)});
            break;
          }
        }
      }
    }
    return self.forward_.function(self.forward_.context, data, size);
  }

  const std::vector<Schedule>& schedules_;
  DeviceDataCallback forward_;
  mutable std::mutex mutex_;
  std::vector<Arrival> arrivals_;
};

enum class Way { kByIndex, kByLocator };
enum class Reach { kWithin, kAcross };

struct Target {
  int32_t index;
  std::u16string locator;
  unsigned station;
  size_t multiplex;
  Schedule::Program program;
};

/// One selection. All from the selection on.
struct Zap {
  Way way;
  Reach reach;
  Ms picture;    // The first picture of the new service.
  Ms floor;      // The broadcast's own.
  Ms tables;     // The acquisition that a locator's selection makes first, as the TS control's Part has it.
  Ms flowing;    // The first packet of the new service's stream reached the control.
  Ms key_frame;  // The last packet of its key frame reached the control.
  Ms Beyond() const { return picture - floor - tables; }
};

std::u16string TextOf(ITVService& service, HRESULT (ITVService::*get)(char16_t*, uint32_t*)) {
  char16_t text[512] = {};
  uint32_t length = std::size(text);
  return Succeeded((service.*get)(text, &length)) ? std::u16string(text) : std::u16string();
}

std::u16string Wide(const char* text) { return {text, text + std::strlen(text)}; }

/// The sample host's road: scan the demo, play, and select service after service.
class Viewer {
 public:
  Viewer() {
    broadcast::WriteDemo("dvb-t", air_.Path(), broadcast::MakeTime(2026, 1, 31, 20));
    setenv("ZVMP_AIR", air_.Path().c_str(), 1);
    setenv("ZVMP_AIR_SPEED", "1", 1);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(air_.Path())) files.push_back(entry.path());
    std::ranges::sort(files);
    for (const auto& file : files) schedules_.emplace_back(file);
    events_->SetHandler([this](const test::LoggedEvent& event) { OnEvent(event); });
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  ~Viewer() {
    events_->SetHandler(nullptr);
    if (player_) player_->Close();
    if (manager_) manager_->Stop();
  }

  /// Scans, and plays the first service. False when it cannot.
  bool Start() {
    ComPtr<IEnumSourceContext> contexts;
    ComPtr<ISourceContext> context;
    ComPtr<IDigitalTVControl> control;
    ComPtr<ISourceDevice> device;
    if (!std::ranges::all_of(schedules_, &Schedule::Valid) ||
        CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), u"") != S_OK ||
        manager_->Start(0) != S_OK ||
        manager_->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()) != S_OK ||
        contexts->Next(1, context.Put(), nullptr) != S_OK ||
        CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player_.PutVoid()) != S_OK ||
        player_->Open(context.Get(), nullptr, nullptr, 0, events_.Get()) != S_OK ||
        !events_->Await(ZVMP_EV_DTV_ConnectResult, 0) || player_->GetControl(control.Put()) != S_OK ||
        Failed(control->GetSourceDevice(device.Put())) || !tap_.Install(*device)) {
      return false;
    }
    const auto settings = player_.As<IPlayerSettings>();
    settings->SetSettingString(kSettingWorkFolder, work_.Wide().c_str());
    settings->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar);
    scan_ = control.As<IChannelScan>();
    ComPtr<IProgramGuide> guide;
    if (scan_->ScanRange(kFirstKhz, kLastKhz, kStepKhz, 0, nullptr) != S_OK ||
        !events_->Await(ZVMP_EV_DTV_ScanComplete) || Failed(control->GetProgramGuide(guide.Put()))) {
      return false;
    }
    for (int32_t index = 0; const auto service = ComPtr<ITVService>::Adopt(guide->GetService(index)); ++index) {
      const std::u16string name = TextOf(*service, &ITVService::GetText2);
      const auto& stations = broadcast::Stations();
      const auto station = std::ranges::find(stations, name, [](const auto& s) { return Wide(s.name); });
      uint32_t number = 0;
      if (station == stations.end() || station->radio || Failed(service->GetNumber(&number))) continue;
      for (size_t m = 0; m < schedules_.size(); ++m) {
        if (const auto program = schedules_[m].ProgramOf(static_cast<uint16_t>(number)))
          targets_.push_back({index, TextOf(*service, &ITVService::GetText3), station->number, m, *program});
      }
    }
    return targets_.size() == kTelevisionStations && Select(Way::kByIndex, targets_[0]) &&
           Succeeded(player_->Play()) && Await(targets_[0].station, Clock::now());
  }

  /// To the other service of the multiplex, across to the other, and so on round both. Empty on a failure.
  std::vector<Zap> Run(Way way) {
    std::vector<Zap> zaps;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> pause(0, static_cast<int>(kLongestPause.count()));
    // The first two share a multiplex, as do the last two.
    constexpr size_t kOrder[] = {1, 2, 3, 0};
    size_t from = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const size_t to : kOrder) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const Clock::time_point selected = Arm(targets_[to].station);
        if (!Select(way, targets_[to]) || !Await(targets_[to].station, selected)) return {};
        const auto zap = Measure(way, targets_[from], targets_[to], selected);
        if (!zap) return {};
        zaps.push_back(*zap);
        from = to;
      }
    }
    return zaps;
  }

 private:
  bool Select(Way way, const Target& target) {
    return way == Way::kByIndex ? scan_->SelectServiceByIndex(target.index) == S_OK
                                : scan_->SelectLocatorText(target.locator.c_str()) == S_OK;
  }

  Clock::time_point Arm(unsigned station) {
    const std::lock_guard lock(mutex_);
    wanted_ = station;
    picture_.reset();
    marks_.clear();
    return Clock::now();
  }

  bool Await(unsigned station, Clock::time_point since) {
    std::unique_lock lock(mutex_);
    if (wanted_ != station) wanted_ = station, picture_.reset();
    return picture_changed_.wait_for(lock, kPatience, [&] { return picture_ && *picture_ >= since; });
  }

  void OnEvent(const test::LoggedEvent& event) {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (event.code == ZVMP_EV_PGD_UpdateBegin || event.code == ZVMP_EV_DTV_TuneBegin)
      marks_.emplace(event.code, now);
    if (event.code != ZVMP_EV_PLAYER_RawFrame || picture_) return;
    const auto& frame = *FromParam<const EngineRawFrame>(event.p1 - offsetof(EngineRawFrame, planes));
    if (broadcast::ReadPictureMark(frame.planes[0], frame.strides[0], frame.width, frame.height).clip_id ==
        wanted_) {
      picture_ = now;
      picture_changed_.notify_all();
    }
  }

  std::optional<Zap> Measure(Way way, const Target& from, const Target& to, Clock::time_point selected) {
    const auto arrivals = tap_.Arrivals();
    const Schedule& schedule = schedules_[to.multiplex];
    const auto after = std::ranges::find_if(arrivals, [&](const auto& a) { return a.at > selected; });
    if (after == arrivals.begin()) return std::nullopt;
    const Tap::Arrival& last = *std::prev(after);
    const auto on_target = [&](const Tap::Arrival& a) { return a.multiplex == to.multiplex; };
    const auto first_of_target = std::find_if(after, arrivals.end(), on_target);
    if (first_of_target == arrivals.end()) return std::nullopt;

    // The tuner goes on where it stood, or it plays the multiplex from its start, as it does once it is tuned. A
    // locator's acquisition reads the multiplex from its start, and the selection that follows tunes there again.
    auto flowing = first_of_target;
    if (way == Way::kByLocator) {
      const auto restart = std::adjacent_find(first_of_target, arrivals.end(),
                                              [](const auto& a, const auto& b) { return b.index < a.index; });
      if (restart == arrivals.end()) return std::nullopt;
      flowing = std::next(restart);
    }
    const bool goes_on = last.multiplex == to.multiplex && flowing->index > last.index && way == Way::kByIndex;
    StreamTime start{};
    size_t from_index = 0;
    if (goes_on) {
      start = schedule.ReadAt(last.index) + std::chrono::duration_cast<StreamTime>(selected - last.at);
      for (from_index = last.index + 1; schedule.ReadAt(from_index) <= start; ++from_index) {
      }
    }
    const Schedule::Floor floor = schedule.FloorFrom(from_index, to.program);
    const auto key_frame = std::find_if(flowing, arrivals.end(), [&](const Tap::Arrival& a) {
      return on_target(a) && a.index == floor.key_frame_end % schedule.Count();
    });

    const std::lock_guard lock(mutex_);
    const auto mark = [&](uint32_t code) { return marks_.contains(code) ? Ms(marks_[code] - selected) : Ms(0); };
    return Zap{
        .way = way,
        .reach = from.multiplex == to.multiplex ? Reach::kWithin : Reach::kAcross,
        .picture = *picture_ - selected,
        .floor = schedule.ReadAt(floor.Last()) - start,
        .tables = way == Way::kByLocator ? mark(ZVMP_EV_DTV_TuneBegin) - mark(ZVMP_EV_PGD_UpdateBegin) : Ms(0),
        .flowing = flowing->at - selected,
        .key_frame = key_frame != arrivals.end() ? Ms(key_frame->at - selected) : Ms(NAN)};
  }

  test::TempFolder air_;
  test::TempFolder work_;
  std::vector<Schedule> schedules_;
  Tap tap_{schedules_};
  ComPtr<test::EventLog> events_ = MakeObject<test::EventLog>();
  ComPtr<ISourceDeviceManager> manager_;
  ComPtr<IMediaPlayerControl> player_;
  ComPtr<IChannelScan> scan_;
  std::vector<Target> targets_;

  std::mutex mutex_;
  std::condition_variable picture_changed_;
  unsigned wanted_ = 0;
  std::optional<Clock::time_point> picture_;
  std::map<uint32_t, Clock::time_point> marks_;
};

const char* NameOf(Way way, Reach reach) {
  if (way == Way::kByIndex) return reach == Reach::kWithin ? "within a multiplex by index" : "across by index";
  return reach == Reach::kWithin ? "within a multiplex by locator" : "across by locator";
}

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::ranges::sort(values);
  return values[values.size() / 2];
}

/// Where the time goes, as medians in ms from the selection, printed before the figures.
void PrintWhereTheTimeGoes(const std::vector<Zap>& zaps) {
  std::printf("%-30s %8s %8s %8s %8s %8s %8s\n", "zapping, ms", "tables", "flowing", "floor", "key frame",
              "picture", "beyond");
  for (const Way way : {Way::kByIndex, Way::kByLocator}) {
    for (const Reach reach : {Reach::kWithin, Reach::kAcross}) {
      std::map<std::string, std::vector<double>> columns;
      for (const Zap& zap : zaps) {
        if (zap.way != way || zap.reach != reach) continue;
        for (const auto& [name, value] : {std::pair{"tables", zap.tables},
                                          {"flowing", zap.flowing},
                                          {"floor", zap.floor},
                                          {"key frame", zap.key_frame},
                                          {"picture", zap.picture},
                                          {"beyond", zap.Beyond()}}) {
          columns[name].push_back(value.count());
        }
      }
      std::printf("%-30s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", NameOf(way, reach), Median(columns["tables"]),
                  Median(columns["flowing"]), Median(columns["floor"]), Median(columns["key frame"]),
                  Median(columns["picture"]), Median(columns["beyond"]));
    }
  }
}

const std::vector<Zap>& Zaps() {
  static const std::vector<Zap> zaps = [] {
    Viewer viewer;
    if (!viewer.Start()) return std::vector<Zap>();
    auto all = viewer.Run(Way::kByIndex);
    const auto by_locator = viewer.Run(Way::kByLocator);
    all.insert(all.end(), by_locator.begin(), by_locator.end());
    PrintWhereTheTimeGoes(all);
    return all;
  }();
  return zaps;
}

/// The median of how much longer than the broadcast's floor, and any wait that a Part sets, each took.
double BeyondTheFloor(Way way, Reach reach) {
  std::vector<double> beyond;
  for (const Zap& zap : Zaps()) {
    if (zap.way == way && zap.reach == reach) beyond.push_back(zap.Beyond().count());
  }
  return beyond.empty() ? HUGE_VAL : Median(beyond);
}

ZVMP_FIGURE(
    "Zapping within a multiplex by index, ms beyond the broadcast's floor",
    [] { return BeyondTheFloor(Way::kByIndex, Reach::kWithin); }, kMostBeyondFloorMs);
ZVMP_FIGURE(
    "Zapping across multiplexes by index, ms beyond the broadcast's floor",
    [] { return BeyondTheFloor(Way::kByIndex, Reach::kAcross); }, kMostBeyondFloorMs);
ZVMP_FIGURE(
    "Zapping within a multiplex by locator, ms beyond its tables and floor",
    [] { return BeyondTheFloor(Way::kByLocator, Reach::kWithin); }, kMostBeyondFloorMs);
ZVMP_FIGURE(
    "Zapping across multiplexes by locator, ms beyond its tables and floor",
    [] { return BeyondTheFloor(Way::kByLocator, Reach::kAcross); }, kMostBeyondFloorMs);

}  // namespace
}  // namespace zvmp::bench
