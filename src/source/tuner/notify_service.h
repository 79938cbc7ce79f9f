// Receives the IP streams of a tuner that puts them on a network interface.
#pragma once

#include <memory>
#include <vector>

#include "platform/thread.h"
#include "platform/udp_socket.h"

namespace zvmp::source {

/// One thread waits on all the streams' sockets, and on one through which the service wakes and stops it. It starts
/// with the first client.
class TunerNotifyService {
 public:
  using Receiver = std::function<void(ByteSpan datagram)>;
  static constexpr size_t kMaxClients = 32;

  ~TunerNotifyService() { Stop(); }

  /// False when the service is full, was stopped or cannot start.
  bool AddClient(const void* key, platform::UdpSocket socket, Receiver receiver);
  /// Does not wait: datagrams that have already been taken may still reach the receiver.
  void RemoveClient(const void* key);
  /// Not from a receiver.
  void Stop();

 private:
  struct Client {
    const void* key;
    platform::UdpSocket socket;
    Receiver receiver;
  };
  using Clients = std::vector<std::shared_ptr<const Client>>;
  enum class Control : uint8_t { kAdded = 'a', kRemoved = 'r', kQuit = 'q' };

  bool Start();
  void Send(Control control) const;
  void Run(platform::StopToken& stop);

  std::mutex mutex_;
  Clients clients_;
  bool stopped_ = false;
  platform::UdpSocket control_socket_;
  platform::UdpSocket sending_socket_;
  platform::Thread thread_;
};

}  // namespace zvmp::source
