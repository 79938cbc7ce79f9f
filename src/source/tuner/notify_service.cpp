#include "source/tuner/notify_service.h"

namespace zvmp::source {
namespace {

using platform::kLoopbackAddress;
using platform::UdpSocket;

constexpr uint16_t kControlPort = 3000;
constexpr uint16_t kSendingPort = 3001;
constexpr Milliseconds kRetryInterval = 500ms;
// The control byte wakes the thread at once; this ends its wait also when that byte is lost, so that a stop never
// depends on a datagram.
constexpr Milliseconds kStopCheckInterval = 100ms;
// Keeps a flooded stream from starving the others.
constexpr size_t kMostDatagramsPerPass = 256;

UdpSocket BindToLoopback(uint16_t preferred_port) {
  UdpSocket socket = UdpSocket::Bind(kLoopbackAddress, preferred_port);
  return socket ? std::move(socket) : UdpSocket::Bind(kLoopbackAddress, 0);
}

}  // namespace

bool TunerNotifyService::AddClient(const void* key, UdpSocket socket, Receiver receiver) {
  const std::lock_guard lock(mutex_);
  if (stopped_ || clients_.size() == kMaxClients || !(thread_.IsRunning() || Start())) return false;
  clients_.push_back(std::make_shared<Client>(Client{key, std::move(socket), std::move(receiver)}));
  Send(Control::kAdded);
  return true;
}

void TunerNotifyService::RemoveClient(const void* key) {
  const std::lock_guard lock(mutex_);
  if (std::erase_if(clients_, [&](const auto& client) { return client->key == key; }) > 0) Send(Control::kRemoved);
}

void TunerNotifyService::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    thread_.RequestStop();
    if (sending_socket_) Send(Control::kQuit);
  }
  thread_.Join();
  const std::lock_guard lock(mutex_);
  clients_.clear();
  control_socket_ = {};
  sending_socket_ = {};
}

bool TunerNotifyService::Start() {
  control_socket_ = BindToLoopback(kControlPort);
  sending_socket_ = BindToLoopback(kSendingPort);
  return control_socket_.Connect(kLoopbackAddress, sending_socket_.Port()) &&
         sending_socket_.Connect(kLoopbackAddress, control_socket_.Port()) &&
         thread_.Start(
             "zv-tuner-udp", [this](platform::StopToken& stop) { Run(stop); }, platform::Priority::kHighest);
}

void TunerNotifyService::Send(Control control) const {
  const auto byte = static_cast<uint8_t>(control);
  sending_socket_.Send({&byte, 1});
}

void TunerNotifyService::Run(platform::StopToken& stop) {
  Bytes buffer(platform::kLargestDatagram);
  Clients clients;
  std::vector<const UdpSocket*> sockets;
  while (true) {
    // A control byte only ends the wait. What it announces is read from the service, so a forged one does nothing.
    while (control_socket_.Receive(buffer)) {
    }
    if (stop.Requested()) return;
    {
      const std::lock_guard lock(mutex_);
      clients = clients_;
    }
    sockets.assign(1, &control_socket_);
    for (const auto& client : clients) sockets.push_back(&client->socket);
    if (!UdpSocket::WaitForAny(sockets, kStopCheckInterval)) stop.SleepFor(kRetryInterval);
    for (const auto& client : clients) {
      for (size_t received = 0; received < kMostDatagramsPerPass; ++received) {
        const std::optional<size_t> length = client->socket.Receive(buffer);
        if (!length) break;
        if (*length > 0) client->receiver({buffer.data(), *length});
      }
    }
  }
}

}  // namespace zvmp::source
