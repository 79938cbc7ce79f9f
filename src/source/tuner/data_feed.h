// Carries a tuner's stream to its clients.
#pragma once

#include "platform/thread.h"
#include "source/tuner/tuner_client.h"
#include "source/tuner/tuner_driver.h"

namespace zvmp::source {

/// Reads the tuner on a thread of its own, unless the tuner pushes. A shared tuner's stream is split by PID.
class DataFeed {
 public:
  DataFeed(const DriverLink& driver, const ClientList& clients) : driver_(driver), clients_(clients) {}

  bool Start();
  /// Not from inside a call.
  void Stop();

  /// The tuner's data path is on while any client's data is.
  void SwitchOn(TunerClient& client, TunerDataCallback callback);
  /// Waits for a delivery to the client, and sees to it that no block which was read before is delivered later.
  void SwitchOff(TunerClient& client);

  /// Sets a property that moves the stream. Once that has succeeded, nothing from before is delivered any more: not
  /// a block that is being refused, and not half a packet.
  TunerResult Seek(const TunerProperty& position);

  /// To be called before a driver's event is passed on, so that `SwitchOff` does not wait for the event's receivers
  /// when it came out of a read.
  void BeforeDriverEvent();

 private:
  static int32_t OnPush(void* context, uint8_t* data, uint32_t size);

  void ReadLoop(platform::StopToken& stop);
  bool ReadOnce(const TunerBuffer& buffer);
  bool IsDue(const TunerClient& client, uint64_t number) const {
    return client.WantsBlock(number) && number > last_block_before_seek_;
  }
  int32_t Deliver(MutableByteSpan block, uint64_t number);
  void Offer(const TunerClient& client, ByteSpan data, uint64_t number);

  const DriverLink& driver_;
  const ClientList& clients_;
  bool pushed_ = false;
  platform::Event stopping_;
  std::atomic<uint64_t> last_block_ = 0;
  std::atomic<uint32_t> seeks_running_ = 0;
  std::atomic<uint64_t> last_block_before_seek_ = 0;

  CriticalSection switch_lock_;
  size_t clients_on_ = 0;

  // The delivering thread's.
  CriticalSection push_lock_;
  std::optional<CallScope> read_;
  PidSplitter splitter_;
  uint64_t last_block_split_ = 0;
  std::vector<const TunerClient*> readers_;
  std::vector<PidSet> readers_pids_;

  platform::Thread thread_;
};

}  // namespace zvmp::source
