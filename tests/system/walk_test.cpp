// A host that walks at random over the player's operations, from several threads at once and from inside its sinks,
// while the tuner loses its signal and is unplugged and plugged back. It sees the library only through its public
// headers and libZVMPSDK.so, with our own engine and drivers and the scripted tuner.
//
// The environment sets the walk: ZVMP_WALK_SEED (by default one from the clock), ZVMP_WALK_OPERATIONS (300),
// ZVMP_WALK_THREADS (2) and ZVMP_WALK_STUCK_SECONDS (30), after which an operation counts as hung. The first line
// names them all, so that a failing walk can be run again; the threads' interleaving is not replayed. A hang is
// reported with the operations under way, and ZVMP_WALK_ON_HANG may name a debugger to show the threads.

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <gmock/gmock.h>

#include "broadcast/clip.h"
#include "broadcast/demo/demo.h"
#include "scripted_tuner/scripted_driver.h"
#include "support/files.h"
#include "support/http_server.h"
#include "zvmp/com_object.h"
#include "zvmp/guide.h"
#include "zvmp/player.h"
#include "zvmp/source.h"
#include "zvmp/source_type.h"

namespace zvmp::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The host's promise: Close returns within this, in every state.
constexpr auto kCloseLimit = 2s;
// The two multiplexes lie two bandwidths apart: (490000 - 474000) / 8000 = 2. At 482000, between
// them, `Air` puts no stream.
constexpr uint32_t kFirstKhz = 474000;
constexpr uint32_t kLastKhz = 490000;
constexpr uint32_t kBandwidthKhz = 8000;
// `LiveContext` finds the tuner by comparing a context's name with this text, so it must stay the
// name that `Air` gives the device.
constexpr char kScriptedTuner[] = "usb0";
// About 4 Mbit/s, near the demo's own rate, so that the live stream neither starves nor floods the engine.
constexpr size_t kBlockSize = 7 * 188;
// A sink reacts to one event in this many with an operation of its own.
constexpr uint32_t kReactionOdds = 6;
// `Open` passes the first and `ScanRange` the second; `Check` reports an event that carries
// neither.
constexpr uintptr_t kPlayerCookie = 1;
constexpr uintptr_t kScanCookie = 2;

// An unset or empty variable gives the fallback. Base 0 takes the prefixes of C, so "0x10" is 16
// and "010" is 8; text that is no number gives 0, not the fallback.
uint64_t Setting(const char* name, uint64_t fallback) {
  const char* const value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 0) : fallback;
}

// Each UTF-16 unit is cut to one char, so only ASCII text comes through whole. Backslashes become
// slashes so that `Tidy` can use the result as a path here.
std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (const char16_t c : text) narrow += c == u'\\' ? '/' : static_cast<char>(c);
  return narrow;
}

// The words go through C varargs: they must match the format, and a std::string has to be passed
// as its c_str(). Text beyond 511 characters is cut.
template <typename... Words>
std::string Printed(const char* format, Words... words) {
  std::array<char, 512> text = {};
  std::snprintf(text.data(), text.size(), format, words...);
  return text.data();
}

// Joining with an empty name adds the closing separator: "/tmp/walk" becomes "/tmp/walk/".
std::u16string FolderText(const std::filesystem::path& folder) { return (folder / "").u16string(); }

// Reports the operations that have run for too long, and aborts: a hang has no other way out. An operation with a
// promise of its own, a Close, is reported with what else is under way when it outlasts that promise.
class Watchdog {
  // Without a promise only the common limit applies. `reported` keeps a slow call from being
  // reported again at each round of `Watch`.
  struct Running {
    std::string what;
    Clock::time_point since;
    std::optional<Clock::duration> promise;
    bool reported = false;
  };

 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Watch(); }) {}
  // The flag changes under the mutex, so that `Watch` cannot miss it between testing it and
  // falling asleep. The lock must be gone before the join, as `Watch` needs the mutex to wake up
  // and leave.
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Lists an operation for as long as the object lives, so an operation that leaves early is taken
  // off too. A copy would erase the same entry twice, hence no copying.
  class Call {
   public:
    Call(Watchdog& watchdog, std::string what, std::optional<Clock::duration> promise = {}) : watchdog_(watchdog) {
      const std::lock_guard lock(watchdog_.mutex_);
      entry_ = watchdog_.calls_.insert(watchdog_.calls_.end(), {std::move(what), Clock::now(), promise});
    }
    ~Call() {
      const std::lock_guard lock(watchdog_.mutex_);
      watchdog_.calls_.erase(entry_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    Watchdog& watchdog_;
    // Iterators of a std::list stay valid while other threads add and remove their entries; with a
    // vector this one would not.
    std::list<Running>::iterator entry_;
  };

 private:
  // Looks four times a second, so a Close with a promise of 2 s is reported at about 2 to 2.25 s.
  // The mutex stays locked during a report: operations that start or end meanwhile wait, and the
  // list printed is of one moment.
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, 250ms, [&] { return stopping_; })) {
      const auto now = Clock::now();
      for (Running& call : calls_) {
        // A broken promise is only reported here and the walk goes on; `Close` itself records the
        // fault once it returns.
        if (call.reported || !call.promise || now - call.since <= *call.promise) continue;
        call.reported = true;
        std::fprintf(stderr, "walk: %s is slower than promised, beside:\n", call.what.c_str());
        PrintCalls(now);
        ShowThreads();
      }
      // The common limit holds for calls with a promise as well. A single call beyond it is enough
      // to end the process.
      if (std::ranges::none_of(calls_, [&](const Running& call) { return now - call.since > limit_; })) continue;
      PrintCalls(now);
      std::fprintf(stderr, "walk: hung\n");
      ShowThreads();
      std::abort();
    }
  }

  void PrintCalls(Clock::time_point now) const {
    for (const Running& call : calls_) {
      std::fprintf(stderr, "walk: %s has run for %.1f s\n", call.what.c_str(),
                   std::chrono::duration<double>(now - call.since).count());
    }
    std::fflush(stderr);
  }

  // A debugger's command, such as "gdb -batch -ex 'thread apply all bt' -p", to which the process id is added.
  static void ShowThreads() {
    // The command runs through the shell while this thread waits for it, so the process is still
    // there with its threads as they hung. Its output goes to stderr, next to the report.
    if (const char* command = std::getenv("ZVMP_WALK_ON_HANG"); command != nullptr && *command != '\0')
      static_cast<void>(std::system(Printed("%s %d 1>&2", command, static_cast<int>(getpid())).c_str()));
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::list<Running> calls_;
  // Declared last, so that the mutex, the condition and the list exist before the thread starts to
  // use them.
  std::thread thread_;
};

