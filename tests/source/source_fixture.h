// A started source manager, and a client of a source device that remembers what it hears.
#pragma once

#include <gmock/gmock.h>

#include "platform/bytes.h"
#include "support/event_log.h"
#include "zvmp/source.h"
#include "zvmp/source_device.h"

namespace zvmp::test {

inline constexpr size_t kPacket = 188;

/// `count` packets of each PID in turn. Every packet has a content of its own.
Bytes Packets(std::initializer_list<uint16_t> pids, size_t count = 1);
/// Those packets of an aligned stream that have one of the PIDs.
Bytes Only(ByteSpan stream, std::initializer_list<uint16_t> pids);

std::u16string TextOf(ISourceContext& context, HRESULT (ISourceContext::*getter)(char16_t*, uint32_t*));
uint32_t TypeOf(ISourceContext& context);
/// 0 for a device that does not answer.
DeviceState StateOf(ISourceDeviceCommon& device);

class Sources {
 public:
  explicit Sources(uint32_t flags = 0, const char16_t* folder = nullptr);

  std::vector<ComPtr<ISourceContext>> All(uint32_t mask = 0) const;
  std::vector<uint32_t> Types(uint32_t mask = 0) const;
  ComPtr<ISourceContext> First(uint32_t mask) const { return All(mask).at(0); }
  /// From the first context with these bits; null when it makes none.
  ComPtr<ISourceDevice> NewDevice(uint32_t mask) const;

  const ComPtr<EventLog> log = MakeObject<EventLog>();
  ComPtr<ISourceDeviceManager> manager;
};

struct ScanReport {
  DeviceScanEvent event;
  int32_t value;
  /// Of the locator: the first word, or the text. A network device's percentage.
  uint32_t word = 0;
  std::u16string name = {};

  friend bool operator==(const ScanReport&, const ScanReport&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ScanReport& report);
};

/// Sets all the callbacks of a device, and closes it at the end. Set the hooks before anything can arrive.
class Client {
 public:
  explicit Client(ComPtr<ISourceDevice> device);
  ~Client() { device->Close(); }

  /// Tunes to a frequency, sets the filters and switches the data on.
  void Play(uint32_t khz, std::initializer_list<uint32_t> pids);
  IpFilterRecord Filter(const char* address, uint32_t port, uint32_t platform = 1);

  /// Waits for the end of one more scan, and answers its reports.
  std::vector<ScanReport> AwaitScan();
  /// Waits until the stream callback has taken that much, and answers all of it.
  Bytes AwaitStream(size_t size) const;
  std::vector<Bytes> AwaitDatagrams(size_t count) const;
  Bytes Stream() const { return Copy(stream_); }
  Bytes TsData() const { return Copy(ts_data_); }
  std::vector<Bytes> Datagrams() const { return Copy(datagrams_); }
  /// The event callback's codes; after `kRetuned` the frequency too.
  std::vector<uint32_t> Events() const { return Copy(events_); }

  const ComPtr<ISourceDevice> device;
  const ComPtr<ITSBroadcastSourceDevice> ts = device.As<ITSBroadcastSourceDevice>();
  const ComPtr<IDVBHSourceDevice> ip = device.As<IDVBHSourceDevice>();
  const ComPtr<IHTTPSourceDevice> http = device.As<IHTTPSourceDevice>();
  const ComPtr<EventLog> log = MakeObject<EventLog>();

  std::u16string name;  ///< What the driver is told when it asks.
  std::function<int32_t(uint32_t size)> take;
  std::function<void(const ScanReport&)> on_scan;
  std::function<void(const IpFilterRecord&, uint32_t kind)> on_datagram;

 private:
  template <typename T>
  T Copy(const T& value) const {
    const std::lock_guard lock(mutex_);
    return value;
  }

  int32_t OnStream(const uint8_t* data, uint32_t size);
  int32_t OnTsData(const uint8_t* data, uint32_t size);
  void OnScan(DeviceScanEvent event, int32_t value, const void* data);
  void OnEvent(DeviceEvent event, int32_t value, const void* data);
  int32_t OnName(char16_t* buffer, uint32_t characters);

  mutable std::mutex mutex_;
  Bytes stream_;
  Bytes ts_data_;
  std::vector<Bytes> datagrams_;
  std::vector<uint32_t> events_;
  std::vector<ScanReport> reports_;
};

}  // namespace zvmp::test
