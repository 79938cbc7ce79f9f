/*
 * Starts a source manager and wraps a device in a client that records what the device calls back
 * with. The device's callbacks append to the client's lists under one mutex, and the tests read
 * copies of these, where needed after polling until enough has come. The client registers its own
 * address with the device, so it has to stay in place until its destructor has closed the device.
 * Helpers build and filter streams of 188-byte packets to compare the recordings with.
 */
#include "source_fixture.h"

#include "platform/text.h"

namespace zvmp::test {
namespace {

// A lambda without captures becomes the plain function pointer that a callback needs; the method
// is therefore a template argument, and the client travels as the context.
template <auto kMethod, typename Pair>
Pair Bind(Client* client) {
  return {[](void* context, auto... arguments) { return (static_cast<Client*>(context)->*kMethod)(arguments...); },
          client};
}

bool IsEnd(const ScanReport& report) {
  return report.event == DeviceScanEvent::kEnded || report.event == DeviceScanEvent::kStopped;
}

}  // namespace

// With i = 300 and PID 0x100 a packet begins 47 01 00 1C 01 2C: the PID, a counter from the low
// four bits, then i itself. A PID above 0x1FFF spills into the flag bits of the second byte.
Bytes Packets(std::initializer_list<uint16_t> pids, size_t count) {
  Bytes stream;
  for (size_t i = 0; i < count; ++i) {
    for (const uint16_t pid : pids) {
      const size_t start = stream.size();
      Append(stream,
             Bytes{0x47, uint8_t(pid >> 8), uint8_t(pid), uint8_t(0x10 | (i & 15)), uint8_t(i >> 8), uint8_t(i)});
      stream.resize(start + kPacket, 0xA5);
    }
  }
  return stream;
}

// Compares all 16 bits after the sync byte, so a packet with flags set there does not match its
// bare PID. A rest shorter than a packet is dropped.
Bytes Only(ByteSpan stream, std::initializer_list<uint16_t> pids) {
  Bytes kept;
  for (; stream.size() >= kPacket; stream = stream.subspan(kPacket)) {
    if (std::ranges::count(pids, stream[1] << 8 | stream[2]) > 0) Append(kept, stream.first(kPacket));
  }
  return kept;
}

std::u16string TextOf(ISourceContext& context, HRESULT (ISourceContext::*getter)(char16_t*, uint32_t*)) {
  char16_t text[kMaxPath] = {};
  uint32_t length = kMaxPath;
  EXPECT_EQ((context.*getter)(text, &length), S_OK);
  return text;
}

uint32_t TypeOf(ISourceContext& context) {
  uint32_t type = 0;
  context.GetType(&type);
  return type;
}

DeviceState StateOf(ISourceDeviceCommon& device) {
  DeviceState state = {};
  device.GetState(&state);
  return state;
}

Sources::Sources(uint32_t flags, const char16_t* folder) {
  EXPECT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager.PutVoid(), folder), S_OK);
  // Advised before the start, so that the log also hears what Start reports.
  manager->Advise(1, log.Get());
  EXPECT_EQ(manager->Start(flags), S_OK);
}

std::vector<ComPtr<ISourceContext>> Sources::All(uint32_t mask) const {
  ComPtr<IEnumSourceContext> walk;
  EXPECT_EQ(manager->EnumSourceContexts(mask, walk.Put()), S_OK);
  std::vector<ComPtr<ISourceContext>> all;
  for (ComPtr<ISourceContext> next; walk->Next(1, next.Put(), nullptr) == S_OK;) all.push_back(next);
  return all;
}

std::vector<uint32_t> Sources::Types(uint32_t mask) const {
  std::vector<uint32_t> types;
  for (const auto& context : All(mask)) types.push_back(TypeOf(*context));
  return types;
}

ComPtr<ISourceDevice> Sources::NewDevice(uint32_t mask) const {
  ComPtr<ISourceDevice> device;
  First(mask).As<ISourceContextControl>()->CreateSourceDevice(device.Put());
  return device;
}

std::ostream& operator<<(std::ostream& out, const ScanReport& report) {
  return out << '{' << static_cast<int>(report.event) << ' ' << report.value << ' ' << report.word << ' '
             << ToUtf8(report.name) << '}';
}

