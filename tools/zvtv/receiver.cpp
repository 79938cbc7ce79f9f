#include "receiver.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace zvtv {
namespace {

using namespace std::chrono_literals;

constexpr EventWatch::Duration kPatience = 30s;

// On standard error: a line for each multiplex, and on a terminal a running one between them.
class ScanProgress {
 public:
  void operator()(uintptr_t, uintptr_t p2) {
    const ScanStatus& status = *FromParam<const ScanStatus>(p2);
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "Scanning %3u %%\r", status.percent);
    if (status.services_found <= services_) return;
    const uint32_t found = status.services_found - services_;
    if (status.steps_done == 0) {
      // DVB-H does not tell where it is.
      std::fprintf(stderr, "Scanning: %u found\n", found);
    } else if (status.frequency == 0) {
      std::fprintf(stderr, "Scanning %3u %%: %u found on channel %u\n", status.percent, found, status.channel);
    } else {
      std::fprintf(stderr, "Scanning %3u %%: %u found at %.3f MHz\n", status.percent, found,
                   status.frequency / 1000.0);
    }
    services_ = status.services_found;
  }

 private:
  uint32_t services_ = 0;
};

// Whether a capture has played through once since this was made: the file tuner's live devices tell, as their
// position, how long they had played since their tune when they last came round to the start of their file. A
// source that tells no position, such as a real tuner, never has.
class CaptureRound {
 public:
  explicit CaptureRound(const ComPtr<IDigitalTVControl>& control) {
    control->GetSourceDevice(device_.Put());
    start_ = Position();
  }

  bool IsCapture() const { return start_.has_value(); }
  bool IsDone() {
    const std::optional<uint64_t> now = Position();
    if (!start_ || !now) return false;
    if (*now < *start_) start_ = now;  // Tuned again since, and so at the start of the capture.
    return *now > *start_;
  }

 private:
  std::optional<uint64_t> Position() const {
    SYSTEMTIME time;
    if (!device_ || Failed(device_->GetValue(DEVPROP_SeekPosition, &time))) return std::nullopt;
    return ((uint64_t{time.hour} * 60 + time.minute) * 60 + time.second) * 1000 + time.milliseconds;
  }

  ComPtr<ISourceDevice> device_;
  std::optional<uint64_t> start_;
};

// "at 474.000 MHz" for "DVB-T://474000KHz/8000KHz/", "on channel 14" for "ATSC://CH14/", else "of" the locator.
std::string MultiplexName(const std::string& locator) {
  const auto number_between = [&](std::string_view before, std::string_view after) -> std::optional<uint32_t> {
    const size_t from = locator.find(before), to = locator.find(after, from + before.size());
    uint32_t number = 0;
    if (from == std::string::npos || to == std::string::npos) return std::nullopt;
    const char* const end = locator.data() + to;
    if (std::from_chars(locator.data() + from + before.size(), end, number).ptr != end) return std::nullopt;
    return number;
  };
  char text[32];
  if (const auto khz = number_between("://", "KHz/")) {
    std::snprintf(text, sizeof text, "at %.3f MHz", *khz / 1000.0);
  } else if (const auto channel = number_between("://CH", "/")) {
    std::snprintf(text, sizeof text, "on channel %u", *channel);
  } else {
    return "of " + locator;
  }
  return text;
}

int32_t Discard(void*, uint32_t, const uint8_t*, int32_t size, uint32_t* taken) {
  *taken = static_cast<uint32_t>(std::max(size, 0));
  return 1;
}

}  // namespace

Sources::Sources(const std::u16string& module_folder) {
  Check(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), module_folder.c_str()),
        "make the device manager");
  Check(manager_->Start(0), "look for tuners");
}

std::vector<ComPtr<ISourceContext>> Sources::Matching(uint32_t type_mask) const {
  ComPtr<IEnumSourceContext> enumerator;
  Check(manager_->EnumSourceContexts(type_mask, enumerator.Put()), "list the sources");
  std::vector<ComPtr<ISourceContext>> contexts;
  for (ComPtr<ISourceContext> context; enumerator->Next(1, context.Put(), nullptr) == S_OK;)
    contexts.push_back(context);
  return contexts;
}

Player::Player() { Check(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player_.PutVoid()), "make the player"); }

