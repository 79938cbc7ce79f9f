// The service of a transport stream, which fills itself from an SI table session.
#pragma once

#include "guide/service_interfaces.h"
#include "guide/ts_programs.h"
#include "guide/tv_service.h"
#include "si/epg/si_table_session.h"

namespace zvmp {

/// A session as the store of the setup interfaces.
class SessionStore final : public ServiceStore {
 public:
  explicit SessionStore(si::CSiTableSession& session) : session(session) {}

  si::CSiTableSession& session;
};

/// The first name that the broadcast gives a service; empty when it gives none.
std::u16string_view OwnName(const si::EpgServiceInfo& info);

/// Used as it is for T-DMB and DAB. What reads a session takes the session's lock, so the caller holds no
/// service's.
class CTSTVService : public WithTsServiceSetup<CTVService, ITSTVService> {
 public:
  /// For `Query<CTSTVService>`, inside the library.
  static constexpr GUID kIid = MakeGuid("FC8696BF-FE8C-4A1B-9F51-848FFE2E0E1B");
  /// As an index: the entry with the service's number.
  static constexpr int32_t kOwnEntry = -1;

  /// `FillFromStore` and `RefreshFromStore`, for a caller that has the session itself.
  HRESULT Fill(std::u16string_view base_text, si::CSiTableSession& session, int32_t index);
  HRESULT Refresh(si::CSiTableSession& session, int32_t index, uint32_t& flags, bool rebuild = true);

  /// The session that the first locator names; null when it names none, or one that was closed.
  std::shared_ptr<si::CSiTableSession> Session();
  /// False when the service has no locator to keep it in.
  bool SetSession(const si::CSiTableSession& session) { return SetLocatorContext(session.Id()); }
  uint32_t PmtPid() const { return Id3(); }
  uint32_t ChannelNumber() const { return channel_number_; }
  /// The value of `TVServiceChannelText`.
  virtual std::u16string ChannelText() const;

  HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) override;
  HRESULT SetLocatorText(const char16_t* text, uint32_t country_code, uint32_t key_id) override;

  HRESULT FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) override;
  HRESULT RefreshFromStore(ServiceStore* store, int32_t index, uint32_t* flags, uint32_t rebuild) override;
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT SetServiceType(uint32_t service_class) override {
    return WithTsServiceSetup::SetServiceType(ServiceTypeOfClass(service_class));
  }
  HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) override;
  HRESULT GetPidList(uint32_t* pids, uint32_t* count) override;

  int32_t BuildPrograms(ServiceStore* store, int32_t index) override;
  int32_t UpdatePrograms(ServiceStore* store, int32_t index) override;
  ITVProgram* CreateProgram(const StoredEvent* event, uint32_t service_key, int32_t index) override;
  char16_t* GetVideoFormatName(uint32_t code, char16_t* buffer, uint32_t* length) override;

 protected:
  void* FindInterface(const GUID& iid) override {
    return iid == kIid ? this : WithTsServiceSetup::FindInterface(iid);
  }
  void SetChannelNumber(uint32_t number) { channel_number_ = number; }

  // What a standard adds. The first three run under the session's lock.

  /// After everything but the programs was filled. `locator` is that of the base text, if it has one.
  virtual void OnFilled(const si::CSiTableSession& /*session*/, const si::EpgServiceInfo& /*info*/,
                        const std::optional<TuneLocator>& /*locator*/) {}
  virtual void OnChannelNumberRefreshed() {}
  /// True when the standard's own rule has numbered the service, so that the broadcast's number does not replace
  /// it at a refresh.
  virtual bool HasOwnChannelNumber() const { return false; }
  virtual std::vector<ComponentValues> ComponentsOf(const si::EpgServiceInfo& info) const;
  virtual void ExtendProgram(CTVProgram& /*program*/, const si::EpgEventInfo& /*event*/) const {}
  virtual std::u16string_view VideoFormatName(uint32_t code) const;
  virtual std::vector<uint32_t> PidList() { return {}; }

 private:
  /// A service's events, which outlast the session's lock: programs are built while the stream flows on.
  struct Events {
    uint32_t service_key = kNoId;
    std::shared_ptr<const si::EpgEventList> list;

    int32_t Count() const { return list ? static_cast<int32_t>(list->size()) : 0; }
  };

  static Events EventsOf(const si::CSiTableSession& session, int32_t index);
  int32_t FindOwnEntry(const si::CSiTableSession& session) const;
  void FillIdentity(std::u16string_view base_text, const si::CSiTableSession& session,
                    const si::EpgServiceInfo& info);
  uint32_t TakeServiceInfo(const si::EpgServiceInfo& info);
  uint32_t RefreshNameAndNumber(const si::EpgServiceInfo& info);
  template <typename Wanted>
  Programs CreatePrograms(const Events& events, Wanted&& wanted);
  Programs CreatePrograms(const Events& events);
  void AddMissingPrograms(const Events& events);
  int32_t AddProgramsFrom(ServiceStore* store, int32_t index, void (CTSTVService::*add)(const Events&));
  void AppendPrograms(const Events& events);

  std::atomic<uint32_t> channel_number_ = 0;
};

/// The base of a transport-stream service with a standard's two interfaces.
template <typename Reading, typename Setup>
class TsStandardService : public WithTsServiceSetup<WithServiceReading<CTSTVService, Reading>, Setup> {
 public:
  HRESULT GetPidList(uint32_t* pids, uint32_t* count) override { return CTSTVService::GetPidList(pids, count); }
};

/// The service of DVB-T and CTTB.
class CDVBTTVService final : public TsStandardService<IDVBTTVService, IDVBTTVServiceSetup> {};

}  // namespace zvmp
