/*
 * Turns a tune request into the path of a capture, which the derived class's Load then plays; Open
 * has to come first, as it reads the settings that this depends on.
 */
#include "file_tuner/capture_tuner.h"

#include <cstdlib>

#include "platform/text.h"

namespace zvmp::file_tuner {
namespace {

constexpr double kSlowestSpeed = 0.01;
constexpr double kFastestSpeed = 1000;

std::string Setting(const char* name) {
  const char* const value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

TunerResult CaptureTuner::Open(const TunerDeviceRecord* device, TunerStandard standard) {
  stored_ = (device->capabilities & kCapStored) != 0;
  folder_ = Setting("ZVMP_AIR");
  const double speed = std::strtod(Setting("ZVMP_AIR_SPEED").c_str(), nullptr);
  // strtod gives 0 for an unset or unreadable setting, which means real time here, while 0.001 is
  // raised to 0.01.
  speed_ = speed > 0 ? std::clamp(speed, kSlowestSpeed, kFastestSpeed) : 1;
  return BasicTuner::Open(device, standard);
}

TunerResult CaptureTuner::GetStatus(TunerFeatures* features) {
  *features = {.flags = stored_ ? TunerFeatures::kSearchesByName : 0};
  return TunerResult::kOk;
}

std::string CaptureTuner::PathFor(const TuneRequest& request) const {
  if (stored_) return ToUtf8(NameOf(request));
  return folder_.empty() ? "" : folder_ + '/' + std::to_string(KilohertzOf(request)) + extension_;
}

TunerResult CaptureTuner::TuneFrequency(const TuneRequest* request) {
  // A request to stay put loads nothing, so the capture does not start again.
  if (MeansStay(*request)) return IsTuned() ? TunerResult::kOk : TunerResult::kFailed;
  if (!Load(PathFor(*request))) return TunerResult::kFailed;
  SetTuned(*request);
  return TunerResult::kOk;
}

}  // namespace zvmp::file_tuner
