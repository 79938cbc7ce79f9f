// UDP over IPv4.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/bytes.h"
#include "platform/clock.h"

namespace zvmp::platform {

/// The first number of the dotted form is the most significant byte.
using Ipv4Address = uint32_t;

inline constexpr Ipv4Address kLoopbackAddress = 0x7F000001;

/// No datagram is longer.
inline constexpr size_t kLargestDatagram = 65536;

/// Nothing unless the text is four decimal numbers below 256 with dots between them.
std::optional<Ipv4Address> ParseIpv4Address(std::string_view text);

/// A socket that never blocks. The functions that make one answer an empty socket when they fail.
class UdpSocket {
 public:
  UdpSocket() = default;
  UdpSocket(UdpSocket&& other) noexcept { *this = std::move(other); }
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  ~UdpSocket();

  /// Port 0 takes any that is free.
  static UdpSocket Bind(Ipv4Address address, uint16_t port);
  /// Receives what is sent to a multicast group on one interface, and leaves the group when it is closed. A
  /// `buffer_size` of 0 keeps the system's.
  static UdpSocket JoinGroup(Ipv4Address group, uint16_t port, Ipv4Address interface, uint32_t buffer_size);

  explicit operator bool() const { return descriptor_ >= 0; }
  uint16_t Port() const;

  /// From now on sends to this peer and hears no other. What has already arrived stays.
  bool Connect(Ipv4Address address, uint16_t port);
  bool Send(ByteSpan datagram) const;
  /// The length of the next datagram; nothing when none waits.
  std::optional<size_t> Receive(MutableByteSpan buffer) const;

  /// Waits until a datagram waits on one of the sockets or the time has passed; false when the wait failed.
  static bool WaitForAny(std::span<const UdpSocket* const> sockets, Milliseconds timeout = kForever);

 private:
  static UdpSocket Create();
  bool BindTo(Ipv4Address address, uint16_t port) const;
  template <typename T>
  bool SetOption(int level, int name, const T& value) const;

  int descriptor_ = -1;
};

/// Stands in for a network that loses datagrams.
class DatagramFaults {
 public:
  virtual ~DatagramFaults() = default;
  /// Whether the datagram is lost on its way, with its sender none the wiser.
  virtual bool Loses(ByteSpan /*datagram*/) { return false; }
};

/// Null ends the faults.
void SetDatagramFaults(std::shared_ptr<DatagramFaults> faults);

}  // namespace zvmp::platform
