/*
 * Keeps the services that a scan or a file supplies, keyed by handle, and carries them to and from
 * a file of records. Service::Read and Service::AppendTo are two halves of one byte layout and
 * have to change together. Load and Save wrap that layout in records, GetList takes a snapshot of
 * the handles, and GetParam and UpdateParam look up one service by its handle. The map and the
 * folder share one mutex that is not recursive, so work passed to Locked must not call a method
 * that locks again.
 */
#include "service_table.h"

#include <cstring>

#include "platform/file.h"

namespace zvmp::cmmb {
namespace {

constexpr char16_t kFileName[] = u"CmmbServices.dat";
constexpr size_t kLargestFile = 16 << 20;
constexpr size_t kLongestText = 255;

// The handles are filled in before the list is given out. GetHandles points into the list itself,
// so the pointer lasts only as long as the list does.
class ServiceList final : public ComObject<ICmmbServiceList> {
 public:
  HRESULT GetHandles(const uint32_t** out, uint32_t* count) override {
    return Succeeded(Give(out, handles.data())) ? Give(count, static_cast<uint32_t>(handles.size())) : E_POINTER;
  }

  std::vector<uint32_t> handles;
};

}  // namespace

std::optional<Service> Service::Read(Reader in) {
  const auto text = [&] { return in.Text().substr(0, kLongestText); };
  // A braced list is evaluated from left to right, so the fields are read in the order in which
  // AppendTo writes them.
  const Service service = {in.Number(2), in.Number(2), in.Number(2), in.Number(1),
                           in.Number(1), in.Number(1), text(),       text()};
  return in.Ok() ? std::optional(service) : std::nullopt;
}

void Service::AppendTo(Bytes& to) const {
  for (const uint32_t number : {id, network_id, multiplex_id}) AppendNumber(to, 2, number);
  for (const uint32_t number : {service_class, frame_id, access}) AppendNumber(to, 1, number);
  // The length counts UTF-8 bytes, not characters: "é" is written as length 2 and two bytes.
  for (const std::string& text : {ToUtf8(name), ToUtf8(provider)}) {
    AppendNumber(to, 2, static_cast<uint32_t>(text.size()));
    Append(to, AsBytes(text));
  }
}

void ServiceTable::Clear() {
  const std::lock_guard lock(mutex_);
  services_.clear();
}

void ServiceTable::Add(uint32_t mhz, const Service& service) {
  const std::lock_guard lock(mutex_);
  services_[HandleOf(mhz, service.id)] = service;
}

HRESULT ServiceTable::SetPath(const char16_t* text, uint32_t length) {
  return Locked([&] { return text != nullptr ? Give(&folder_, {text, length}) : E_POINTER; });
}

HRESULT ServiceTable::GetPath(char16_t* buffer, uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  return Locked([&] { return CopyText(folder_, {buffer, length}) == folder_.size() ? S_OK : E_INVALIDARG; });
}

// The file is a run of service records, each of whose bodies begins with the channel.
HRESULT ServiceTable::Load() {
  return Locked([&] {
    const auto file = platform::ReadWholeFile(WithSeparator(folder_) + kFileName, kLargestFile);
    if (!file) return S_FALSE;
    services_.clear();
    ByteSpan rest = *file;
    while (const auto record = TakeRecord(rest)) {
      if (record->kind != kService) continue;
      Reader in(record->body);
      const uint32_t mhz = in.Number(2);
      if (const auto service = Service::Read(in)) services_[HandleOf(mhz, service->id)] = *service;
    }
    // Bytes left over make the result E_FAIL, but the services read before them stay in the table.
    return rest.empty() ? S_OK : E_FAIL;
  });
}

HRESULT ServiceTable::Save() {
  return Locked([&] {
    Bytes file;
    for (const auto& [handle, service] : services_) {
      Bytes body;
      AppendNumber(body, 2, ChannelOf(handle));
      service.AppendTo(body);
      AppendRecord(file, {kService, body});
    }
    const auto status = platform::ReplaceFile(WithSeparator(folder_) + kFileName, file);
    return status == platform::FileStatus::kOk ? S_OK : E_FAIL;
  });
}

HRESULT ServiceTable::GetList(uint32_t, ICmmbServiceList** out) {
  if (out == nullptr) return E_POINTER;
  return Locked([&] {
    auto list = MakeObject<ServiceList>();
    for (const auto& [handle, service] : services_) list->handles.push_back(handle);
    return Give(out, list.Detach());
  });
}

HRESULT ServiceTable::GetParam(uint32_t handle, CmmbServiceParam id, void* value, uint32_t* size) {
  if (value == nullptr || size == nullptr) return E_POINTER;
  const auto copy = [&](const void* from, size_t bytes) {
    // On entry *size is the room in bytes, and on success the bytes used. Too little room leaves
    // both value and size as they were.
    if (bytes > *size) return E_INVALIDARG;
    std::memcpy(value, from, bytes);
    return Give(size, static_cast<uint32_t>(bytes));
  };
  const auto word = [&](uint32_t number) { return copy(&number, sizeof number); };
  // The terminator counts too: "News" takes (4 + 1) * 2 = 10 bytes.
  const auto text = [&](const std::u16string& s) { return copy(s.c_str(), (s.size() + 1) * sizeof(char16_t)); };
  return Locked([&] {
    // operator[] would add an empty service for an unknown handle, so the handle is looked for
    // first.
    if (!services_.contains(handle)) return E_INVALIDARG;
    const Service& service = services_[handle];
    switch (id) {
      case CmmbServiceParam::kName: return text(service.name);
      case CmmbServiceParam::kChannel: return word(ChannelOf(handle));
      case CmmbServiceParam::kFrameId: return word(service.frame_id);
      case CmmbServiceParam::kServiceId: return word(service.id);
      case CmmbServiceParam::kClass: return word(service.service_class);
      case CmmbServiceParam::kAccess: return word(service.access);
      case CmmbServiceParam::kNetworkId: return word(service.network_id);
      case CmmbServiceParam::kMultiplexId: return word(service.multiplex_id);
      case CmmbServiceParam::kProvider: return text(service.provider);
    }
    return E_INVALIDARG;
  });
}

HRESULT ServiceTable::UpdateParam(uint32_t handle, CmmbServiceParam id, uint32_t* value, uint32_t* changed) {
  return Locked([&] {
    if (value == nullptr || id != CmmbServiceParam::kAccess || !services_.contains(handle)) return E_INVALIDARG;
    // std::exchange returns the old access, so setting 1 over 0 reports a change and setting 1
    // again reports none.
    return Give(changed, std::exchange(services_[handle].access, *value) != *value);
  });
}

}  // namespace zvmp::cmmb
