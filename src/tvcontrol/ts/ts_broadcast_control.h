// The control of every source that delivers an MPEG-2 transport stream.
#pragma once

#include <span>

#include "tvcontrol/digital_tv_control.h"
#include "tvcontrol/ts/broadcast_rules.h"
#include "tvcontrol/ts/table_reports.h"
#include "tvcontrol/ts/ts_playback.h"

namespace zvmp {

/// How one standard's multiplexes differ from the plainest.
struct TsProfile {
  std::span<const uint32_t> table_pids;    ///< Open throughout an acquisition, beside the PAT's.
  std::span<const uint32_t> program_pids;  ///< Open until the PMTs have come.
  std::span<const uint32_t> playing_pids;  ///< Open while a service plays, beside its own, the NIT's and the TOT's.
  std::span<const uint32_t> pids_without_pmt;  ///< The same, for a service whose PMT PID is not known.
  bool uses_cache = true;                      ///< Whether its sessions can be saved and loaded.
  bool sorts_by_channel = false;
  bool saves_language = false;
  bool sets_scan_mode = true;
};

class CTSBroadcastControl : public DigitalTVControl {
 public:
  void CreateSettings() override;

  HRESULT Connect(const char16_t* text) override;
  HRESULT Disconnect() override;
  HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) override;
  HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) override;
  HRESULT SaveChannelList(const char16_t* folder) override;
  HRESULT LoadChannelList(const char16_t* folder) override;

  HRESULT ScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie, IEventSink* sink) override;
  /// E_INVALIDARG for a step of 0.
  HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) override;
  HRESULT StopScan() override;
  HRESULT EnumServices(IEnumTVServices** out) override;
  HRESULT SelectLocatorText(const char16_t* text) override;
  HRESULT SelectService(ITVService* service) override;
  HRESULT SelectServiceByIndex(int32_t index) override;

 protected:
  CTSBroadcastControl(const ControlSetup& setup, uint32_t source_type, const TsProfile& profile);
  ~CTSBroadcastControl() override;

  // The device and its data.

  HRESULT OnTunerEvent(uint32_t code, uintptr_t p1, uintptr_t p2) override;
  /// On the context's worker; the result goes to the host with `ZVMP_EV_DTV_ConnectResult`.
  virtual HRESULT OnDeviceCreated(IUnknown* device);
  ComPtr<ITSBroadcastSourceDevice> TsDevice() const { return playback_.Device(); }
  /// Offers a block to the engine, and answers the bytes taken.
  virtual int32_t DeliverData(ByteSpan block) { return pipe_.Deliver(block); }
  /// Offers the bytes that were taken, or in a scan all of them, to the current multiplex.
  virtual int32_t OnTSData(ByteSpan block);
  /// Under the session's lock: fire nothing from here.
  virtual void OnSIParserEvent(Multiplex& multiplex, si::SiClientCode code, const si::EpgPayload& data);

  // Multiplexes and their services.

  /// With an empty folder, the cache is in the work folder.
  virtual MultiplexPtr OpenSiSession(const TuneLocator& locator, std::u16string_view cache_folder);
  /// Opens the tables' PIDs and waits for them; false when the multiplex is of no use. Its data must be flowing.
  bool AcquireTables(Multiplex& multiplex, platform::Event& abort);
  /// The part of that which follows the PMTs.
  virtual bool WaitServiceTables(Multiplex&, platform::Event& /*abort*/) { return true; }
  /// False after an abort, a time-out or `Detach`.
  bool WaitFor(platform::Event& event, platform::Event& abort, Milliseconds timeout);
  /// Adds the multiplex's services to the guide and answers how many.
  int32_t BuildServices(const Multiplex& multiplex);
  /// For a scan step that found a signal. Null when the multiplex is of no use.
  MultiplexPtr AcquireInScan(const TuneLocator& locator, platform::Event& abort);
  /// The same, and builds its services and lists it.
  MultiplexPtr AddMultiplex(const TuneLocator& locator, Scan& scan);
  /// The one that the service was read from; null when that is gone.
  MultiplexPtr MultiplexOf(CTVService& service) const;
  void UpdateService(uint32_t flags, ITVService& service) override;
  std::optional<Bytes> SerializeServices() override;
  HRESULT DeserializeServices(ByteSpan payload) override;

  // Playing.

  HRESULT PlayService(ITVService* service) override;
  HRESULT PlayLocatorText(const char16_t* text) override;
  HRESULT StopService() override;
  /// Once the tuner is there.
  virtual HRESULT StartServicePlayback(const TsPlayback::Abort& playback);
  /// Under the playback's lock. Stopping closes whatever was opened.
  virtual HRESULT StartServiceFilters(CTSTVService& service, const Multiplex& multiplex);
  /// The PIDs of the tables that the service needs while it plays.
  std::vector<uint32_t> TablePidsOf(CTSTVService& service, const Multiplex& multiplex) const;
  HRESULT OpenComponentPids(CTVService& service);
  HRESULT GetSignalStatus(TunerReport* out) override;
  bool CanTuneSignalTest() const override { return true; }

  // Scanning.

  using StartDeviceScan = std::function<HRESULT(ITSBroadcastSourceDevice& device)>;
  /// E_ACCESSDENIED during a search, E_FAIL unless the control may tune.
  HRESULT CheckScanAllowed() const;
  HRESULT ScanByName(uintptr_t cookie, IEventSink* sink) override;
  /// Forgets every multiplex, and has `start` set the device going. `plan` is the status before the first step.
  HRESULT StartScan(const ScanStatus& plan, uintptr_t cookie, IEventSink* sink, const StartDeviceScan& start);
  /// On the device's scan thread.
  virtual void OnScanEvent(DeviceScanEvent event, int32_t value, const TuneLocator* locator);
  virtual uint32_t ChannelFromFrequency(uint32_t /*frequency_khz*/) const { return 0; }

  HRESULT ApplyTimeOffsetSetting() override;
  /// The apply function of both parental settings.
  HRESULT ApplyParentalLimits();

  const TsProfile profile_;
  TsPlayback playback_;
  TableReports reports_;
  BroadcastClock clock_;
  std::atomic<bool> strict_table_wait_ = false;
  std::atomic<bool> stored_flag_ = false;
  MultiplexList multiplexes_;

 private:
  void InstallCallbacks(ITSBroadcastSourceDevice& device);
  std::atomic<bool>* FlagProperty(const GUID& id);
  void OnTuneDone(HRESULT result);
  /// Play on a live broadcast that has no service playing: the one that the channel list named, or the first.
  HRESULT PlayWithoutSelection();
  void OnBroadcastTime(FILETIME time);
  void OnScanStep(Scan& scan, int32_t value, const TuneLocator& locator);
  std::optional<TuneLocator> TunedLocator() const;
  bool IsTunedTo(const TuneLocator& locator) const;
  /// Replaces the guide with the services of the place that the tuner is on; false when there are none.
  bool StartAcquisition(const TuneLocator& locator);
  /// For a service that no multiplex has been read for yet.
  MultiplexPtr AcquireForPlayback(CTSTVService& service, const TsPlayback::Abort& playback);
  void RefreshServices(const Multiplex& multiplex);
  MultiplexPtr OpenSessionFromRecord(const TSSessionRecord& record);

  Shared<ParentalLimits> parental_limits_;
  Shared<DeviceNameCallback> device_callback_;
};

}  // namespace zvmp
