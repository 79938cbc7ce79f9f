#include "source/tuner/running_tuner.h"

namespace zvmp::source {
namespace {

constexpr Callback<void()> kNoHostCallback;

std::vector<uint32_t> FrequenciesToTry(uint32_t nominal, const TuneOffset& offset) {
  switch (offset.mode) {
    case TuneOffset::kAbove: return {nominal, nominal + offset.offset_hz};
    case TuneOffset::kBelow: return {nominal, nominal - offset.offset_hz};
    case TuneOffset::kBelowThenAbove: return {nominal, nominal - offset.offset_hz, nominal + offset.offset_hz};
    default: return {nominal};
  }
}

}  // namespace

void RunningTuner::End() {
  sockets_.Stop();
  feed_.Stop();
  driver_.End();
  has_ended_.store(true, std::memory_order_release);
  ended_.Set();
}

TunerResult RunningTuner::Tune(const TuneRequest& request) {
  const CAutoLock lock(tuning_lock_);
  if (request.extra_kind != TuneExtraKind::kOffset || request.extra == 0) {
    return driver_.Call(&ITuner::TuneFrequency, &request);
  }
  TunerResult result = TunerResult::kFailed;
  const auto& offset = *reinterpret_cast<const TuneOffset*>(request.extra);
  for (const uint32_t frequency : FrequenciesToTry(request.frequency_hz, offset)) {
    const TuneRequest plain = {frequency, request.bandwidth_hz};
    result = driver_.Call(&ITuner::TuneFrequency, &plain);
    if (result == TunerResult::kOk) break;
  }
  return result;
}

TunerResult RunningTuner::Reset() {
  const CAutoLock lock(tuning_lock_);
  return driver_.IsRunning() ? driver_.Call(&ITuner::Reset) : TunerResult::kNotRunning;
}

TunerResult RunningTuner::ListenToDriver() {
  return driver_.Set(TunerProperty::Of(TunerPropertyId::kEventCallback, TunerEventCallback{OnDriverEvent, this}));
}

void RunningTuner::OnDriverEvent(void* context, TunerEvent event, uint32_t word, const void* pointer) {
  auto& tuner = *static_cast<RunningTuner*>(context);
  tuner.feed_.BeforeDriverEvent();
  tuner.clients_.NotifyAll(event, word, pointer);
}

TunerResult RunningTuner::LendCallback(const TunerClient& client, const TunerProperty& property) {
  const CAutoLock lock(lenders_lock_);
  lenders_[property.id] = &client;
  return driver_.Set(property);
}

void RunningTuner::WithdrawCallbacks(const TunerClient& client) {
  const CAutoLock lock(lenders_lock_);
  for (auto& [id, lender] : lenders_) {
    if (lender != &client) continue;
    lender = nullptr;
    driver_.Set(id == TunerPropertyId::kHostCallback ? TunerProperty::Of(id, &kNoHostCallback) : TunerProperty{id});
  }
}

}  // namespace zvmp::source