// The demo's multiplexes on the scripted tuner, whose signal the walk takes away and whose device it unplugs.
class Air {
 public:
  // Reads both streams into the script, so the demo must already be written to the folder, one
  // file per frequency, such as 474000.ts. The device starts plugged in, in agreement with
  // `plugged_`.
  explicit Air(const std::filesystem::path& demo) : driver_({Device(kScriptedTuner, kCapDvbt | kCapLive)}) {
    driver_.Edit([&](TunerScript& script) {
      for (const uint32_t khz : {kFirstKhz, kLastKhz})
        script.air[khz] = ReadFile(demo / (std::to_string(khz) + ".ts"));
      // 7 * 188 = 1316 bytes, a whole number of transport stream packets.
      script.read_size = kBlockSize;
    });
    SetSignal(true);
  }

  // Pauses the stream, makes tuning fail and changes the reported signal in a single edit, so the
  // three are always set together. Asking twice for the same state changes nothing more.
  void SetSignal(bool present) {
    driver_.Edit([&](TunerScript& script) {
      script.paused = !present;
      // An entry in `results` is what makes tuning fail, and removing it restores the usual
      // answer. The casts to void give both branches one type, as the conditional operator needs.
      present ? void(script.results.erase("TuneFrequency"))
              : void(script.results["TuneFrequency"] = TunerResult::kFailed);
      script.SetProperty(TunerPropertyId::kSignal,
                         TunerSignal{.tuned = present,
                                     .lock = present ? TunerSignal::kLocked : TunerSignal::kNoSignal,
                                     .quality = present ? 80u : 0u});
    });
  }

  // Several walkers may ask for the same state; the second request does nothing, so the driver
  // never gets a second Plug for a device that is in. The lock covers the driver's call too, or
  // the flag and the device could disagree.
  void SetPlugged(bool plugged) {
    const std::lock_guard lock(mutex_);
    if (plugged == plugged_) return;
    plugged_ = plugged;
    plugged ? driver_.Plug(Device(kScriptedTuner, kCapDvbt | kCapLive)) : driver_.Unplug(kScriptedTuner);
  }

 private:
  ScriptedDriver driver_;
  // Plugging in and out take turns, as a bus reports its changes one at a time.
  std::mutex mutex_;
  bool plugged_ = true;
};

// The order matters: the values index `kSourceNames`, and `OpenFrom` takes everything up to
// `kCaptures` as live television.
enum class Source { kScriptedTuner, kCaptures, kStoredStream, kMediaFile, kHttpStream };
constexpr const char* kSourceNames[] = {"Open the scripted tuner", "Open the captures", "Open a stream file",
                                        "Open a media file", "Open an HTTP stream"};

// Sinks, walkers and the test share it, so the mutex is needed for each member. `runs` also holds
// entries such as "Play answered 0x00000000" and "sink: Play", which are counted without a time.
struct Figures {
  std::mutex mutex;
  std::map<int32_t, std::pair<uint64_t, Clock::duration>> closes;    // By the state before: how many, the longest.
  std::map<std::string, std::pair<uint64_t, Clock::duration>> runs;  // How many, and how long in all.
  std::map<uint32_t, uint64_t> events;
  std::vector<std::string> faults;
};

class Walk;

// The player's sink and the scan's: they check what arrives, and react to some of it.
class HostSink final : public ComObject<IEventSink> {
 public:
  explicit HostSink(Walk& walk) : walk_(walk) {}
  HRESULT OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) override;

 private:
  // A plain reference: the walk has to outlive every event, which is why its destructor closes the
  // player first.
  Walk& walk_;
};

