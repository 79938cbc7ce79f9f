/*
 * Opens and closes IP streams on an unshared tuner and passes their datagrams to the client's
 * callback. A stream gets its datagrams either from the driver, by way of Deliver, or from a
 * multicast socket, as the tuner's features decide. Open adds the filter, lists the stream and
 * then connects it; closing silences the callback before it disconnects the source and removes the
 * filter. The list and the closed flag share one mutex, which is not held during calls to the
 * driver or the client.
 */
#include "source/tuner/ip_streams.h"

#include "platform/text.h"

namespace zvmp::source {
namespace {

constexpr uint32_t kInterfaceAddressSize = 128;

}  // namespace

bool IpStreams::IsOffered() const {
  return !tuner_.Driver().IsShared() && tuner_.Driver().Serves(kCapDvbh | kCapAtscMh);
}

TunerResult IpStreams::Open(const IpStreamRequest& request, IpStreamCallback callback) {
  if (!IsOffered()) return TunerResult::kUnsupported;
  const auto stream = std::make_shared<Stream>();
  stream->request = request;
  // The address is read as text later, so the copy is terminated even if the caller filled the
  // whole field.
  std::end(stream->request.address)[-1] = '\0';
  stream->by_socket = (tuner_.Driver().Features().flags & TunerFeatures::kIpThroughNetwork) != 0;
  stream->outlet.Set(callback);
  if (const TunerResult result = tuner_.Filters().AddIpFilter(stream->request); result != TunerResult::kOk) {
    return result;
  }
  // Listed first, since a datagram may come before the driver has answered.
  std::unique_lock lock(mutex_);
  // Read under the same lock that lists the stream: either CloseAll finds the stream in the list,
  // or this call sees that the streams are closed and undoes its work.
  const bool closed = closed_;
  streams_.push_back(stream);
  lock.unlock();
  const TunerResult result = closed ? TunerResult::kNoDevice : Connect(stream);
  // Unlist succeeds for one caller only. If a closer was quicker, it has taken over the removal of
  // the filter, which must not happen twice.
  if (result != TunerResult::kOk && Unlist(stream)) tuner_.Filters().RemoveIpFilter(stream->request);
  return result;
}

TunerResult IpStreams::Connect(const StreamPtr& stream) {
  if (stream->by_socket) return ConnectSocket(stream);
  const TunerResult result =
      tuner_.Driver().Call(&ITuner::OpenIpStream, &stream->request, from_driver_.function, from_driver_.context);
  return result == TunerResult::kOk ? result : TunerResult::kFailed;
}

TunerResult IpStreams::ConnectSocket(const StreamPtr& stream) {
  char text[kInterfaceAddressSize] = {};
  uint32_t size = kInterfaceAddressSize;
  const TunerResult result =
      tuner_.Driver().Get(TunerProperty::Of(TunerPropertyId::kInterfaceAddress, text, &size));
  if (result != TunerResult::kOk) return result;

  const IpStreamRequest& request = stream->request;
  const auto group = platform::ParseIpv4Address(FieldText(request.address));
  const auto interface = platform::ParseIpv4Address(FieldText(text));
  // The port field is wider than 16 bits; without this check 65536 would become port 0 in the cast
  // below.
  if (!group || !interface || request.port > UINT16_MAX) return TunerResult::kFailed;
  auto socket = platform::UdpSocket::JoinGroup(*group, static_cast<uint16_t>(request.port), *interface,
                                               request.receive_buffer_size);
  // Holds the stream by shared pointer, so it outlives its place in the list for as long as the
  // receiver exists.
  const auto receiver = [stream](ByteSpan datagram) {
    stream->outlet.Call(&stream->request, stream->request.port, 0, datagram.data(),
                        static_cast<uint32_t>(datagram.size()));
  };
  return socket && tuner_.Sockets().AddClient(stream.get(), std::move(socket), receiver) ? TunerResult::kOk
                                                                                         : TunerResult::kFailed;
}

TunerResult IpStreams::Close(const IpStreamRequest& request) {
  if (!IsOffered()) return TunerResult::kUnsupported;
  // A request that matches no open stream still gives kOk, so closing twice does no harm.
  if (const StreamPtr stream = Find(request, request.port); stream && Unlist(stream)) Disconnect(*stream);
  return TunerResult::kOk;
}

void IpStreams::CloseAll() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  // Works on a copy, because closing an outlet waits for client callbacks, and one of those may
  // need the mutex to open or close a stream.
  const auto streams = streams_;
  lock.unlock();
  // Silenced while they are still listed, so that a second closer waits for them too.
  for (const auto& stream : streams) stream->outlet.Close();
  for (const auto& stream : streams) {
    if (Unlist(stream)) Disconnect(*stream);
  }
}

// Call this only after a successful Unlist, so that it runs once for each stream.
void IpStreams::Disconnect(Stream& stream) {
  stream.outlet.Close();
  if (stream.by_socket) {
    tuner_.Sockets().RemoveClient(&stream);
  } else {
    // The driver may wait here for a thread of its own. Marked as held up, this thread's calls do
    // not block that thread if it awaits them from inside a call.
    const WaitScope waiting;
    tuner_.Driver().Call(&ITuner::CloseIpStream, &stream.request);
  }
  tuner_.Filters().RemoveIpFilter(stream.request);
}

// The stream is found again by value for each datagram. One that was just closed gives 0, either
// because it is no longer listed or because its outlet is empty.
int32_t IpStreams::Deliver(const IpStreamRequest& request, uint32_t port, uint32_t form, ByteSpan datagram) {
  const StreamPtr stream = Find(request, port);
  if (!stream) return 0;
  return stream->outlet.Call(&stream->request, port, form, datagram.data(), static_cast<uint32_t>(datagram.size()));
}

// Port, kind, platform_id and address make up a stream's identity; the buffer size does not count.
// Among equal streams the one opened first is found. The port is passed separately because Deliver
// gets it apart from the request.
IpStreams::StreamPtr IpStreams::Find(const IpStreamRequest& request, uint32_t port) {
  const std::lock_guard lock(mutex_);
  const auto found = std::ranges::find_if(streams_, [&](const StreamPtr& stream) {
    const IpStreamRequest& open = stream->request;
    return open.port == port && open.kind == request.kind && open.platform_id == request.platform_id &&
           FieldText(open.address) == FieldText(request.address);
  });
  return found != streams_.end() ? *found : nullptr;
}

bool IpStreams::Unlist(const StreamPtr& stream) {
  const std::lock_guard lock(mutex_);
  return std::erase(streams_, stream) > 0;
}

}  // namespace zvmp::source
