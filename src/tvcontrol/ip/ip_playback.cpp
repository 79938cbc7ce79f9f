/*
 * Turns a service's components into IP filters and carries what they receive to the engine. The
 * filters call back with this object as their context, and Deliver hands the bytes to the data
 * source if one is set, or else puts them in the queue of their kind, from which Read takes them.
 * The filter set is the last member, so it is destroyed, and its filters closed, while the queues
 * are still there.
 */
#include "tvcontrol/ip/ip_playback.h"

#include "guide/ip_components.h"
#include "platform/text.h"
#include "tvcontrol/stream_pipe.h"

namespace zvmp {
namespace {

constexpr uint32_t kAudioSizeClass = 0x10000;
constexpr uint32_t kVideoSizeClass = 0x40000;
// The datagram kind of the first queue; those of the others follow it.
constexpr uint32_t kDatagramAudio = 1;

}  // namespace

void IpPlayback::OpenStreams(ITVService* service) {
  const auto ours = Query<CTVService>(service);
  filters_.Replace(ours ? FiltersOf(*ours) : IpFilterSet::Filters());
}

IpFilterSet::Filters IpPlayback::FiltersOf(CTVService& service) {
  const uint32_t platform_id = ValueOf(service, &ITVService::GetLocator).trailing_value;
  IpFilterSet::Filters filters;
  for (const auto& component : service.Components()) {
    const auto format = ReadStreamFormat(component->Values().data);
    if (!format) continue;
    const bool is_audio = format->kind == IpStreamKind::kAudio;
    IpFilterRecord filter = {.platform_id = platform_id,
                             .is_ipv6 = format->is_ipv6 == 1,
                             .port = format->port,
                             .callback = is_audio ? OnDatagram<kAudio> : OnDatagram<kVideo>,
                             .context = this,
                             .reserved = is_audio ? kAudioSizeClass : kVideoSizeClass};
    CopyText(FieldText(format->address), filter.address);
    // Port 5004 gives two filters, 5004 and 5005, with the same callback. Port 0 gives one, whose
    // callback learns the kind with each call.
    if (filter.port == 0) {
      filter.callback = OnStreamData;
    } else {
      // RTCP is on the next port (RFC 3550, 11).
      filters.push_back(filter);
      ++filter.port;
    }
    filters.push_back(filter);
  }
  return filters;
}

template <IpPlayback::Queue kQueue>
int32_t IpPlayback::OnDatagram(const IpFilterRecord*, uint32_t, const uint8_t* data, uint32_t size, void* context) {
  return static_cast<IpPlayback*>(context)->Deliver(kQueue, {data, size});
}

int32_t IpPlayback::OnStreamData(const IpFilterRecord*, uint32_t kind, const uint8_t* data, uint32_t size,
                                 void* context) {
  // Kind 1 becomes queue 0. Kind 0 wraps round to 4294967295, so the one comparison below turns
  // away kinds that are too low as well as too high; their data is dropped with S_OK.
  const uint32_t queue = kind - kDatagramAudio;
  return queue < kQueueCount ? static_cast<IpPlayback*>(context)->Deliver(Queue{queue}, {data, size}) : S_OK;
}

HRESULT IpPlayback::Deliver(Queue queue, ByteSpan datagram) {
  static constexpr uint32_t kModes[kQueueCount] = {kDataSourceAudio, kDataSourceVideo, kDataSourcePush};
  if (datagram.data() == nullptr) return E_FAIL;
  const DataSourceCallback callback = data_source_.Get();
  if (!callback) return queues_[queue].Push(datagram) ? S_OK : E_FAIL;
  uint32_t taken = 0;
  const auto size = static_cast<int32_t>(datagram.size());
  return callback.function(callback.context, kModes[queue], datagram.data(), size, &taken) != 0 ? S_OK : E_FAIL;
}

int32_t IpPlayback::Read(uintptr_t kind, uint32_t& size, const uint8_t*& data) {
  const ByteSpan datagram = kind < kQueueCount ? queues_[kind].Pop() : ByteSpan();
  size = static_cast<uint32_t>(datagram.size());
  data = datagram.data();
  // The end is asked for only when Pop brought nothing, so it comes after the last datagram. A
  // kind without a queue reads as size 0.
  return size == 0 && kind < kQueueCount && queues_[kind].TakeEnd() ? kEndOfStream : static_cast<int32_t>(size);
}

void IpPlayback::EndStreams() {
  for (const Queue queue : {kAudio, kVideo}) queues_[queue].End();
}

void IpPlayback::Clear() {
  for (CSemaphoreQueue& queue : queues_) queue.Clear();
}

HRESULT DescribeStream(ByteSpan format_block, StreamDescriptor& out) {
  const auto format = ReadStreamFormat(format_block);
  if (!format) return S_OK;
  out.payload_type = format->payload_type;
  out.clock_rate = format->clock_rate;
  HRESULT result = S_OK;
  for (size_t i = 0; i < ConfigurationCountOf(format->kind); ++i) {
    const auto& [size, bytes] = format->configurations[i];
    // config_size is the caller's room on entry and the size needed on return. A block of 40 bytes
    // for a room of 32 is not copied, but 40 is still reported, along with E_OUTOFMEMORY. A null
    // buffer counts as no room.
    if (size <= (out.config[i] != nullptr ? out.config_size[i] : 0)) {
      std::copy_n(bytes, size, out.config[i]);
    } else {
      result = E_OUTOFMEMORY;
    }
    out.config_size[i] = size;
  }
  return result;
}

}  // namespace zvmp
