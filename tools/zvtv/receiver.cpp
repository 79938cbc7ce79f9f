#include "receiver.h"

#include <unistd.h>

#include <cstdio>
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

void Player::Open(ISourceContext* context, const char16_t* path) {
  Check(player_->Open(context, nullptr, path, 0, events_.Get()), "open the source");
  if (!events_->WaitFor(ZVMP_EV_DTV_ConnectResult, kPatience)) throw Failure("the source does not answer");
  const HRESULT result = ResultFromParam(events_->P1(ZVMP_EV_DTV_ConnectResult));
  // DVB-H and ATSC-M/H say this when there is no path to scan for, and are connected all the same.
  if (path != nullptr || result != E_ACCESSDENIED) Check(result, "connect to the source");
}

void Player::SetFolder(uint32_t setting, const std::filesystem::path& folder) {
  // Throws the system's reason when the folder cannot be made.
  const auto made = AskDisk<bool>([folder] {
    std::filesystem::create_directories(folder);
    return true;
  });
  if (!made) throw Failure("the disk of " + folder.string() + " does not answer");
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
  sources_.emplace(ModuleFolderFor(options.country, scratch_.Path() / "modules"));
  auto contexts = sources_->Matching(options.standard->source_type | SOURCE_DELIVERY_LIVE);
  if (const std::string_view device = options.standard->device; !device.empty())
    std::erase_if(contexts,
                  [&](const auto& context) { return TextOf(context, &ISourceContext::GetName) != device; });
  if (contexts.empty()) throw Failure("there is no tuner for " + std::string(options.standard->name));
  player_.Open(contexts.front().Get());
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
  const ComPtr<IDigitalTVControl> control = player_.Control();
  const DataSourceCallback discard = {Discard};
  Check(control->SetProperty(DTVPROP_DataSourceCallback, &discard, sizeof discard), "take the stream");
  std::set<std::string> multiplexes;
  for (const ComPtr<ITVService>& service : Services()) {
    const std::string locator = TextOf(service, &ITVService::GetText3);
    if (!multiplexes.insert(locator.substr(0, locator.find('?'))).second) continue;
    const uint64_t reports = player_.Events().Count(ZVMP_EV_PGD_ProgramsComplete);
    Select(service.Get());
    AwaitPrograms(reports);
  }
}

void Receiver::AwaitPrograms(uint64_t reports) {
  EventWatch& events = player_.Events();
  CaptureRound round(player_.Control());
  const auto complete = [&] { return events.Count(ZVMP_EV_PGD_ProgramsComplete) > reports; };
  const auto end = std::chrono::steady_clock::now() + kLongestGuideWait;
  const auto left = [&] {
    return std::chrono::duration_cast<EventWatch::Duration>(end - std::chrono::steady_clock::now());
  };
  // The report comes once the guide holds the programs.
  if ((options_.standard->reports_programs_complete || round.IsCapture()) &&
      events.WaitUntil(kLongestGuideWait, [&] { return complete() || round.IsDone(); }) && complete()) {
    return;
  }
  // What came last may have yet to reach the guide, which is refreshed at its own pace: each wait ends at the
  // `ZVMP_EV_PGD_ProgramUpdate` that brings more.
  const auto count = [this] {
    int32_t programs = 0;
    for (const ComPtr<ITVService>& service : Services()) programs += service->GetProgramCount();
    return programs;
  };
  for (int32_t known = count(); left() > EventWatch::Duration::zero(); known = count()) {
    if (!events.WaitUntil(std::min(kGuideQuietTime, left()), [&] { return complete() || count() > known; }) ||
        complete())
      return;
  }
}

}  // namespace zvtv
