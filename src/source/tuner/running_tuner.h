// A tuner in use, held by one session or shared by several.
#pragma once

#include <atomic>

#include "source/tuner/data_feed.h"
#include "source/tuner/notify_service.h"
#include "source/tuner/tuner_filters.h"

namespace zvmp::source {

class RunningTuner {
 public:
  RunningTuner(TunerDriver driver, const TunerDeviceRecord& device, TunerStandard standard)
      : driver_(std::move(driver), device, standard) {}

  /// `End` follows in either case.
  bool Start(void* session) { return driver_.Open(session) && feed_.Start(); }
  /// Not from inside a call.
  void End();
  void AwaitEnd() { ended_.Wait(); }
  /// Takes no lock, so that the child of a fork may ask it of a copy whose event a thread of its parent was setting
  /// or waiting for at the fork.
  bool HasEnded() const { return has_ended_.load(std::memory_order_acquire); }

  /// Tries the frequencies of the request until one locks.
  TunerResult Tune(const TuneRequest& request);
  TunerResult Reset();

  /// Has the driver's events go to every client.
  TunerResult ListenToDriver();

  /// Sets a property that hands the driver a callback. A tuner has room for one of each, so the last client wins.
  TunerResult LendCallback(const TunerClient& client, const TunerProperty& property);
  /// Takes back those that are still this client's.
  void WithdrawCallbacks(const TunerClient& client);

  const DriverLink& Driver() const { return driver_; }
  ClientList& Clients() { return clients_; }
  DataFeed& Feed() { return feed_; }
  TunerFilters& Filters() { return filters_; }
  TunerNotifyService& Sockets() { return sockets_; }

 private:
  static void OnDriverEvent(void* context, TunerEvent event, uint32_t word, const void* pointer);

  DriverLink driver_;
  ClientList clients_;
  TunerFilters filters_{driver_};
  DataFeed feed_{driver_, clients_};
  TunerNotifyService sockets_;
  CriticalSection tuning_lock_;
  CriticalSection lenders_lock_;
  std::map<TunerPropertyId, const TunerClient*> lenders_;
  std::atomic<bool> has_ended_ = false;
  platform::Event ended_;
};

}  // namespace zvmp::source
