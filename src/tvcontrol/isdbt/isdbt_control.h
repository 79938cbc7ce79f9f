// ISDB-T, full-segment and one-segment, in Japan and Brazil.
#pragma once

#include "framework/language.h"
#include "tvcontrol/isdbt/bml_host.h"
#include "tvcontrol/isdbt/relocation_search.h"
#include "tvcontrol/isdbt/segment_switcher.h"
#include "tvcontrol/isdbt/service_filer.h"
#include "tvcontrol/ts/table_scan_control.h"
#include "zvmp/isdbt_control.h"

namespace zvmp {

class CIsdbtControl final : public TableScanControl<IIsdbtControlEx>, private RelocationSearch::Receiver {
 public:
  explicit CIsdbtControl(const ControlSetup& setup);

  void CreateSettings() override;

  // IDigitalTVControl
  HRESULT Connect(const char16_t* text) override;
  HRESULT Disconnect() override;
  HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  HRESULT SelectSubtitleComponent(ITVService* service, IComponent* component) override;
  HRESULT GetSubtitleComponents(ITVService* service, IEnumComponents** out) override;
  int32_t ReadData(uintptr_t first, uint32_t* size, const uint8_t** data) override;

  // IIsdbtControlEx
  HRESULT SelectSuperimposeComponent(ITVService* service, IComponent* component) override;
  HRESULT GetSuperimposeComponents(ITVService* service, IEnumComponents** out) override;
  HRESULT AppendScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie, IEventSink* sink) override;
  HRESULT AppendScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) override;

  // IChannelScan and IScanConfiguration
  HRESULT ScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie, IEventSink* sink) override;
  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) override;
  HRESULT StopScan() override;
  HRESULT SelectService(ITVService* service) override;
  HRESULT LoadChannelPresets(int32_t country, uint32_t region) override;

 private:
  // The device and its data.
  HRESULT OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) override;
  HRESULT OnDeviceCreated(IUnknown* device) override;
  /// Into an extended CA object, which is made when the device first has something to say.
  HRESULT ReadCaInfo();
  HRESULT RefreshCaInfo(uintptr_t available);
  int32_t DeliverData(ByteSpan block) override;
  int32_t OnTSData(ByteSpan block) override;
  void OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data) override;
  HRESULT ApplyTimeOffsetSetting() override { return S_OK; }

  // Scanning.
  /// Has the scan that `scan` starts find its services with the place, which is set only once every check has
  /// passed and the scan has begun: a refused call changes nothing.
  HRESULT ScanAt(uint32_t country, uint32_t region, const std::function<HRESULT()>& scan);
  HRESULT BeginScan(uintptr_t cookie, IEventSink* sink) override;
  HRESULT AppendScan(const std::function<HRESULT()>& scan);
  void OnScanEvent(DeviceScanEvent event, int32_t value, const TuneLocator* locator) override;
  uint32_t ChannelFromFrequency(uint32_t frequency_khz) const override;
  MultiplexPtr OpenSiSession(const TuneLocator& locator, std::u16string_view cache_folder) override;
  bool WaitServiceTables(Multiplex& multiplex, platform::Event& abort) override;
  ComPtr<CTVService> NewServiceObject() override { return MakeObject<CIsdbtTVService>(); }
  int32_t AddService(ITVService* service) override;
  void NoteServiceCount() override;

  // Playing, and moving between a service's two forms.
  ComPtr<CIsdbtTVService> CurrentIsdbtService() const { return CurrentService().As<CIsdbtTVService>(); }
  HRESULT StartServicePlayback(const TsPlayback::Abort& playback) override;
  void UpdateService(uint32_t flags, ITVService& service) override;
  bool IsSegmentSwitchEnabled() const;
  /// Under the playback's lock: opens those of both forms of the current service.
  HRESULT OpenPartnerPids();
  HRESULT SwitchToSegmentPartner(CIsdbtTVService& current);
  /// Makes the partner of the playing service current without touching the tuner. False when playback has stopped.
  bool PlayPartner(CIsdbtTVService& partner, const TsPlayback::Abort& playback);

  // The relocation search.
  HRESULT StartRelocationSearch();
  /// Does nothing when no search runs.
  HRESULT StopRelocationSearch();
  ComPtr<ITSBroadcastSourceDevice> TunerToSearchWith() override;
  MultiplexPtr AcquireMovedMultiplex(const TuneLocator& place, platform::Event& abort) override {
    return AcquireInScan(place, abort);
  }
  void AdoptMultiplex(const MultiplexPtr& multiplex) override;
  void PlayRelocated(ITVService& service) override { RestartPlayback(&service); }

  /// Of new sessions. It picks the rule by which services are numbered.
  Shared<LanguageCode> si_language_;
  ServiceFiler filer_{*guide_, multiplexes_};
  SegmentSwitcher switcher_{[this](CIsdbtTVService& current) { return SwitchToSegmentPartner(current); }};
  BmlHost bml_{sinks_};
  RelocationSearch relocation_{{*this, static_cast<ISourceControl&>(*this), sinks_, *guide_, state_, closing_}};
};

}  // namespace zvmp
