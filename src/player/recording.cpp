/*
 * Starts and stops run as user operations of the core, and each plan takes a new number. A start
 * applies the settings, hands the recorder a plan and, where the present state permits playing,
 * brings the engine up with its outputs suspended. The writer's reports come back through the gate
 * of the source that the plan was made for. A report that ends the recording posts a stop request
 * with its number, which is compared with the latest number in a later turn.
 */
#include "player/recording.h"

#include "framework/containers.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

constexpr uint32_t kMostPids = 64;
constexpr uint64_t kKilobyte = 1 << 10;
constexpr uint64_t kMegabyte = 1 << 20;
// A FAT32 file stays below this.
constexpr uint64_t kFourGigabytes = 4096 * kMegabyte;
constexpr char16_t kDefaultMp4Extension[] = u"3gp";

struct ReportRule {
  RecorderCode code;
  uint32_t event;
  bool ends_recording;
};

// `RecorderEventCallback` dereferences the row it finds, so each code that the recorder reports
// needs one here.
constexpr ReportRule kReportRules[] = {
    {RecorderCode::kTotalLimit, ZVMP_EV_RECORD_TotalLimit, true},
    {RecorderCode::kDiskFull, ZVMP_EV_RECORD_DiskFull, true},
    {RecorderCode::kFileOpened, ZVMP_EV_RECORD_FileOpened, false},
    {RecorderCode::kFolderFailed, ZVMP_EV_RECORD_FolderFailed, false},
    {RecorderCode::kFileClosed, ZVMP_EV_RECORD_FileClosed, false},
    {RecorderCode::kOpenFailed, ZVMP_EV_RECORD_OpenFailed, true},
    {RecorderCode::kWriteFailed, ZVMP_EV_RECORD_WriteFailed, true},
};

// `count` goes in as the room and comes back as the number of entries. The cap keeps `resize` from
// adding zero PIDs when the service counts more than fit: for 70, the list stays at 64. A service
// without the interface, or a failed call, gives an empty list.
std::vector<uint32_t> PidsOf(ITVService* service) {
  std::vector<uint32_t> pids(kMostPids);
  uint32_t count = kMostPids;
  const auto stream = Query<ITSTVService>(service);
  pids.resize(stream && Succeeded(stream->GetPidList(pids.data(), &count)) ? std::min(count, kMostPids) : 0);
  return pids;
}

}  // namespace

HRESULT Recording::StartRecording() {
  return core_.UserOperation(ZVMP_UOP_RECORD, [this](OpenSource& source) { return Start(source); });
}

HRESULT Recording::Start(const OpenSource& source) {
  if (recorder_.IsActive()) return E_ACCESSDENIED;
  // Before the plan is made, since this tells the sinks of folders that are in the way, and they
  // may change settings or close the source in answer.
  settings_.ApplyAll();
  // A sink that heard of the settings may have closed the source, and a Close may be waiting for the turn.
  const auto service = core_.IsOpen(source) && !source.IsClosing() ? source.CurrentService() : nullptr;
  if (!service || !recorder_.Prepare(MakePlan(source, *service))) return E_FAIL;

  const HRESULT result =
      Guarded([&] { return core_.state.Mask() & ZVMP_UOP_PLAY ? RestartEngineUnseen(source) : S_OK; });
  // The recorder has been prepared by now, so it is stopped again; the caller gets the engine's
  // failure, not the result of that stop.
  if (Failed(result)) {
    StopRecorder();
    return result;
  }
  core_.SetState(source, kPlayerRecording);
  return S_OK;
}

// The engine is not playing at normal speed.
HRESULT Recording::RestartEngineUnseen(const OpenSource& source) {
  bridge_.CloseEngine(EngineBridge::kIfPluginAgrees);
  if (const HRESULT opened = bridge_.OpenEngine(source); Failed(opened)) return opened;
  if (const HRESULT started = bridge_.EnginePlay(source); Failed(started)) return started;
  core_.outputs.Suspend(Outputs::kAudio);
  core_.outputs.Suspend(Outputs::kVideo);
  return S_OK;
}

