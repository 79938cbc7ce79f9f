/*
 * Drives the tuner through single-frequency scans on the search's own thread until one of them
 * carries the wanted multiplex. Each try publishes a `Step`, starts the scan and sleeps until the
 * device reports its end. Meanwhile the device's callbacks do the checking: `OnScanEvent` listens,
 * `PushRelocationData` feeds blocks to the wanted session, and its verdict comes back through
 * `OnSIParserEvent`. `mutex_` guards the pointers `run_` and `step_`, while events and atomics
 * inside the two objects carry the signals between threads.
 */
#include "tvcontrol/isdbt/relocation_search.h"

#include "framework/locator.h"
#include "tvcontrol/scan.h"
#include "tvcontrol/scan_tables/region_table.h"
#include "tvcontrol/ts/pid_filters.h"

namespace zvmp {
namespace {

// Passes 0 and 1 try the target's own frequencies; from pass 2 on the whole band is swept.
constexpr int kKnownPasses = 2;
constexpr Milliseconds kAnswerWait = 2000ms;
// A tuner that is gone refuses every step at once.
constexpr Milliseconds kPauseBetweenSweeps = 500ms;

// The tables that name their transport stream.
constexpr uint32_t kCheckPids[] = {kEitPid, kSdtPid, kOneSegmentEitPid};
constexpr uint32_t kSweepCheckPids[] = {kBitPid, kEitPid, kSdtPid, kOneSegmentEitPid};

std::vector<TuneLocator> WholeBand() {
  std::vector<TuneLocator> places;
  for (uint32_t channel = kIsdbtFirstChannel; channel <= kIsdbtLastChannel; ++channel) {
    places.push_back(TuneLocator::FromFrequency(IsdbtFrequencyOf(channel), kIsdbtChannelWidthKhz));
  }
  return places;
}

bool IsKnownAt(const CTVService& service, const TuneLocator& place) {
  return std::ranges::any_of(service.Locators(),
                             [&](const auto& known) { return LocatorPathEquals(known, place); });
}

bool IsSameSegmentKind(const CIsdbtTVService& a, const CIsdbtTVService& b) {
  return a.SegmentKind() == b.SegmentKind();
}

/// `multiplex` is null for a frequency that keeps whatever tables it has.
void MoveTo(CTVService& service, const TuneLocator& place, const MultiplexPtr& multiplex) {
  service.SetPrimaryLocator(&place);
  if (multiplex) service.SetLocatorContext(multiplex->Id());
}

}  // namespace

// Shared by the search's thread, `Stop` and the device's callbacks. `stop` stays set once set, so
// a new search needs a new `Run`.
struct RelocationSearch::Run {
  ComPtr<CIsdbtTVService> target;
  MultiplexPtr wanted;
  platform::Event stop;
};

struct RelocationSearch::Step {
  std::shared_ptr<Run> run;
  Pass pass = Pass::kKnownFrequencies;
  TuneLocator place;
  ComPtr<ITSBroadcastSourceDevice> tuner;

  // Blocks are claimed for the check only while this is true.
  std::atomic<bool> checking = false;
  std::atomic<bool> same_stream = false;
  // Set by a mismatch too, so a wrong stream ends the wait early.
  platform::Event answered;