Client::Client(ComPtr<ISourceDevice> new_device) : device(std::move(new_device)) {
  device->Advise(1, log.Get());
  device->SetValue(DEVPROP_StreamCallback, Bind<&Client::OnStream, DeviceDataCallback>(this));
  device->SetValue(DEVPROP_TSDataCallback, Bind<&Client::OnTsData, DeviceDataCallback>(this));
  device->SetValue(DEVPROP_ScanCallback, Bind<&Client::OnScan, DeviceScanCallback>(this));
  device->SetValue(DTVPROP_DeviceCallback, Bind<&Client::OnName, DeviceNameCallback>(this));
  device->SetValue(DEVPROP_EventCallback, Bind<&Client::OnEvent, DeviceEventCallback>(this));
}

void Client::Play(uint32_t khz, std::initializer_list<uint32_t> pids) {
  const TuneLocator place = TuneLocator::FromFrequency(khz, 8000);
  EXPECT_EQ(device->Tune(&place), S_OK);
  for (const uint32_t pid : pids) EXPECT_EQ(ts->AddPid(pid), S_OK);
  EXPECT_EQ(device->SetDataCallback(), S_OK);
}

IpFilterRecord Client::Filter(const char* address, uint32_t port, uint32_t platform) {
  IpFilterRecord filter = {.platform_id = platform, .port = port, .context = this};
  CopyText(address, filter.address);
  filter.callback = [](const IpFilterRecord* record, uint32_t kind, const uint8_t* data, uint32_t size,
                       void* context) {
    auto& client = *static_cast<Client*>(context);
    // The hook runs before the lock is taken, so it may read the client's records without a
    // deadlock; this datagram is not among them yet.
    if (client.on_datagram) client.on_datagram(*record, kind);
    const std::lock_guard lock(client.mutex_);
    client.datagrams_.emplace_back(data, data + size);
    return 1;
  };
  return filter;
}

std::vector<ScanReport> Client::AwaitScan() {
  EXPECT_TRUE(Eventually([&] { return std::ranges::any_of(Copy(reports_), IsEnd); }));
  const std::lock_guard lock(mutex_);
  // One past the first end report, or past the last report if the wait ran out: with the end at
  // index 2 of 5, three are taken and two stay for the next call.
  const auto end = std::min(std::ranges::find_if(reports_, IsEnd), reports_.end() - 1) + 1;
  const std::vector<ScanReport> scan(reports_.begin(), end);
  reports_.erase(reports_.begin(), end);
  return scan;
}

Bytes Client::AwaitStream(size_t size) const {
  EXPECT_TRUE(Eventually([&] {
    const std::lock_guard lock(mutex_);
    return stream_.size() >= size;
  }));
  return Stream();
}

std::vector<Bytes> Client::AwaitDatagrams(size_t count) const {
  EXPECT_TRUE(Eventually([&] { return Datagrams().size() >= count; }));
  return Datagrams();
}

// Records just what the hook takes, so refused bytes must be offered again to appear in the
// stream. The hook must answer between 0 and size.
int32_t Client::OnStream(const uint8_t* data, uint32_t size) {
  const int32_t taken = take ? take(size) : static_cast<int32_t>(size);
  const std::lock_guard lock(mutex_);
  Append(stream_, {data, static_cast<size_t>(taken)});
  return taken;
}

int32_t Client::OnTsData(const uint8_t* data, uint32_t size) {
  const std::lock_guard lock(mutex_);
  Append(ts_data_, {data, size});
  return static_cast<int32_t>(size);
}

// The data's type depends on the event: a network device's step points to a number, the rest to a
// locator. The step is tested first because its data has no kind to read.
void Client::OnScan(DeviceScanEvent event, int32_t value, const void* data) {
  ScanReport report = {event, value};
  if (const auto* locator = static_cast<const TuneLocator*>(data); locator == nullptr) {
  } else if (http && event == DeviceScanEvent::kStep) {
    report.word = *static_cast<const uint32_t*>(data);
  } else if (locator->kind == LocatorKind::kName) {
    report.name = locator->Text();
  } else {
    report.word = locator->Word(0);
  }
  if (on_scan) on_scan(report);
  const std::lock_guard lock(mutex_);
  reports_.push_back(report);
}

void Client::OnEvent(DeviceEvent event, int32_t, const void* data) {
  const std::lock_guard lock(mutex_);
  events_.push_back(static_cast<uint32_t>(event));
  // Added under the same lock as the code before it, so the pair stays adjacent.
  if (event == DeviceEvent::kRetuned) events_.push_back(static_cast<const TuneLocator*>(data)->FrequencyKhz());
}

int32_t Client::OnName(char16_t* buffer, uint32_t characters) { return CopyText(name, {buffer, characters}) > 0; }

}  // namespace zvmp::test
