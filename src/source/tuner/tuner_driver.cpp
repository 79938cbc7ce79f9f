#include "source/tuner/tuner_driver.h"

#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/path.h"

namespace zvmp::source {
namespace {

constexpr std::u16string_view kDriverFolderName = u"tuners";
constexpr std::u16string_view kDriverExtension = u".dll";

bool IsDriverFile(const platform::FolderEntry& entry) {
  const std::u16string_view name = entry.name;
  return !entry.is_folder && name.size() >= kDriverExtension.size() &&
         EqualsNoCase(name.substr(name.size() - kDriverExtension.size()), kDriverExtension);
}

std::optional<DetectedDriver> LoadDriver(const std::u16string& path) {
  const auto module = platform::Module::Load(path);
  if (!module) return std::nullopt;
  const TunerDriver driver = {module, module.Find<decltype(CreateTuner)>("CreateTuner"),
                              module.Find<decltype(DeleteTuner)>("DeleteTuner"),
                              module.Find<decltype(RegisterTunerChange)>("RegisterTunerChange")};
  const auto detect = module.Find<decltype(DetectTunerDevice)>("DetectTunerDevice");
  if (driver.create == nullptr || driver.destroy == nullptr || detect == nullptr) {
    // Some other library, which may have started work of its own as it was loaded: its code stays.
    platform::Module::KeepLoaded(module);
    return std::nullopt;
  }
  std::vector<TunerDeviceRecord> records(kMaxTunerDevices);
  const int32_t count = detect(records.data(), kMaxTunerDevices, sizeof(TunerDeviceRecord));
  if (count < 0) return std::nullopt;
  records.resize(std::min(records.size(), static_cast<size_t>(count)));
  return DetectedDriver{driver, AcceptRecords(records, driver)};
}

}  // namespace

std::vector<DetectedDriver> LoadTunerDrivers() {
  const std::u16string folder = SubFolder(platform::ExecutableFolder(), kDriverFolderName);
  std::vector<DetectedDriver> drivers;
  for (const auto& entry : platform::ListFolder(folder)) {
    if (!IsDriverFile(entry)) continue;
    if (auto driver = LoadDriver(folder + entry.name)) drivers.push_back(std::move(*driver));
  }
  // Without a driver there is no tuner, and a host that looks for one finds only the contexts without a tuner.
  if (drivers.empty())
    DebugLog(u"No tuner driver loads from %s: there are no tuners", platform::NativePath(folder).Text());
  return drivers;
}

std::vector<TunerDeviceRecord> AcceptRecords(std::span<const TunerDeviceRecord> reported,
                                             const TunerDriver& driver) {
  std::vector<TunerDeviceRecord> accepted;
  for (TunerDeviceRecord record : reported) {
    if (record.capabilities == 0) continue;
    std::end(record.name)[-1] = '\0';
    std::end(record.path)[-1] = '\0';
    record.module = driver.module.Handle();
    accepted.push_back(record);
  }
  return accepted;
}

bool DriverLink::Open(void* session) {
  Shield([&] {
    tuner_ = driver_.create(session, &device_, standard_);
    return TunerResult::kOk;
  });
  return Call(&ITuner::Initialize) == TunerResult::kOk &&
         Call(&ITuner::Open, &device_, standard_) == TunerResult::kOk;
}

void DriverLink::End() {
  if (ITuner* const tuner = tuner_.exchange(nullptr)) {
    Shield([&] { return tuner->Stop(); });
    AwaitCalls(this);
    Shield([&] { return tuner->Release(); });
    driver_.destroy(tuner);
  }
  driver_ = {};
}

bool DriverLink::IsRunning() const {
  return With([](const ITuner& tuner) {
           return tuner.State() == TunerState::kRunning ? TunerResult::kOk : TunerResult::kNotRunning;
         }) == TunerResult::kOk;
}

TunerFeatures DriverLink::Features() const {
  TunerFeatures features;
  return Call(&ITuner::GetStatus, &features) == TunerResult::kOk ? features : TunerFeatures{};
}

}  // namespace zvmp::source