  // Written by the device's scan thread before `ended`.
  bool found = false;
  MultiplexPtr acquired;  ///< In a sweep.
  platform::Event ended;
};

HRESULT RelocationSearch::Start(ComPtr<CIsdbtTVService> target, MultiplexPtr wanted) {
  const auto run = std::make_shared<Run>();
  run->target = std::move(target);
  run->wanted = std::move(wanted);
  {
    // `run_` is in place before the first event, so a sink that calls `Stop` from it finds the run
    // to stop.
    const std::lock_guard lock(mutex_);
    run_ = run;
  }
  with_.sinks.Fire(ZVMP_EV_DTV_RelocationStarted);

  // The captured reference keeps the control, and with it this object, alive until the thread is
  // done.
  const auto search = [this, run, alive = ComPtr<IUnknown>(&with_.control)](platform::StopToken&) {
    ComPtr<CIsdbtTVService> found;
    Guarded([&] {
      found = Search(run);
      return S_OK;
    });
    // The relocating state is left before playback restarts. This does nothing if `Stop` has left
    // it already.
    Leave(*run);
    // A stop that came after the find still wins: nothing is played and the event says not found.
    if (run->stop.IsSet()) found = nullptr;
    if (found) with_.receiver.PlayRelocated(*found->AsService());
    with_.sinks.Fire(found ? ZVMP_EV_DTV_RelocationFound : ZVMP_EV_DTV_RelocationNotFound);
  };
  // The search before may still be sending its last event.
  thread_.RequestStop();
  if (!with_.closing.IsSet() && thread_.Start("zv-relocation", search)) return S_OK;
  Leave(*run);
  return E_FAIL;
}

void RelocationSearch::Stop() {
  std::unique_lock lock(mutex_);
  const auto run = run_;
  const auto step = step_;
  if (!run) return;
  // Set under the lock that `TryFrequency` holds when it tests `stop` and publishes its step. So
  // either the step was copied above, or it never begins.
  run->stop.Set();
  // `EndStep` needs the mutex to set `ended`, so waiting with it held would deadlock.
  lock.unlock();

  if (step) {
    step->tuner->StopScan();
    // Waiting here would hold up the scan that has to end. The search's thread leaves the run
    // instead.
    if (ScanNeedsThisThread::IsSo()) return;
    step->ended.Wait();
  }
  Leave(*run);
}

void RelocationSearch::Leave(const Run& run) {
  const std::lock_guard lock(mutex_);
  // Both `Stop` and the search's thread come here. The first call counts, and a late one from an
  // old run cannot end the state of a newer one.
  if (run_.get() != &run) return;
  run_ = nullptr;
  with_.state.Leave(DTVState::kRelocating);
}

// On the search's thread.

ComPtr<CIsdbtTVService> RelocationSearch::Search(const std::shared_ptr<Run>& run) {
  // `passes` runs 0, 1, 2, 3 and then stays at 3: two known passes, one sweep at once, then sweeps
  // with 500 ms before each.
  for (int passes = 0;; passes = std::min(passes + 1, kKnownPasses + 1)) {
    const Milliseconds pause = passes > kKnownPasses ? kPauseBetweenSweeps : 0ms;
    if (platform::WaitForAny({&run->stop, &with_.closing}, pause)) return nullptr;
    if (auto found = RunPass(run, passes < kKnownPasses ? Pass::kKnownFrequencies : Pass::kSweep)) return found;
  }
}

ComPtr<CIsdbtTVService> RelocationSearch::RunPass(const std::shared_ptr<Run>& run, Pass pass) {
  with_.sinks.Fire(ZVMP_EV_DTV_RelocationPassBegin);
  const bool sweep = pass == Pass::kSweep;
  for (const TuneLocator& place : sweep ? WholeBand() : run->target->Locators()) {
    if (run->stop.IsSet() || with_.closing.IsSet()) break;
    if (place.kind != LocatorKind::kFrequency) continue;
    with_.sinks.Fire(sweep ? ZVMP_EV_DTV_RelocationFullSweep : ZVMP_EV_DTV_RelocationKnownFrequencies,
                     place.FrequencyKhz(), IsdbtChannelOf(place.FrequencyKhz()));
    if (const auto step = TryFrequency(run, pass, place)) return Relocate(*run, *step);
  }
  return nullptr;
}

std::shared_ptr<RelocationSearch::Step> RelocationSearch::TryFrequency(const std::shared_ptr<Run>& run, Pass pass,
                                                                       const TuneLocator& place) {
  const auto step = std::make_shared<Step>();
  step->run = run;
  step->pass = pass;
  step->place = place;
  step->tuner = with_.receiver.TunerToSearchWith();
  {
    const std::lock_guard lock(mutex_);
    if (!step->tuner || run->stop.IsSet()) return nullptr;
    step_ = step;
  }
  // Lets `Stop` see that it was called on the thread this scan depends on.
  const ScanNeedsThisThread mark;
  // Start and end are equal, so the scan covers one frequency.
  if (Failed(step->tuner->ScanRange(place.FrequencyKhz(), place.FrequencyKhz(), place.BandwidthKhz()))) {
    // Clears the step and wakes a `Stop` that may already be waiting for it.
    EndStep(*step);
    return nullptr;
  }
  // A stop that came before the device had begun did not reach it.
  if (run->stop.IsSet() && step == CurrentStep()) step->tuner->StopScan();
  // Index 0 is `ended`. When closing cuts the wait short, the device may still be writing to the
  // step, so `found` is not read; its shared pointers keep it alive.
  const bool ended = platform::WaitForAny({&step->ended, &with_.closing}) == 0u;
  return ended && step->found && !run->stop.IsSet() ? step : nullptr;
}

ComPtr<CIsdbtTVService> RelocationSearch::Relocate(const Run& run, const Step& step) const {
  // Comes first, because the successor is looked up among the services that this files.
  if (step.acquired) with_.receiver.AdoptMultiplex(step.acquired);

  // Filing gave the frequency to every service that is there unchanged. One that was renamed has a successor.
  if (step.acquired && !IsKnownAt(*run.target, step.place)) {
    const auto services = with_.guide.ServicesOf<CIsdbtTVService>();
    const auto successor = std::find_if(services.rbegin(), services.rend(), [&](const auto& service) {
      return service->Session().get() == &step.acquired->Session() && IsSameSegmentKind(*service, *run.target);
    });
    if (successor != services.rend()) return *successor;
  }

  // After a known pass `acquired` is null, so the locator changes and the context is left alone.
  MoveTo(*run.target, step.place, step.acquired);
  // Playback can pass to a partner without a tune, and the next tune must not go back to the dead frequency.
  for (const auto& partner : run.target->SegmentPartners()) {
    if (const auto ours = partner.As<CTVService>()) MoveTo(*ours, step.place, step.acquired);
  }
  return run.target;
}

// On the device's threads.

std::shared_ptr<RelocationSearch::Step> RelocationSearch::CurrentStep() {
  const std::lock_guard lock(mutex_);
  return step_;
}

void RelocationSearch::EndStep(Step& step) {
  const std::lock_guard lock(mutex_);
  // Cleared before the waiter wakes, and under the lock, so this cannot wipe out the next
  // frequency's step.
  step_ = nullptr;
  step.ended.Set();
}

bool RelocationSearch::OnScanEvent(DeviceScanEvent event, int32_t value, const TuneLocator* place) {
  const auto step = CurrentStep();
  if (!step) return false;
  if (event == DeviceScanEvent::kStep && value == 0 && place != nullptr) Listen(*step, *place);
  if (event == DeviceScanEvent::kEnded) EndStep(*step);
  return true;
}

void RelocationSearch::Listen(Step& step, const TuneLocator& place) {
  // Without a multiplex to compare with, `found` stays false.
  if (!step.run->wanted) return;
  const bool sweep = step.pass == Pass::kSweep;
  {
    // Set before the PIDs open, so that the first blocks already reach the check.
    step.checking = true;
    const ScopedPids pids(step.tuner.Get(), sweep ? std::span<const uint32_t>(kSweepCheckPids) : kCheckPids);
    // Blocks the device's scan thread for at most 2000 ms. On a timeout `same_stream` is still
    // false, which counts as no match.
    platform::WaitForAny({&step.answered, &step.run->stop, &with_.closing}, kAnswerWait);
    step.checking = false;
  }
  if (!step.same_stream) return;
  // `checking` is false again, so the check no longer claims the blocks while the tables are
  // acquired.
  if (sweep) step.acquired = with_.receiver.AcquireMovedMultiplex(place, step.run->stop);
  // On a known frequency the match is enough; a sweep also needs usable tables.
  step.found = !sweep || step.acquired;
}

bool RelocationSearch::PushRelocationData(ByteSpan block) {
  const auto step = CurrentStep();
  if (!step || !step->checking) return false;
  step->run->wanted->Session().CheckStream(block);
  return true;
}

void RelocationSearch::OnSIParserEvent(const Multiplex& multiplex, si::SiClientCode code) {
  using enum si::SiClientCode;
  if (code != kSameTransportStream && code != kSameBroadcaster && code != kOtherTransportStream) return;
  const auto step = CurrentStep();
  // Verdicts on other multiplexes are not answers to this check.
  if (!step || step->run->wanted.get() != &multiplex) return;
  // Stored before `answered` is set, since `Listen` reads it on waking.
  step->same_stream = code != kOtherTransportStream;
  step->answered.Set();
}

}  // namespace zvmp
