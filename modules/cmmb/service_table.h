// What the tuner's scan has found.
#pragma once

#include <map>
#include <mutex>

#include "records.h"

namespace zvmp::cmmb {

/// A handle is the frequency in MHz, which is also the channel, above the service id.
constexpr unsigned kServiceIdBits = 16;
constexpr uint32_t HandleOf(uint32_t mhz, uint32_t service_id) { return mhz << kServiceIdBits | service_id; }
constexpr uint32_t ChannelOf(uint32_t handle) { return handle >> kServiceIdBits; }
constexpr uint32_t ServiceIdOf(uint32_t handle) { return handle & ((1u << kServiceIdBits) - 1); }

/// The body of a service record.
struct Service {
  uint32_t id = 0, network_id = 0, multiplex_id = 0, service_class = 0, frame_id = 0, access = 0;
  std::u16string name, provider;

  static std::optional<Service> Read(Reader in);
  void AppendTo(Bytes& to) const;
};

class ServiceTable final : public ComObject<ICmmbServiceTable> {
 public:
  void Clear();
  void Add(uint32_t mhz, const Service& service);

  HRESULT SetPath(const char16_t* text, uint32_t length) override;
  HRESULT GetPath(char16_t* buffer, uint32_t length) override;
  /// S_FALSE, with nothing changed, without a file.
  HRESULT Load() override;
  HRESULT Save() override;
  HRESULT GetList(uint32_t, ICmmbServiceList** out) override;
  HRESULT GetParam(uint32_t handle, CmmbServiceParam id, void* value, uint32_t* size) override;
  HRESULT UpdateParam(uint32_t handle, CmmbServiceParam id, uint32_t* value, uint32_t* changed) override;

 private:
  template <typename Work>
  HRESULT Locked(Work work) {
    const std::lock_guard lock(mutex_);
    return Guarded(work);
  }

  std::mutex mutex_;
  std::u16string folder_;
  std::map<uint32_t, Service> services_;
};

}  // namespace zvmp::cmmb
