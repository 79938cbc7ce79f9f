// The services of DVB-H and ATSC-M/H.
#pragma once

#include "esg/service_tree.h"
#include "guide/service_interfaces.h"
#include "guide/tv_service.h"
#include "zvmp/ip_service.h"
#include "zvmp/modules/service_guide.h"

namespace zvmp {

/// A service that belongs to an IP platform.
class CIPTVService : public CTVService {
 public:
  HRESULT GetLocator(TuneLocator* out) override;
  HRESULT SetPrimaryLocator(const TuneLocator* locator) override;
  HRESULT SetServiceType(uint32_t type) override { return CTVService::SetServiceType(ServiceTypeOfClass(type)); }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }

 protected:
  void SetChannelName(const std::u16string& name) { SetText2(name.c_str(), UINT32_MAX); }
  /// Takes the locator and the locator text from the multiplex's text, if there is one.
  void Place(const char16_t* base_text, uint32_t platform_id);
  uint32_t PlatformId() const { return platform_id_; }

 private:
  std::atomic<uint32_t> platform_id_ = 0;
};

/// Adds a standard's two interfaces, of which `Setup` is also the `IIPTVServiceSetup`.
template <typename Reading, typename Setup>
class IpStandardService : public WithServiceSetup<WithServiceReading<CIPTVService, Reading>, Setup> {
 protected:
  void* FindInterface(const GUID& iid) override {
    if (iid == IID_IIPTVServiceSetup) return static_cast<IIPTVServiceSetup*>(this);
    return WithServiceSetup<WithServiceReading<CIPTVService, Reading>, Setup>::FindInterface(iid);
  }
};

/// The ESG of one platform.
struct EsgStore final : ServiceStore {
  uint32_t platform_id = 0;
  /// Those of all providers.
  std::vector<esg::EsgServiceNode> services;
};

class CDVBHTVService : public IpStandardService<IDVBHTVService, IDVBHTVServiceSetup> {
 public:
  HRESULT FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) override;
  int32_t BuildProgramsFromEsg(ServiceStore* store, int32_t index) override;

 private:
  virtual HRESULT FillFromEsg(const char16_t* base_text, EsgStore& store, int32_t index);
};

/// The service of a multiplex that has only an SDP text.
class CSdpTVService final : public CDVBHTVService {
 private:
  HRESULT FillFromEsg(const char16_t* base_text, EsgStore& store, int32_t index) override;
};

/// The records of an ATSC-M/H guide engine.
class GuideRecordStore : public ServiceStore {
 public:
  virtual std::span<const ServiceGuideRecord> Records() const = 0;
  virtual std::vector<ServiceGuideScheduleEntry> ScheduleOf(const ServiceGuideRecord& record) const = 0;
  virtual uint32_t PlatformOf(const ServiceGuideRecord& record) const { return record.platform_id; }
};

class CATSCMHTVService final : public IpStandardService<IATSCMHTVService, IATSCMHTVServiceSetup> {
 public:
  HRESULT FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) override;
  HRESULT RefreshFromStore(ServiceStore* store, int32_t index, uint32_t* flags, uint32_t rebuild) override;
  int32_t BuildProgramsFromRecords(ServiceStore* store, int32_t index) override;

  HRESULT GetId1(uint32_t* out) override { return CTVService::GetId1(out); }
  HRESULT GetChannel(uint32_t* out) override { return StoreOut(out, channel_); }
  HRESULT SetChannel(uint32_t channel) override { return Assign(channel_, channel); }

 private:
  std::atomic<uint32_t> channel_ = 0;
};

}  // namespace zvmp
