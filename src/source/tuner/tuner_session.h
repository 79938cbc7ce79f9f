// One client's use of a tuner.
#pragma once

#include "source/tuner/ip_streams.h"
#include "source/tuner/scanner.h"

namespace zvmp::source {

/// The tuner manager checks the arguments and the access mode; the operations here do the work. The driver never
/// gets a pointer to a session or to its client: its callbacks carry the session's id, which outlives both.
class TunerSession : public std::enable_shared_from_this<TunerSession> {
 public:
  /// A session with a new id, which joins the tuner's clients.
  static std::shared_ptr<TunerSession> Create(std::shared_ptr<RunningTuner> tuner);
  /// Also finds one that is being closed.
  static std::shared_ptr<TunerSession> Find(TunerSessionId id);

  TunerSession(TunerSessionId id, std::shared_ptr<RunningTuner> tuner);
  ~TunerSession();

  TunerSessionId Id() const { return id_; }
  const std::shared_ptr<RunningTuner>& Tuner() const { return tuner_; }
  TunerAccessMode Mode() const { return client_->mode; }
  bool IsClosed() const { return closed_; }

  /// Ends the scan, waits for every callback and gives back all that the session holds of the tuner. Every caller
  /// waits, but only the first is answered true.
  bool Close();

  TunerResult SetAccessMode(TunerAccessMode mode);
  TunerResult SetDataCallback(TunerDataCallback callback);
  TunerResult ClearDataCallback();

  TunerResult StartScan(const TuneParameters& parameters, uintptr_t argument) {
    return scanner_.Start(parameters, argument, shared_from_this());
  }
  TunerResult StopScan(bool wait) { return scanner_.Stop(wait); }
  TunerResult Tune(TuneRequest& request);
  TunerResult Reset();

  TunerResult GetProperty(TunerProperty& property);
  TunerResult SetProperty(const TunerProperty& property);

  TunerResult AddPids(std::span<const uint32_t> pids);
  TunerResult RemovePids(std::span<const uint32_t> pids);
  IpStreams& Streams() { return streams_; }

 private:
  static std::shared_ptr<TunerSession> FromContext(void* context);
  static void OnScanReport(void* context, TunerScanEvent event, TunerResult result, const TunerScanInfo* info);
  static IpStreamFunction OnDatagram;
  template <Outlet<TunerNameCallback> TunerSession::* kOutlet>
  static int32_t OnNameRequest(void* context, char16_t* buffer, uint32_t characters);

  void* Context() const { return reinterpret_cast<void*>(id_); }
  const DriverLink& Driver() const { return tuner_->Driver(); }
  /// Runs `change` unless the session is closed, so that `Close` finds all there is to undo.
  template <typename Change>
  TunerResult WhileOpen(Change change);
  template <Outlet<TunerNameCallback> TunerSession::* kOutlet>
  TunerResult SetNameCallback(const TunerProperty& property);
  TunerResult SetPower(const TunerProperty& property) const;
  TunerResult GetPidList(const TunerProperty& property) const;
  TunedPlace Place() const;

  const TunerSessionId id_;
  const std::shared_ptr<RunningTuner> tuner_;
  const std::shared_ptr<TunerClient> client_ = std::make_shared<TunerClient>();
  CriticalSection change_lock_;
  std::atomic<bool> closed_ = false;
  Outlet<TunerNameCallback> name_request_;
  Outlet<TunerNameCallback> url_request_;
  IpStreams streams_{*tuner_, {OnDatagram, Context()}};
  Scanner scanner_{*tuner_, {OnScanReport, Context()}};
};

}  // namespace zvmp::source
