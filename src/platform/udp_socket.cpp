#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/replaceable.h"

namespace zvmp::platform {
namespace {

sockaddr_in Endpoint(Ipv4Address address, uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(address)}};
}

}  // namespace

std::optional<Ipv4Address> ParseIpv4Address(std::string_view text) {
  in_addr address = {};
  if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  return *this;
}

UdpSocket::~UdpSocket() {
  if (descriptor_ >= 0) close(descriptor_);
}

UdpSocket UdpSocket::Create() {
  UdpSocket created;
  created.descriptor_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return created;
}

bool UdpSocket::BindTo(Ipv4Address address, uint16_t port) const {
  const sockaddr_in local = Endpoint(address, port);
  return bind(descriptor_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

template <typename T>
bool UdpSocket::SetOption(int level, int name, const T& value) const {
  return setsockopt(descriptor_, level, name, &value, sizeof value) == 0;
}

UdpSocket UdpSocket::Bind(Ipv4Address address, uint16_t port) {
  UdpSocket bound = Create();
  return bound.BindTo(address, port) ? std::move(bound) : UdpSocket();
}

UdpSocket UdpSocket::JoinGroup(Ipv4Address group, uint16_t port, Ipv4Address interface, uint32_t buffer_size) {
  UdpSocket member = Create();
  // Otherwise the socket also hears the group on every interface on which another socket has joined it.
  member.SetOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
  // Bound to the group, since Linux gives a socket that is bound to the interface's address no multicast.
  const bool joined =
      member.SetOption(SOL_SOCKET, SO_REUSEADDR, 1) && member.BindTo(group, port) &&
      (buffer_size == 0 || member.SetOption(SOL_SOCKET, SO_RCVBUF, std::min<uint32_t>(buffer_size, INT_MAX))) &&
      member.SetOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{{htonl(group)}, {htonl(interface)}});
  return joined ? std::move(member) : UdpSocket();
}

uint16_t UdpSocket::Port() const {
  sockaddr_in local = {};
  socklen_t size = sizeof local;
  getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &size);
  return ntohs(local.sin_port);
}

bool UdpSocket::Connect(Ipv4Address address, uint16_t port) {
  const sockaddr_in peer = Endpoint(address, port);
  return connect(descriptor_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

bool UdpSocket::Send(ByteSpan datagram) const {
  if (const auto faults = Replaceable<DatagramFaults>::Get(); faults && faults->Loses(datagram)) return true;
  return send(descriptor_, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0;
}

std::optional<size_t> UdpSocket::Receive(MutableByteSpan buffer) const {
  const ssize_t length = recv(descriptor_, buffer.data(), buffer.size(), 0);
  if (length < 0) return std::nullopt;
  return static_cast<size_t>(length);
}

bool UdpSocket::WaitForAny(std::span<const UdpSocket* const> sockets, Milliseconds timeout) {
  std::vector<pollfd> watched;
  watched.reserve(sockets.size());
  for (const UdpSocket* socket : sockets) watched.push_back({.fd = socket->descriptor_, .events = POLLIN});
  const int milliseconds = timeout >= Milliseconds(INT_MAX) ? -1 : static_cast<int>(timeout.count());
  return poll(watched.data(), watched.size(), milliseconds) >= 0 || errno == EINTR;
}

void SetDatagramFaults(std::shared_ptr<DatagramFaults> faults) {
  Replaceable<DatagramFaults>::Set(std::move(faults));
}

}  // namespace zvmp::platform