HRESULT Player::Open(ISourceContext* context, const char16_t* path, const std::string& subject) {
  const HRESULT opened = player_->Open(context, nullptr, path, 0, events_.Get());
  // One that failed to connect has said so, with its reason.
  const HRESULT connected = ResultFromParam(events_->P1(ZVMP_EV_DTV_ConnectResult));
  if (Failed(opened) && events_->Count(ZVMP_EV_DTV_ConnectResult) > 0 && Failed(connected)) return connected;
  Check(opened, "open the source");
  const auto answered = [&] { return events_->Count(ZVMP_EV_DTV_ConnectResult) > 0; };
  if (!events_->WaitUntilShown(kPatience, answered, subject, "the source to answer"))
    throw Failure("the source does not answer");
  return ResultFromParam(events_->P1(ZVMP_EV_DTV_ConnectResult));
}

std::string Player::Ending() const {
  if (events_->Count(ZVMP_EV_DTV_StreamLost) > 0) return "the stream was lost";
  return events_->Count(ZVMP_EV_PLAYER_RunStateChanged) > 0 ? "the stream ended" : "";
}

void MakeFolder(const std::filesystem::path& folder) {
  const auto failure = AskDisk<std::string>([folder] {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot make the folder " + folder.string() + ": " + error.message();
    if (!std::filesystem::is_directory(folder, error)) return folder.string() + " is no folder";
    // A folder that is there may still take no file: read-only, or another user's.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
      return "cannot write into " + folder.string() + ": " + std::generic_category().message(errno);
    // Root passes that check also where no file can be, as in /proc and /sys, so one is made and removed.
    std::string probe = (folder / ".zvtv-XXXXXX").string();
    const int made = mkstemp(probe.data());
    if (made < 0) {
      const int error = errno;
      return "cannot make a file in " + folder.string() + ": " + std::generic_category().message(error);
    }
    close(made);
    unlink(probe.c_str());
    return std::string();
  });
  if (!failure) throw Failure("the disk of " + folder.string() + " does not answer");
  if (!failure->empty()) throw Failure(*failure);
}

void Player::SetFolder(uint32_t setting, const std::filesystem::path& folder) {
  MakeFolder(folder);
  const std::u16string text = (std::filesystem::absolute(folder) / "").u16string();
  Check(Require<IPlayerSettings>(player_)->SetSettingString(setting, text.c_str()), "use " + folder.string());
}

ComPtr<IDigitalTVControl> Player::Control() const {
  ComPtr<IDigitalTVControl> control;
  Check(player_->GetControl(control.Put()), "get the source's control");
  return control;
}

Receiver::Receiver(const Options& options) : options_(options) {
  GoOnAir(options, scratch_.Path() / "air");
  sources_.emplace(ModuleFolderFor(options.Country(), scratch_.Path() / "modules"));
  auto contexts = sources_->Matching(options.standard->source_type | SOURCE_DELIVERY_LIVE);
  if (const std::string_view device = options.standard->device; !device.empty())
    std::erase_if(contexts,
                  [&](const auto& context) { return TextOf(context, &ISourceContext::GetName) != device; });
  if (contexts.empty()) throw Failure("there is no tuner for " + std::string(options.standard->name));
  // DVB-H and ATSC-M/H say E_ACCESSDENIED when there is no path to scan for, and are connected all the same.
  if (const HRESULT connected = player_.Open(contexts.front().Get()); connected != E_ACCESSDENIED)
    Check(connected, "connect to " + TextOf(contexts.front(), &ISourceContext::GetFriendlyName));
  // A host that keeps its channel list gives a lasting folder here, before the scan.
  player_.SetFolder(kSettingWorkFolder, scratch_.Path() / "work");
  scan_ = Require<IChannelScan>(player_.Control());
}

void Receiver::Scan() {
  EventWatch& events = player_.Events();
  if (!options_.json) events.Handle(ZVMP_EV_DTV_ScanStepDone, ScanProgress());
  Check(options_.standard->start_scan(*scan_, options_), "start the scan");
  events.WaitUntil(EventWatch::kNoTimeout, [&] {
    return events.Count(ZVMP_EV_DTV_ScanComplete) + events.Count(ZVMP_EV_DTV_ScanFailed) > 0;
  });
  if (!options_.json && isatty(STDERR_FILENO)) std::fputs("\033[K", stderr);
  if (events.Count(ZVMP_EV_DTV_ScanFailed) > 0) throw Failure("the scan failed");
  // An ATSC-M/H scan goes on until it is stopped, also after its last event.
  scan_->StopScan();
  if (Services().empty()) throw Failure("no services");
}

std::vector<ComPtr<ITVService>> Receiver::Services() const {
  ComPtr<IProgramGuide> guide;
  Check(player_.Control()->GetProgramGuide(guide.Put()), "get the guide");
  return ItemsOf(guide, &IProgramGuide::EnumServices);
}