// Walker threads draw weighted operations in `Step`, while the library's events come in through
// `HostSink` to `OnEvent` and then `Heard`. `OnEvent` checks them and sometimes answers with an
// operation of its own; `Heard` counts them and wakes the operations that wait for one. Calls on
// the player are made without any lock of the walk's, so that threads and sinks really collide.
class Walk {
 public:
  Walk(uint64_t seed, const std::filesystem::path& folder)
      : folder_(folder),
        watchdog_(std::chrono::seconds(Setting("ZVMP_WALK_STUCK_SECONDS", 30))),
        sink_rng_(seed ^ 0x5EED),
        air_(folder / "air") {
    for (const char* sub : {"records", "snapshots", "shift", "work"})
      std::filesystem::create_directories(folder / sub);
    // The server is handed the file's bytes on the next line, so the clip has to be written first.
    broadcast::WriteClip({}, folder / "clip.mp4");
    http_.emplace(ReadFile(folder / "clip.mp4"));
    EXPECT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), u""), S_OK);
    EXPECT_EQ(manager_->Start(0), S_OK);
    EXPECT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player_.PutVoid()), S_OK);
    // Made once by hand and kept for the whole walk, whereas the contexts of the other sources are
    // looked up at each Open.
    EXPECT_EQ(CoCreateZVSourceContext(media_context_.Put(), u"media", u"Local media", u"",
                                      SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_STORED, 0),
              S_OK);
    const auto settings = player_.As<IPlayerSettings>();
    settings->SetSettingString(ZVMP_PROP_RECORD_FOLDER, FolderText(folder / "records").c_str());
    settings->SetSettingString(ZVMP_PROP_SNAPSHOT_FOLDER, FolderText(folder / "snapshots").c_str());
    settings->SetSettingValue(ZVMP_PROP_RECORD_FILE_SIZE, 1);
    settings->SetSettingValue(ZVMP_PROP_RECORD_TOTAL_SIZE, 3);
  }

  ~Walk() {
    // The members are destroyed in reverse order, so `heard_` and `linger_` go before `player_`.
    // Closing here, while all of them still exist, keeps late events from reaching destroyed ones.
    // The tests for null cover a constructor whose calls failed, since EXPECT does not stop it.
    if (player_) Close("the end");
    if (manager_) manager_->Stop();
  }

  void Run(uint64_t seed, uint64_t operations, uint32_t threads) {
    // One counter for all walkers: 300 operations with 2 threads are 300 in all, not 600.
    std::atomic<uint64_t> next = 0;
    std::vector<std::thread> walkers;
    for (uint32_t index = 0; index < threads; ++index) {
      walkers.emplace_back([&, index] {
        // Each walker has its own sequence: seed 7 gives the generators 7 and 8. How the steps
        // fall to the walkers still depends on the timing.
        std::mt19937_64 rng(seed + index);
        for (uint64_t step; (step = next++) < operations;) {
          Step(rng, Printed("walker %u, step %" PRIu64, index, step));
          if (step % 1000 == 999) std::fprintf(stderr, "walk: %" PRIu64 " operations\n", step + 1);
        }
      });
    }
    for (std::thread& walker : walkers) walker.join();
    // Only after the joins, as a walker could otherwise take the signal or the tuner away again
    // before the last Close.
    air_.SetPlugged(true);
    air_.SetSignal(true);
    Close("the end");
  }

  // What `HostSink` does.
  void OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) {
    // Runs on whichever thread brings the event. The check comes before the reaction, because a
    // reaction such as Open or Close changes the state that the check compares with.
    Check(cookie, code, p1, p2);
    if (code == ZVMP_EV_RECORD_FileClosed || code == ZVMP_EV_SNAPSHOT_Finished) Tidy(p1);
    // An operation called from here may bring events on this same thread before it returns. They
    // are checked but not reacted to, so reactions cannot nest without end.
    thread_local bool reacting = false;
    if (reacting || !Reacts(code)) return;
    uint64_t draw = 0;
    {
      // Sinks may be called on several threads, and the generator is not made for that. The lock
      // ends with the draw, so a slow reaction does not hold up the other sinks.
      const std::lock_guard lock(sink_mutex_);
      draw = sink_rng_();
    }
    if (draw % kReactionOdds != 0) return;
    reacting = true;
    // Seeded with the draw, so that this one number settles both the reaction and its parameters.
    std::mt19937_64 rng(draw);
    // Every draw that gets here is a multiple of 6, and there are 12 reactions: without the
    // division only entries 0 and 6 would ever be chosen. A draw of 30 gives 30 / 6 = 5, which is
    // Pause.
    const auto& reaction = kReactions[(draw / kReactionOdds) % std::size(kReactions)];
    const Watchdog::Call call(watchdog_, Printed("a sink, at event 0x%X, calling %s", code, reaction.name),
                              PromiseOf(reaction));
    (this->*reaction.run)(rng);
    Count(std::string("sink: ") + reaction.name);
    reacting = false;
  }

  // Refers into the walk, so it is valid only as long as the walk; readers take the mutex inside.
  Figures& Results() { return figures_; }

 private:
  using Action = void (Walk::*)(std::mt19937_64&);
  // Only `Step` reads the weight; a reaction is drawn with even odds.
  struct Operation {
    const char* name;
    uint32_t weight;
    Action run;
  };

  void Step(std::mt19937_64& rng, const std::string& where) {
    static const uint32_t total = [] {
      uint32_t sum = 0;
      for (const Operation& operation : kOperations) sum += operation.weight;
      return sum;
    }();
    // Takes the weights off until the pick falls within one. A pick of 3 passes Open (weight 2,
    // leaves 1) and Close (weight 1, leaves 0) and lands on ScanRange. The loop needs no test for
    // the end, because the pick is below the sum of all weights.
    uint32_t pick = static_cast<uint32_t>(rng() % total);
    const Operation* chosen = kOperations;
    while (pick >= chosen->weight) pick -= chosen++->weight;
    const Watchdog::Call call(watchdog_, where + ": " + chosen->name, PromiseOf(*chosen));
    const auto start = Clock::now();
    (this->*chosen->run)(rng);
    Count(chosen->name, Clock::now() - start);
  }

  static std::optional<Clock::duration> PromiseOf(const Operation& operation) {
    // `Close` is overloaded, and the cast selects the form that the table holds.
    if (operation.run == static_cast<Action>(&Walk::Close) || operation.run == &Walk::CloseFromSink)
      return kCloseLimit;
    return std::nullopt;
  }

  void Count(const std::string& name, Clock::duration took = {}) {
    const std::lock_guard lock(figures_.mutex);
    auto& [count, time] = figures_.runs[name];
    ++count;
    time += took;
  }

  // Also leaves the answer in `last_result`, from which the operations made of several steps
  // decide whether waiting is worthwhile.
  void Note(const char* operation, HRESULT result) {
    last_result = result;
    Count(Printed("%s answered 0x%08X", operation, result));
  }

  // Printed at once as well as kept, so that a fault is on record even if the watchdog aborts
  // later. It takes the mutex of the figures, which the caller must therefore not hold.
  void Fault(std::string what) {
    std::fprintf(stderr, "walk: %s\n", what.c_str());
    const std::lock_guard lock(figures_.mutex);
    figures_.faults.push_back(std::move(what));
  }

  // Has two uses: it says which events a sink may answer with an operation, and which ones end a
  // `Linger` early.
  static bool Reacts(uint32_t code) {
    switch (code) {
      case ZVMP_EV_DTV_ConnectResult:
      case ZVMP_EV_DTV_ScanProgress:
      case ZVMP_EV_DTV_ScanStepDone:
      case ZVMP_EV_DTV_ScanComplete:
      case ZVMP_EV_DTV_TuneDone:
      case ZVMP_EV_DTV_SignalStatusChanged:
      case ZVMP_EV_PLAYER_StateChanged:
      case ZVMP_EV_PLAYER_FirstVideoFrame:
      case ZVMP_EV_PLAYER_RunStateChanged:
      case ZVMP_EV_RECORD_FileOpened:
      case ZVMP_EV_SNAPSHOT_Finished:
      case ZVMP_EV_DTV_StreamLost: return true;
      default: return false;
    }
  }

  // What a closed player still says about a call that it was given.
  static bool AnswersACall(uint32_t code) {
    return code == ZVMP_EV_PLAYER_OperationRefused || code == ZVMP_EV_PLAYER_VolumeChanged ||
           code == ZVMP_EV_PLAYER_EqualizerChanged || code == ZVMP_EV_DTV_FolderSettingInvalid;
  }

  // Well formed: nothing after Close has returned, until the next Open; parameters within their ranges.
  void Check(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t) {
    if (cookie != kPlayerCookie && cookie != kScanCookie)
      Fault(Printed("event 0x%X came with cookie %zu", code, cookie));
    // Silence is expected only while no Open or Close is under way and the latest generation is
    // the closed one. At first 0 and 1 differ; an Open raises 1 to 3, a Close then records 3, and
    // from there an event is a fault until the next Open.
    if (opening_or_closing_ == 0 && closed_generation_ == generation_ && !AnswersACall(code)) {
      std::array<char, 32> thread = {};
      // The name shows which of the library's threads brought the late event.
      pthread_getname_np(pthread_self(), thread.data(), thread.size());
      Fault(Printed("event 0x%X (%zu) came on %s after Close had returned", code, p1, thread.data()));
    }
    // The state travels in an unsigned parameter, so it is turned back to signed before it is
    // compared with the range.
    if (code == ZVMP_EV_PLAYER_StateChanged &&
        (static_cast<int32_t>(p1) < kPlayerClosed || static_cast<int32_t>(p1) > kPlayerTimeShiftPaused)) {
      Fault(Printed("state changed to %zu", p1));
    }
    if (code == ZVMP_EV_DTV_TuneDone && p1 > 1) Fault(Printed("tune done with %zu", p1));
    if ((code == ZVMP_EV_RECORD_FileOpened || code == ZVMP_EV_RECORD_FileClosed) && p1 == 0) {
      Fault(Printed("event 0x%X without a file name", code));
    }
  }

  // Recordings and snapshots go, as soon as they are done, so that a long walk fills no disk.
  static void Tidy(uintptr_t file) {
    std::error_code ignored;
    // For a recording `Check` has already faulted a missing name, but a snapshot may finish
    // without one. A file that cannot be removed is no fault of the player's.
    if (file != 0) std::filesystem::remove(Narrow(FromParam<const char16_t>(file)), ignored);
  }

  // Gives null when the player hands out no control; the callers test what they get.
  ComPtr<IDigitalTVControl> Control() const {
    ComPtr<IDigitalTVControl> control;
    player_->GetControl(control.Put());
    return control;
  }
  ComPtr<IChannelScan> Scanner() const { return Control().As<IChannelScan>(); }

  ComPtr<ISourceContext> LiveContext(std::string_view device) const {
    ComPtr<IEnumSourceContext> contexts;
    if (Failed(manager_->EnumSourceContexts(SOURCE_TYPE_DVBT | SOURCE_DELIVERY_LIVE, contexts.Put()))) return {};
    for (ComPtr<ISourceContext> context; contexts->Next(1, context.Put(), nullptr) == S_OK;) {
      std::array<char16_t, kMaxPath> name = {};
      // Goes in by pointer as the room in the buffer, so it is set afresh for each context.
      uint32_t length = name.size();
      if (Succeeded(context->GetName(name.data(), &length)) && Narrow(name.data()) == device) return context;
    }
    return {};
  }

  ComPtr<ISourceContext> Matching(uint32_t type, std::u16string_view standard) const {
    ComPtr<IEnumSourceContext> contexts;
    if (Failed(manager_->EnumSourceContexts(type, contexts.Put()))) return {};
    for (ComPtr<ISourceContext> context; contexts->Next(1, context.Put(), nullptr) == S_OK;) {
      std::array<char16_t, 64> name = {};
      uint32_t length = name.size();
      // An empty standard accepts the first context of the type without asking for its name.
      if (standard.empty() || (Succeeded(context->GetStandard(name.data(), &length)) && name.data() == standard))
        return context;
    }
    return {};
  }

  // The operations.

  void Open(std::mt19937_64& rng) {
    // Live television most often, as it has the most to go wrong.
    constexpr std::array kOdds = {Source::kScriptedTuner, Source::kScriptedTuner, Source::kScriptedTuner,
                                  Source::kCaptures,      Source::kCaptures,      Source::kStoredStream,
                                  Source::kMediaFile,     Source::kHttpStream};
    // Of the eight entries three are the scripted tuner and two the captures, so five Opens in
    // eight are live.
    OpenFrom(kOdds[rng() % kOdds.size()], rng);
  }

  // For a live source the path stays empty, and the player then gets null instead of a path.
  void OpenFrom(Source source, std::mt19937_64& rng) {
    ComPtr<ISourceContext> context;
    std::u16string path;
    switch (source) {
      case Source::kScriptedTuner: context = LiveContext(kScriptedTuner); break;
      case Source::kCaptures: context = LiveContext("captures"); break;
      case Source::kStoredStream:
        context = Matching(SOURCE_TYPE_GENERIC_TS | SOURCE_DELIVERY_STORED, u"");
        path = (folder_ / "air" / (std::to_string(kFirstKhz) + ".ts")).u16string();
        break;
      case Source::kMediaFile:
        context = media_context_;
        path = (folder_ / "clip.mp4").u16string();
        break;
      case Source::kHttpStream:
        context = Matching(SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_NETWORK, u"HTTP");
        path = http_->Url("clip.mp4");
        break;
    }
    if (!context) return;  // Unplugged.
    // Raised before the generation changes, so that `Check` stays quiet throughout the change.
    ++opening_or_closing_;
    // Voids a Close that is under way: one that began at generation 3 finds 4 when it returns and
    // records nothing, as its silence ends with this Open.
    ++generation_;
    Note(kSourceNames[static_cast<size_t>(source)],
         player_->Open(context.Get(), nullptr, path.empty() ? nullptr : path.c_str(), kPlayerCookie, sink_.Get()));
    // A Close on another thread may have taken its turn before this Open and returned while it waited: the player
    // is open again, so the Close's generation is over.
    ++generation_;
    if (const auto settings = player_.As<IPlayerSettings>()) {
      settings->SetSettingString(kSettingWorkFolder, FolderText(folder_ / "work").c_str());
      settings->SetSettingString(ZVMP_PROP_TIMESHIFT_FOLDER, FolderText(folder_ / "shift").c_str());
      settings->SetSettingValue(ZVMP_PROP_TIMESHIFT_LENGTH, 20);
    }
    // Lowered only after the second increase. Earlier, a Close that had returned meanwhile would
    // still match the generation, and the reopened player's events would be reported as late.
    --opening_or_closing_;
    // A host that keeps its channels loads them at once, and may play straight away.
    if (source <= Source::kCaptures && rng() % 2 == 0) {
      LoadChannels(rng);
      if (rng() % 2 == 0) Play(rng);
    }
  }

  void Close(std::mt19937_64&) { Close("a walker"); }

  // `who` appears in the fault and also decides whether silence is expected afterwards, so the
  // text for a sink must stay the same as the one compared below.
  void Close(const char* who) {
    int32_t state = kPlayerClosed;
    // Read before the call, to sort the times by the state that was left. Another thread may
    // change the state in between.
    player_->GetState(&state);
    ++opening_or_closing_;
    // Remembered from before the call, so that an Open on another thread that starts during it can
    // be noticed.
    const uint64_t generation = generation_;
    const auto start = Clock::now();
    player_->Close();
    const auto took = Clock::now() - start;
    // From a sink, Close need not wait for the sink itself to return.
    if (std::string_view(who) != "a sink" && generation_ == generation) closed_generation_ = generation;
    // After `closed_generation_` is set; from here on an event may be judged as coming too late.
    --opening_or_closing_;
    {
      // The block ends the lock before `Fault`, which takes the same mutex and would otherwise
      // hang.
      const std::lock_guard lock(figures_.mutex);
      auto& [count, longest] = figures_.closes[state];
      ++count;
      longest = std::max(longest, took);
    }
    if (took > kCloseLimit) {
      Fault(
          Printed("Close by %s in state %d took %.2f s", who, state, std::chrono::duration<double>(took).count()));
    }
  }

  void CloseFromSink(std::mt19937_64&) { Close("a sink"); }

  void OpenFromSink(std::mt19937_64& rng) {
    // An Open from a sink is also a Close of what was open, with no promise about events still under way.
    ++opening_or_closing_;
    // `OpenFrom` raises the count too, so it goes 1, 2, 1, 0. It thus stays above zero even while
    // the channels are loaded and Play is called after the Open.
    Open(rng);
    --opening_or_closing_;
  }

  void Scan(std::mt19937_64& rng) {
    // Set beforehand so that, when there is no scanner, `ScanAndKeep` does not take an earlier
    // call's S_OK for an answer to this one.
    last_result = E_NOINTERFACE;
    if (const auto scan = Scanner()) {
      Note("ScanRange", scan->ScanRange(kFirstKhz, kLastKhz, rng() % 4 == 0 ? 1000 : kBandwidthKhz, kScanCookie,
                                        scan_sink_.Get()));
    }
  }
  void StopScan(std::mt19937_64&) {
    if (const auto scan = Scanner()) scan->StopScan();
  }
  void Select(std::mt19937_64& rng) {
    last_result = E_NOINTERFACE;
    // Indices run from -1 to 5, so that one below the first and ones past the end of a short list
    // are tried too. The cast comes before the subtraction, which keeps -1 signed.
    if (const auto scan = Scanner())
      Note("SelectServiceByIndex", scan->SelectServiceByIndex(static_cast<int32_t>(rng() % 7) - 1));
  }
  void SelectListed(std::mt19937_64& rng) {
    const auto scan = Scanner();
    ComPtr<IEnumTVServices> services;
    if (!scan || Failed(scan->EnumServices(services.Put()))) return;
    // May skip past the end of the list; Next then gives no service and nothing is selected.
    services->Skip(static_cast<uint32_t>(rng() % 5));
    if (ComPtr<ITVService> service; services->Next(1, service.Put(), nullptr) == S_OK)
      scan->SelectService(service.Get());
  }
  void ReadGuide(std::mt19937_64&) {
    ComPtr<IProgramGuide> guide;
    ComPtr<IEnumTVServices> services;
    if (const auto control = Control(); !control || Failed(control->GetProgramGuide(guide.Put()))) return;
    if (Failed(guide->EnumServices(services.Put()))) return;
    // The services are fetched and dropped: what counts is that reading the list works while other
    // threads change things.
    for (ComPtr<ITVService> service; services->Next(1, service.Put(), nullptr) == S_OK;) {
    }
    int32_t index = 0;
    ComPtr<ITVService> current;
    if (const auto scan = Scanner()) scan->GetCurrentService(&index, current.Put());
  }
  void SaveChannels(std::mt19937_64&) {
    if (const auto scan = Scanner()) scan->SaveChannelList(FolderText(folder_ / "work").c_str());
  }
  // Reads the folder that `SaveChannels` writes, so a list kept by one walker serves the others as
  // well.
  void LoadChannels(std::mt19937_64&) {
    if (const auto scan = Scanner())
      Note("LoadChannelList", scan->LoadChannelList(FolderText(folder_ / "work").c_str()));
  }
  void SignalTest(std::mt19937_64& rng) {
    const auto test = Control().As<ISignalTest>();
    if (!test) return;
    rng() % 2 ? test->StartSignalTest(kFirstKhz, kBandwidthKhz) : test->StopSignalTest();
  }

  void Watch(std::mt19937_64& rng) {
    const std::initializer_list<uint32_t> tuned = {ZVMP_EV_DTV_TuneDone};
    const std::initializer_list<uint32_t> shown = {ZVMP_EV_PLAYER_FirstVideoFrame, ZVMP_EV_PLAYER_FirstAudioFrame};
    // Counted before the request, as the event may arrive before the call even returns; counted
    // afterwards it would be missed, and the wait would run its full two seconds.
    uint64_t seen = HeardOf(tuned);
    Select(rng);
    if (last_result == S_OK) AwaitMore(tuned, seen, 2s);
    seen = HeardOf(shown);
    Play(rng);
    if (last_result == S_OK) AwaitMore(shown, seen, 2s);
  }
  // A recording needs live television on the screen, which a walk of single steps seldom reaches.
  void RecordLive(std::mt19937_64& rng) {
    // The waits below add up to at most 2 + 6 + 2 + 2 + 2 = 14 s. The limit for a hung operation
    // has to be well above that, or a slow but sound run would be aborted.
    const std::initializer_list<uint32_t> opened = {ZVMP_EV_RECORD_FileOpened};
    const std::initializer_list<uint32_t> connected = {ZVMP_EV_DTV_ConnectResult};
    uint64_t seen = HeardOf(connected);
    OpenFrom(rng() % 2 == 0 ? Source::kScriptedTuner : Source::kCaptures, rng);
    AwaitMore(connected, seen, 2s);
    LoadChannels(rng);
    // Without a list that loads, the channels are scanned and saved, so that later visits can load
    // them instead.
    if (last_result != S_OK) ScanAndKeep(rng);
    Watch(rng);
    seen = HeardOf(opened);
    Record(rng);
    if (last_result == S_OK) AwaitMore(opened, seen, 2s);
  }
  void ScanAndKeep(std::mt19937_64& rng) {
    // Either event ends the wait, so a failed scan does not cost the whole six seconds.
    const std::initializer_list<uint32_t> ended = {ZVMP_EV_DTV_ScanComplete, ZVMP_EV_DTV_ScanFailed};
    const uint64_t seen = HeardOf(ended);
    Scan(rng);
    if (last_result == S_OK && AwaitMore(ended, seen, 6s)) SaveChannels(rng);
  }
  void Play(std::mt19937_64&) { Note("Play", player_->Play()); }
  void Pause(std::mt19937_64&) { player_->Pause(); }
  void Resume(std::mt19937_64&) { player_->Resume(); }
  void Stop(std::mt19937_64&) { player_->Stop(); }
  void Look(std::mt19937_64&) {
    int32_t state = 0;
    uint32_t allowed = 0;
    player_->GetState(&state);
    player_->GetUOPs(&allowed, nullptr);
  }
  void Volume(std::mt19937_64& rng) {
    // Covers 0 to 100, both included.
    if (const auto settings = player_.As<IPlayerSettings>())
      settings->SetSettingValue(ZVMP_PROP_VOLUME, static_cast<int32_t>(rng() % 101));
  }
  void Seek(std::mt19937_64& rng) {
    if (const auto position = player_.As<IPlaybackPosition>())
      position->Seek({.second = static_cast<uint16_t>(rng() % 4)});
  }
  void Thumbnail(std::mt19937_64& rng) {
    if (const auto position = player_.As<IPlaybackPosition>())
      position->GetThumbnail({.second = static_cast<uint16_t>(rng() % 3)}, static_cast<uint32_t>(rng() % 2));
  }
  void Trick(std::mt19937_64& rng) {
    if (const auto trick = player_.As<ITrickPlay>()) {
      const uint32_t kind = rng() % 3;
      kind == 0 ? trick->ForwardScan(2000) : kind == 1 ? trick->BackwardScan(2000) : trick->StepFrame();
    }
  }
  void Record(std::mt19937_64&) {
    if (const auto recording = player_.As<IRecording>()) Note("StartRecording", recording->StartRecording());
  }
  void StopRecord(std::mt19937_64&) {
    if (const auto recording = player_.As<IRecording>()) recording->StopRecording();
  }
  void TimeShift(std::mt19937_64&) {
    if (const auto shift = player_.As<ITimeShift>()) Note("StartTimeShift", shift->StartTimeShift(0));
  }
  void StopTimeShift(std::mt19937_64&) {
    if (const auto shift = player_.As<ITimeShift>()) shift->StopTimeShift();
  }
  // Two of the three moves are calls on the player itself, yet all are left out when it offers no
  // time shift.
  void ShiftAround(std::mt19937_64& rng) {
    const auto shift = player_.As<ITimeShift>();
    if (!shift) return;
    const uint32_t kind = rng() % 3;
    kind == 0 ? player_->PauseLive() : kind == 1 ? player_->ResumeLive() : shift->SeekTimeShift(nullptr, 500);
  }
  void Snapshot(std::mt19937_64&) {
    if (const auto snapshot = player_.As<ISnapshot>()) snapshot->TakeSnapshot();
  }
  void LoseSignal(std::mt19937_64&) { air_.SetSignal(false); }
  void RegainSignal(std::mt19937_64&) { air_.SetSignal(true); }
  void Unplug(std::mt19937_64&) { air_.SetPlugged(false); }
  void Plug(std::mt19937_64&) { air_.SetPlugged(true); }
  // Lets the sources and the engine move on; the wait ends early at the next event that a sink would react to.
  void Linger(std::mt19937_64& rng) {
    std::unique_lock lock(linger_mutex_);
    // Read under the lock that the wait gives up only while asleep, so an event cannot slip in
    // between unnoticed.
    const uint64_t seen = reactive_events_;
    linger_.wait_for(lock, std::chrono::milliseconds(rng() % 300), [&] { return reactive_events_ != seen; });
  }
  // As a host waits for what it asked for, but no longer than `most`: the walk does not count on it.
  uint64_t HeardOf(std::initializer_list<uint32_t> codes) {
    const std::lock_guard lock(linger_mutex_);
    return CountOf(codes);
  }
  // False means that the time ran out. The counts are common to all walkers, so an event caused by
  // another thread's call ends the wait just as well.
  bool AwaitMore(std::initializer_list<uint32_t> codes, uint64_t seen, std::chrono::milliseconds most) {
    std::unique_lock lock(linger_mutex_);
    return linger_.wait_for(lock, most, [&] { return CountOf(codes) != seen; });
  }
  // The caller holds `linger_mutex_`. The waits run their condition with it locked, so they must
  // call this and not `HeardOf`, which would lock it a second time.
  uint64_t CountOf(std::initializer_list<uint32_t> codes) const {
    uint64_t sum = 0;
    for (const uint32_t code : codes) sum += heard_.contains(code) ? heard_.at(code) : 0;
    return sum;
  }

 public:
  // The two mutexes are taken one after the other and never together, so no order between them has
  // to be kept.
  void Heard(uint32_t code) {
    {
      const std::lock_guard lock(figures_.mutex);
      ++figures_.events[code];
    }
    {
      const std::lock_guard lock(linger_mutex_);
      ++heard_[code];
      if (Reacts(code)) ++reactive_events_;
    }
    linger_.notify_all();
  }

 private:
  // What the last call that was noted on this thread answered.
  static inline thread_local HRESULT last_result = S_OK;

  // The weights add up to 90, so Close comes up about once in 90 steps and linger 12 times.
  // Plugging in weighs twice as much as unplugging, so an absent tuner tends to come back soon.
  static constexpr Operation kOperations[] = {
      {"Open", 2, &Walk::Open},
      {"Close", 1, &Walk::Close},
      {"ScanRange", 2, &Walk::Scan},
      {"scan and save", 3, &Walk::ScanAndKeep},
      {"StopScan", 2, &Walk::StopScan},
      {"SelectServiceByIndex", 4, &Walk::Select},
      {"watch a channel", 6, &Walk::Watch},
      {"SelectService", 3, &Walk::SelectListed},
      {"read the guide", 2, &Walk::ReadGuide},
      {"SaveChannelList", 1, &Walk::SaveChannels},
      {"LoadChannelList", 3, &Walk::LoadChannels},
      {"signal test", 1, &Walk::SignalTest},
      {"Play", 8, &Walk::Play},
      {"Pause", 3, &Walk::Pause},
      {"Resume", 2, &Walk::Resume},
      {"Stop", 3, &Walk::Stop},
      {"GetState", 2, &Walk::Look},
      {"volume", 1, &Walk::Volume},
      {"Seek", 2, &Walk::Seek},
      {"GetThumbnail", 1, &Walk::Thumbnail},
      {"trick play", 1, &Walk::Trick},
      {"StartRecording", 4, &Walk::Record},
      {"record live television", 1, &Walk::RecordLive},
      {"StopRecording", 2, &Walk::StopRecord},
      {"StartTimeShift", 4, &Walk::TimeShift},
      {"StopTimeShift", 2, &Walk::StopTimeShift},
      {"time-shift moves", 2, &Walk::ShiftAround},
      {"TakeSnapshot", 3, &Walk::Snapshot},
      {"lose the signal", 2, &Walk::LoseSignal},
      {"regain the signal", 2, &Walk::RegainSignal},
      {"unplug the tuner", 1, &Walk::Unplug},
      {"plug the tuner in", 2, &Walk::Plug},
      {"linger", 12, &Walk::Linger},
  };
  // Open and Close have forms of their own here, which expect no silence afterwards. None of these
  // waits for an event: a sink that did would not return, and its own event is counted only after
  // the reaction.
  static constexpr Operation kReactions[] = {
      {"Close", 1, &Walk::CloseFromSink},
      {"Open", 1, &Walk::OpenFromSink},
      {"StopScan", 1, &Walk::StopScan},
      {"ScanRange", 1, &Walk::Scan},
      {"Play", 1, &Walk::Play},
      {"Pause", 1, &Walk::Pause},
      {"Stop", 1, &Walk::Stop},
      {"SelectServiceByIndex", 1, &Walk::Select},
      {"StopRecording", 1, &Walk::StopRecord},
      {"StartTimeShift", 1, &Walk::TimeShift},
      {"TakeSnapshot", 1, &Walk::Snapshot},
      {"GetState", 1, &Walk::Look},
  };

  const std::filesystem::path folder_;
  Figures figures_;
  Watchdog watchdog_;
  std::mutex sink_mutex_;
  std::mt19937_64 sink_rng_;
  Air air_;
  std::optional<HttpServer> http_;
  ComPtr<ISourceDeviceManager> manager_;
  ComPtr<IMediaPlayerControl> player_;
  ComPtr<ISourceContext> media_context_;
  // Both sinks lead to the same walk; the cookie tells their events apart.
  const ComPtr<HostSink> sink_ = MakeObject<HostSink>(*this);
  const ComPtr<HostSink> scan_sink_ = MakeObject<HostSink>(*this);
  // For the check that nothing comes after Close.
  std::atomic<int> opening_or_closing_ = 0;
  std::atomic<uint64_t> generation_ = 1;
  // Starts different from `generation_`, so that events before the first Close are not taken for
  // late ones.
  std::atomic<uint64_t> closed_generation_ = 0;
  std::mutex linger_mutex_;
  std::condition_variable linger_;
  uint64_t reactive_events_ = 0;
  std::map<uint32_t, uint64_t> heard_;
};

