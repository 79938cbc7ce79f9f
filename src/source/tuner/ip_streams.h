// The IP streams of a DVB-H or ATSC-M/H session.
#pragma once

#include "source/tuner/running_tuner.h"

namespace zvmp::source {

/// Each stream comes from the driver itself or from a socket. Any operation may be called from a stream's callback.
class IpStreams {
 public:
  /// The driver is given `from_driver`, which must lead to `Deliver` for as long as this object lives.
  IpStreams(RunningTuner& tuner, IpStreamCallback from_driver) : tuner_(tuner), from_driver_(from_driver) {}

  TunerResult Open(const IpStreamRequest& request, IpStreamCallback callback);
  /// Waits for the stream's callback.
  TunerResult Close(const IpStreamRequest& request);
  /// Closes them all, and refuses new ones.
  void CloseAll();

  int32_t Deliver(const IpStreamRequest& request, uint32_t port, uint32_t form, ByteSpan datagram);

 private:
  struct Stream {
    IpStreamRequest request;
    bool by_socket = false;
    Outlet<IpStreamCallback> outlet;
  };
  using StreamPtr = std::shared_ptr<Stream>;

  bool IsOffered() const;
  TunerResult Connect(const StreamPtr& stream);
  TunerResult ConnectSocket(const StreamPtr& stream);
  void Disconnect(Stream& stream);
  StreamPtr Find(const IpStreamRequest& request, uint32_t port);
  /// False when another thread has already done so.
  bool Unlist(const StreamPtr& stream);

  RunningTuner& tuner_;
  const IpStreamCallback from_driver_;
  std::mutex mutex_;
  std::vector<StreamPtr> streams_;
  bool closed_ = false;
};

}  // namespace zvmp::source