void Receiver::Select(ITVService* service) {
  EventWatch& events = player_.Events();
  const uint64_t seen = events.Count(ZVMP_EV_DTV_TuneDone);
  Check(scan_->SelectService(service), "select the service");
  if (!events.WaitFor(ZVMP_EV_DTV_TuneDone, kPatience, seen) || events.P1(ZVMP_EV_DTV_TuneDone) != 0) {
    throw Failure("cannot tune to the service");
  }
}

// A scan stops at the service tables. Programs arrive while a service of their multiplex is selected and its
// stream is taken, for which a callback will do in place of playing.
void Receiver::CollectPrograms() {
  if (options_.standard->programs == Programs::kNone) {
    if (!options_.json) {
      std::fprintf(stderr, "The library reads no programs of %s, only its services\n",
                   std::string(options_.standard->name).c_str());
    }
    return;
  }
  const ComPtr<IDigitalTVControl> control = player_.Control();
  const DataSourceCallback discard = {Discard};
  Check(control->SetProperty(DTVPROP_DataSourceCallback, &discard, sizeof discard), "take the stream");
  std::set<std::string> multiplexes;
  for (const ComPtr<ITVService>& service : Services()) {
    const std::string locator = TextOf(service, &ITVService::GetText3);
    const std::string multiplex = locator.substr(0, locator.find('?'));
    if (!multiplexes.insert(multiplex).second) continue;
    const uint64_t reports = player_.Events().Count(ZVMP_EV_PGD_ProgramsComplete);
    Select(service.Get());
    AwaitPrograms(reports, multiplex);
  }
}

void Receiver::AwaitPrograms(uint64_t reports, const std::string& multiplex) {
  EventWatch& events = player_.Events();
  CaptureRound round(player_.Control());
  const Programs programs = options_.standard->programs;
  const auto complete = [&] { return events.Count(ZVMP_EV_PGD_ProgramsComplete) > reports; };
  // Those of the multiplex's services.
  const auto count = [&] {
    int32_t held = 0;
    for (const ComPtr<ITVService>& service : Services()) {
      if (TextOf(service, &ITVService::GetText3).starts_with(multiplex)) held += service->GetProgramCount();
    }
    return held;
  };
  WaitProgress progress(!options_.json, "Programs " + MultiplexName(multiplex));
  const auto counted = [&] {
    const int32_t now = count();
    progress.Tick(std::to_string(now) + " so far");
    return now;
  };
  const auto stop = [&](const char* why) { progress.End(std::to_string(count()) + " programs, " + why); };
  const auto end = std::chrono::steady_clock::now() + kLongestGuideWait;
  const auto left = [&] {
    return std::chrono::duration_cast<EventWatch::Duration>(end - std::chrono::steady_clock::now());
  };
  char quiet[48];
  std::snprintf(quiet, sizeof quiet, "%.1f s pass without another program",
                std::chrono::duration<double>(kGuideQuietTime).count());

  // The report comes once the guide holds the programs. A capture has sent all that it holds once it has played
  // through, and present and following programs come round every few seconds once the first has come.
  const bool awaits_report = programs == Programs::kReportedComplete;
  const bool awaits_first = programs == Programs::kPresentFollowing;
  if (awaits_report || round.IsCapture()) {
    const std::string until = awaits_report ? std::string("until the library reports them complete") +
                                                  (round.IsCapture() ? ", or the capture has played through" : "")
                              : awaits_first ? std::string("for the present and following ones, until ") + quiet
                                             : std::string("until the capture has played through, and ") + quiet;
    progress.Begin(until);
    const bool ended = events.WaitUntil(left(), [&] {
      const int32_t now = counted();
      return complete() || round.IsDone() || (awaits_first && now > 0);
    });
    if (ended && complete()) {
      stop("complete");
      return;
    }
  } else {
    progress.Begin(std::string("until ") + quiet);
  }
  // What came last may have yet to reach the guide, which is refreshed at its own pace: each wait ends at the
  // `ZVMP_EV_PGD_ProgramUpdate` that brings more.
  for (int32_t known = count(); left() > EventWatch::Duration::zero(); known = count()) {
    if (!events.WaitUntil(std::min(kGuideQuietTime, left()), [&] { return complete() || counted() > known; })) {
      stop("and no more");
      return;
    }
    if (complete()) {
      stop("complete");
      return;
    }
  }
  stop("after the longest wait");
}

}  // namespace zvtv