// Defined down here because it needs the whole of `Walk`. The event is counted last, so a walker
// that waits for it wakes after the sink has checked it and reacted.
HRESULT HostSink::OnEvent(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) {
  walk_.OnEvent(cookie, code, p1, p2);
  walk_.Heard(code);
  return S_OK;
}

// Writes the demo, sets the environment, runs the walk and prints the figures. The walk passes if
// no fault was recorded; a hang never gets this far, as the watchdog aborts the process.
TEST(Walk, KeepsEveryPromiseWhileTheHostAndTheAirMisbehave) {
  const uint64_t seed = Setting("ZVMP_WALK_SEED", static_cast<uint64_t>(Clock::now().time_since_epoch().count()));
  const uint64_t operations = Setting("ZVMP_WALK_OPERATIONS", 300);
  const auto threads = static_cast<uint32_t>(Setting("ZVMP_WALK_THREADS", 2));
  std::printf("ZVMP_WALK_SEED=%" PRIu64 " ZVMP_WALK_OPERATIONS=%" PRIu64 " ZVMP_WALK_THREADS=%u\n", seed,
              operations, threads);
  // Flushed at once, as an abort would lose buffered output and with it the seed.
  std::fflush(stdout);

  const TempFolder folder;
  // Before the walk is built, since `Air` reads these files in its constructor.
  broadcast::WriteDemo("dvb-t", folder / "air", broadcast::MakeTime(2026, 1, 31, 20));
  // The environment is set before the walk starts any thread, because changing it while another
  // thread reads it is not safe.
  setenv("ZVMP_AIR", (folder / "air").c_str(), 1);
  setenv("ZVMP_AIR_SPEED", "1", 1);
  // A proxy from the environment could come between the player and the test's own HTTP server.
  unsetenv("http_proxy");

  Figures* figures = nullptr;
  std::optional<Walk> walk;
  walk.emplace(seed, folder.Path());
  walk->Run(seed, operations, threads);
  figures = &walk->Results();
  {
    // The device manager still runs and the sinks still exist, so the figures are read under their
    // lock even though the walkers have ended.
    const std::lock_guard lock(figures->mutex);
    for (const auto& [state, close] : figures->closes) {
      // Here the second value is the longest single Close, while for the runs below it is the sum
      // of all times.
      std::printf("Close in state %2d: %6" PRIu64 " times, the longest %.3f s\n", state, close.first,
                  std::chrono::duration<double>(close.second).count());
    }
    for (const auto& [name, run] : figures->runs) {
      std::printf("%8" PRIu64 " %8.1f s  %s\n", run.first, std::chrono::duration<double>(run.second).count(),
                  name.c_str());
    }
    for (const auto& [code, count] : figures->events) std::printf("%8" PRIu64 "  event 0x%X\n", count, code);
    EXPECT_THAT(figures->faults, testing::IsEmpty());
  }
  // Ends the walk, and with it the memory that `figures` points to, while the folder with its
  // files still exists.
  walk.reset();
}

}  // namespace
}  // namespace zvmp::test
