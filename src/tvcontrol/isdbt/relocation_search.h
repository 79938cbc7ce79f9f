// Looks on other frequencies for the multiplex of a service whose signal was lost.
#pragma once

#include <memory>
#include <mutex>

#include "framework/event_sink_list.h"
#include "guide/isdbt_service.h"
#include "guide/program_guide.h"
#include "platform/thread.h"
#include "tvcontrol/control_state.h"
#include "tvcontrol/ts/multiplex.h"
#include "zvmp/source_device.h"

namespace zvmp {

/// The search's thread has the device scan one frequency at a time, and fires all the events between those steps.
/// The device's scan thread listens to each frequency that has a signal. So a stop only has to wait for the step
/// under way, and never for a sink.
class RelocationSearch {
 public:
  /// What the search needs of its control.
  class Receiver {
   public:
    /// Null unless the control may tune it.
    virtual ComPtr<ITSBroadcastSourceDevice> TunerToSearchWith() = 0;
    /// In a scan step: the tables of the frequency that the tuner is on; null when they are of no use.
    virtual MultiplexPtr AcquireMovedMultiplex(const TuneLocator& place, platform::Event& abort) = 0;
    /// Lists it and files its services.
    virtual void AdoptMultiplex(const MultiplexPtr& multiplex) = 0;
    virtual void PlayRelocated(ITVService& service) = 0;

   protected:
    ~Receiver() = default;
  };

  struct Parts {
    Receiver& receiver;
    IUnknown& control;  ///< Kept alive by a search.
    const CEventSinkList& sinks;
    CProgramGuide& guide;
    ControlState& state;
    platform::Event& closing;
  };

  explicit RelocationSearch(const Parts& with) : with_(with) {}

  /// The control has entered `kRelocating`, which the search leaves. `wanted` is the multiplex of `target`.
  HRESULT Start(ComPtr<CIsdbtTVService> target, MultiplexPtr wanted);
  /// Afterwards the tuner is free and the control idle; from a callback of the device's, that follows shortly.
  void Stop();
  /// Once the control is closing: waits for the search's last event too.
  void Join() { thread_.Stop(); }

  // The control offers these three what it gets. The first two answer whether it was the search's.

  bool OnScanEvent(DeviceScanEvent event, int32_t value, const TuneLocator* place);
  bool PushRelocationData(ByteSpan block);
  void OnSIParserEvent(const Multiplex& multiplex, si::SiClientCode code);

 private:
  enum class Pass { kKnownFrequencies, kSweep };
  struct Run;
  struct Step;

  /// The service to play; null after a stop.
  ComPtr<CIsdbtTVService> Search(const std::shared_ptr<Run>& run);
  ComPtr<CIsdbtTVService> RunPass(const std::shared_ptr<Run>& run, Pass pass);
  /// Null unless the multiplex is there.
  std::shared_ptr<Step> TryFrequency(const std::shared_ptr<Run>& run, Pass pass, const TuneLocator& place);
  void Listen(Step& step, const TuneLocator& place);
  ComPtr<CIsdbtTVService> Relocate(const Run& run, const Step& step) const;
  void EndStep(Step& step);
  void Leave(const Run& run);
  std::shared_ptr<Step> CurrentStep();

  const Parts with_;
  std::mutex mutex_;
  std::shared_ptr<Run> run_;    // For as long as the control is in `kRelocating`.
  std::shared_ptr<Step> step_;  // For as long as the device scans.
  platform::Thread thread_;
};

}  // namespace zvmp
