// The RTP streams of the service that plays.
#pragma once

#include "guide/tv_service.h"
#include "tvcontrol/ip/ip_filter_set.h"
#include "tvcontrol/ip/semaphore_queue.h"
#include "zvmp/tv_control.h"

namespace zvmp {

/// Holds the streams' filters, and what they deliver until the engine reads it. All the tracks of a kind and their
/// RTCP share one queue.
class IpPlayback {
 public:
  /// While `data_source` is set the datagrams go there instead.
  IpPlayback(const SharedIpDevice& device, const Shared<DataSourceCallback>& data_source)
      : data_source_(data_source), filters_(device) {}

  /// Leaves open just the streams of this service, or with null none.
  void OpenStreams(ITVService* service);

  /// `IDigitalTVControl::ReadData`, whose first argument is 0 for audio, 1 for video and 2 for other data.
  int32_t Read(uintptr_t kind, uint32_t& size, const uint8_t*& data);
  /// Audio and video each end after what they hold.
  void EndStreams();
  void Clear();

 private:
  enum Queue : size_t { kAudio, kVideo, kOther, kQueueCount };

  IpFilterSet::Filters FiltersOf(CTVService& service);
  template <Queue kQueue>
  static int32_t OnDatagram(const IpFilterRecord*, uint32_t, const uint8_t* data, uint32_t size, void* context);
  /// For a stream without a port, whose driver tells the kinds apart.
  static int32_t OnStreamData(const IpFilterRecord*, uint32_t kind, const uint8_t* data, uint32_t size,
                              void* context);
  HRESULT Deliver(Queue queue, ByteSpan datagram);

  const Shared<DataSourceCallback>& data_source_;
  CSemaphoreQueue queues_[kQueueCount];
  IpFilterSet filters_;
};

/// `IDigitalTVControl::GetMediaSample`.
HRESULT DescribeStream(ByteSpan format_block, StreamDescriptor& out);

}  // namespace zvmp