RecordingPlan Recording::MakePlan(const OpenSource& source, ITVService& service) {
  // Widened before it is multiplied: 4096 megabytes are 4294967296 bytes, one more than 32 bits
  // hold.
  const auto bytes = [this](uint32_t id) { return static_cast<uint64_t>(settings_.Number(id)) * kMegabyte; };
  // Only the setting 4096 is lowered, to 4294966272 bytes; 700 stays 734003200.
  const auto limit = [&](uint32_t id) {
    return bytes(id) == kFourGigabytes ? kFourGigabytes - kKilobyte : bytes(id);
  };
  // A sink may close the player and let go of it, while the writer still has to finish; and the writer may be
  // left in the file system by a stop, or a Close, that gave up waiting.
  const ComPtr<IUnknown> alive = &core_.player;
  // The number is copied into the report, so that a late one still carries the number of its own
  // recording after another has started.
  const auto report = [this, alive, gate = source.reports, number = ++number_](
                          RecorderCode code, const char16_t* name, uint64_t dropped) {
    gate->Pass([&] { RecorderEventCallback(number, code, name, dropped); });
  };
  return {.format = format_.Get().kind,
          .folder = settings_.Text(ZVMP_PROP_RECORD_FOLDER),
          .name_prefix = NamePrefixOf(service, source.type),
          .extension = Extension(),
          .full_file_name = settings_.Text(ZVMP_PROP_RECORD_FILE_NAME),
          .report = report,
          .closing = source.closing,
          .part_limit = limit(ZVMP_PROP_RECORD_FILE_SIZE),
          .total_limit = limit(ZVMP_PROP_RECORD_TOTAL_SIZE),
          .minimum_free_space = bytes(ZVMP_PROP_RECORD_MIN_FREE_SPACE),
          .encrypt = settings_.Number(ZVMP_PROP_RECORD_ENCRYPT) != 0,
          .key = key_.Get(),
          .has_packets = source.EngineUrl() == kEngineUrlTransportStream,
          .pids = PidsOf(&service)};
}

void Recording::RefreshPids() {
  const auto source = core_.Source();
  const auto service = source && recorder_.IsActive() ? source->CurrentService() : nullptr;
  if (service) recorder_.SetPids(PidsOf(service.Get()));
}

HRESULT Recording::Stop(PlayerCore::IfBusy if_busy) {
  // The state moves on even when the recorder's stop fails; that result is only passed to the
  // caller. The engine is closed just where the stopped state does not permit playing.
  const auto stop = [this](OpenSource& source) {
    const HRESULT result = StopRecorder();
    const bool can_play = (core_.GetUOPsForState(kPlayerStopped) & ZVMP_UOP_PLAY) != 0;
    if (!can_play) bridge_.CloseEngine(EngineBridge::kIfPluginAgrees);
    core_.SetState(source, can_play ? kPlayerPlaying : kPlayerStopped);
    return result;
  };
  return core_.UserOperation(ZVMP_UOP_RECORD_STOP, stop, if_busy);
}

HRESULT Recording::StopRecorder() {
  const Turnstile::PhaseScope joining(core_.turnstile, Turnstile::Phase::kJoiningWorkers);
  return recorder_.Stop();
}

// The number is compared inside the turn, where starts change it. If recording 3 asks for its end
// and 4 has started by then, 3 does not match and the answer is S_FALSE.
HRESULT Recording::OnStopRequest(uintptr_t number) {
  if (number == 0) return Stop(PlayerCore::IfBusy::kPutOff);
  return core_.InTurn([=, this] { return number == number_ && recorder_.IsActive() ? StopRecording() : S_FALSE; },
                      PlayerCore::IfBusy::kPutOff);
}

void Recording::RecorderEventCallback(uintptr_t number, RecorderCode code, const char16_t* name, uint64_t dropped) {
  const ReportRule& rule = *FindRow(kReportRules, &ReportRule::code, code);
  // Posted, not called: a report runs on the writer's thread, and a stop waits for that thread.
  if (rule.ends_recording) core_.notifier.Post(ZVMP_EV_CMD_StopRecording, number);
  // On a 32-bit target the count stops at the largest word.
  core_.sinks.Fire(rule.event, ToParam(name), static_cast<uintptr_t>(std::min<uint64_t>(dropped, UINTPTR_MAX)));
}

// The text after the last dot, so "a.b.ts" gives "ts". Without a dot, `rfind` gives `npos`, which
// wraps to 0 when 1 is added, and the whole name is returned.
std::u16string Recording::Extension() const {
  const std::u16string full_name = settings_.Text(ZVMP_PROP_RECORD_FILE_NAME);
  if (!full_name.empty()) return full_name.substr(full_name.rfind(u'.') + 1);
  const Format format = format_.Get();
  return format.kind == kRecordTransportStream ? stream_extension_.Get() : format.extension;
}

// `extension` must have room for `kMaxPath` characters. A text that does not fit whole is a
// failure.
HRESULT Recording::GetRecordingFormat(uint32_t* format, char16_t* extension) {
  if (format == nullptr || extension == nullptr) return E_INVALIDARG;
  *format = 0;
  return Guarded([&] {
    const std::u16string text = Extension();
    return CopyText(text, {extension, kMaxPath}) == text.size() ? S_OK : E_FAIL;
  });
}

HRESULT Recording::SetRecordingFormat(uint32_t format, const char16_t* extension) {
  if (recorder_.IsActive()) return E_FAIL;
  const std::u16string_view text = TextOrEmpty(extension);
  // The longest text accepted is one short of `kMaxPath`, which leaves room for the terminator
  // when it is read back.
  if (text.size() >= kMaxPath) return E_INVALIDARG;
  return Guarded([&] {
    format_.Set({format, std::u16string(text.empty() ? kDefaultMp4Extension : text)});
    return S_OK;
  });
}

}  // namespace zvmp
