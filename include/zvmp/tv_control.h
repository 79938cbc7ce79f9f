// The TV source control: scanning, choosing a service, the guide, and saved channel lists.
//
// The player makes the control that fits the source it opens, and hands it out. The control's events reach the
// player's sinks. It can be used once `ZVMP_EV_DTV_ConnectResult` has reported success, and until the player is
// closed. Any thread may call it, a sink included. An operation that the standard does not have answers E_NOTIMPL,
// and one that a running scan or signal test forbids E_ACCESSDENIED.
#pragma once

#include "zvmp/conditional_access.h"
#include "zvmp/event_sink.h"
#include "zvmp/source_device.h"
#include "zvmp/stream_info.h"

namespace zvmp {

struct IComponent;
struct IEnumComponents;
struct IEnumTVServices;
struct IProgramGuide;
struct ISourceDevice;
struct ITVService;

inline constexpr GUID IID_IDigitalTVControl = MakeGuid("A5705019-B65E-4101-9245-0B3B2626B602");
inline constexpr GUID IID_IChannelScan = MakeGuid("2E2A9FF8-4900-4970-ACD8-E58E335BEB3A");
inline constexpr GUID IID_IScanConfiguration = MakeGuid("3B676D63-CAC7-4D4A-B0AB-C75235162F4A");
inline constexpr GUID IID_ISignalTest = MakeGuid("2E5A666E-CA0A-4EDC-8DB4-050456CF0FB3");
inline constexpr GUID IID_IDVBTControlEx = MakeGuid("28857368-4CF2-4626-9637-C91DF305AC48");
inline constexpr GUID IID_IATSCControlEx = MakeGuid("36DFA573-20B5-4FA4-A59D-8F345FBC7077");
inline constexpr GUID IID_INetStreamControlEx = MakeGuid("960BB460-C3C2-44BF-91CE-C230BDD64CDC");
inline constexpr GUID IID_ICMMBControlEx = MakeGuid("30A08BF7-D3E3-4262-8A4B-1CAEC75E2A6B");

// The properties of every control.

/// Get, uint32_t: 1 when this control may tune, 0 while it only shares another's tuner; E_FAIL without a device.
inline constexpr GUID DTVPROP_DeviceReady = MakeGuid("9308754E-5760-40DF-BB9B-C8018164B080");
/// Text; the size counts characters, the terminator among them.
inline constexpr GUID DTVPROP_TimeShiftFolder = MakeGuid("8B8AC3B1-670C-48E9-9E99-93E9EDE6FD10");
/// uint32_t, in seconds.
inline constexpr GUID DTVPROP_TimeShiftLength = MakeGuid("3A71C310-3ABD-464A-AE92-AACCE956EC6B");
/// `DataSourceCallback`: while it is set the stream goes there, and not into the buffer that the engine reads.
inline constexpr GUID DTVPROP_DataSourceCallback = MakeGuid("2871CC4A-E494-4474-826E-687D18F8F819");
/// Set, any value: forgets that the stream has ended.
inline constexpr GUID DTVPROP_ResetFlag = MakeGuid("B64F8E78-B2EE-423B-A6C3-80A1486A5CE9");
// source_device.h has `DTVPROP_DeviceProperty` and `DTVPROP_DeviceCallback`, which a control passes to its device.

// The properties of the transport-stream controls. They also hand `DTVPROP_DeviceCallback` on to their device.

/// uint32_t: with 1, a scan passes over a multiplex whose tables do not all arrive in time.
inline constexpr GUID DTVPROP_StrictTableWait = MakeGuid("B04AB011-82F8-4381-B63B-A387D7DC80D2");
/// uint32_t: with 1, ISDB-T searches other frequencies for a service whose signal is lost.
inline constexpr GUID DTVPROP_StoredFlag = MakeGuid("56180E43-6114-47D7-8671-1E88523CA75D");
/// Get, uint32_t: the packed language of the tables of the multiplex that plays.
inline constexpr GUID DTVPROP_SiLanguage = MakeGuid("9C2DEEA3-E8D5-4502-BBF5-1DA544ABC4E5");

/// Called on the tuner's thread with each block of the stream; sets `*taken` to the bytes that it took. `mode` is
/// `kDataSourcePush`, except for the audio and video datagrams of IP datacast. A `size` of `kDataSourceEnd` ends
/// the stream.
using DataSourceFunction = int32_t(void* context, uint32_t mode, const uint8_t* data, int32_t size,
                                   uint32_t* taken);
using DataSourceCallback = Callback<DataSourceFunction>;
inline constexpr uint32_t kDataSourcePush = 1;
inline constexpr uint32_t kDataSourceAudio = 2;
inline constexpr uint32_t kDataSourceVideo = 3;
inline constexpr int32_t kDataSourceEnd = -1;

// The settings that a control holds. The host reaches them through the player's settings interface.

/// 1 (the default) adds the broadcast's local time offset to the times of the guide, 0 does not.
inline constexpr uint32_t kSettingLocalTimeOffset = 12;
/// An existing folder for the guide's caches. A channel list can be loaded again only if this was set before the
/// scan.
inline constexpr uint32_t kSettingWorkFolder = 13;
/// Blocks programs rated for this age, up to 18, or above; 0 for none.
inline constexpr uint32_t kSettingAgeLimit = 19;
/// ISDB-T: blocks programs with any of these content bits.
inline constexpr uint32_t kSettingContentMask = 20;

/// The operations that `IDigitalTVControl` and each standard's own interface begin with. `Advise` registers the
/// sink with the control and with its guide.
struct ITVControlCommon : IEventSource {
  /// The player calls these two, in Open and Close.
  virtual HRESULT Connect(const char16_t* text) = 0;
  virtual HRESULT Disconnect() = 0;

  virtual HRESULT GetProgramGuide(IProgramGuide** out) = 0;

  /// E_NOTIMPL for an unknown property, E_INVALIDARG for a wrong size. `*size` is only read.
  virtual HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) = 0;
  virtual HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) = 0;

  /// The host sets the components' selection flags, and then has the player act on them with a `Select` operation.
  virtual HRESULT SelectAudioComponent(ITVService* service, IComponent* component) = 0;
  virtual HRESULT GetAudioComponents(ITVService* service, IEnumComponents** out) = 0;
  virtual HRESULT SelectSubtitleComponent(ITVService* service, IComponent* component) = 0;
  virtual HRESULT GetSubtitleComponents(ITVService* service, IEnumComponents** out) = 0;

  /// E_NOINTERFACE for a source without conditional access.
  virtual HRESULT GetCAInterface(ICAStatus** out) = 0;
};

/// Flag of `StartTimeShift`: start paused.
inline constexpr uint32_t kTimeShiftStartPaused = 1;

struct IDigitalTVControl : ITVControlCommon {
  static constexpr GUID kIid = IID_IDigitalTVControl;

  /// Reserved: E_NOTIMPL.
  virtual HRESULT SetMediaBuffer(uint32_t index, IUnknown* buffer) = 0;

  /// The work behind the player's time-shift interface, which is what a host uses. E_FAIL without time shift.
  virtual HRESULT StartTimeShift(uint32_t flags) = 0;
  virtual HRESULT StopTimeShift() = 0;
  virtual HRESULT PauseLive() = 0;
  virtual HRESULT ResumeLive() = 0;
  virtual HRESULT GetTimeShiftDuration(SYSTEMTIME* time, int32_t* milliseconds) = 0;
  virtual HRESULT GetTimeShiftPosition(SYSTEMTIME* time, int32_t* milliseconds) = 0;
  virtual HRESULT SeekTimeShift(const SYSTEMTIME* time, int32_t milliseconds) = 0;

  /// IP datacast: describes, for the engine, the stream whose component has the data block `format`.
  virtual HRESULT GetMediaSample(const void* format, uint32_t size, StreamDescriptor* out) = 0;
  /// The engine's read, with the engine's arguments: the number of bytes at `*data`, which stay valid until the
  /// next read; 0 when there are none yet; -1, once, at the end. CMMB takes `first` as the place for the data
  /// pointer.
  virtual int32_t ReadData(uintptr_t first, uint32_t* size, const uint8_t** data) = 0;
  /// Appends to what the engine will read: `size`, or a negative result when the buffer is full or blocked.
  virtual int32_t WriteData(const uint8_t* data, uint32_t size) = 0;

  /// A `SOURCE_TYPE_` value. CTTB answers as DVB-T.
  virtual uint32_t GetSourceType() = 0;

  /// As in `IChannelScan`.
  virtual HRESULT SaveChannelList(const char16_t* folder) = 0;
  virtual HRESULT LoadChannelList(const char16_t* folder) = 0;
  virtual HRESULT DeleteChannelList(const char16_t* folder) = 0;

  /// E_POINTER without a device.
  virtual HRESULT GetSourceDevice(ISourceDevice** out) = 0;
};

/// p2 of the four scan events points at this; p1 is the device's result for the step or for the scan.
struct ScanStatus {
  uint32_t steps_done = 0;
  uint32_t step_count = 0;
  uint32_t percent = 0;
  uint32_t multiplexes_found = 0;
  uint32_t services_found = 0;
  uint32_t frequency = 0;  ///< In kHz, as is the bandwidth.
  uint32_t bandwidth = 0;
  uint32_t channel = 0;
  uint8_t signal_found = 0;
  uint32_t reserved = 0;
};
static_assert(sizeof(ScanStatus) == 40);

/// Three words of the tuner's. In a signal status the first is 0 for no signal and 1 to 4 for a better and better
/// lock.
using TunerReport = std::array<uint32_t, 3>;

/// Indexes of `SelectServiceByIndex` that select nothing.
inline constexpr int32_t kServiceIndexReset = -1;  ///< Stops the service and resets the tuner.
inline constexpr int32_t kServiceIndexClose = -2;  ///< Stops the service and gives the tuner up.

struct IChannelScan : IUnknown {
  static constexpr GUID kIid = IID_IChannelScan;

  /// A scan stops playback, empties the guide and returns at once. Its events arrive on the scan thread: at `sink`
  /// with `cookie`, or with a null sink at the player's sinks. Frequencies are in kHz; ATSC counts in channels.
  /// Every frequency of the range or the table is tried. A frequency range with a step of 0 or a frequency above
  /// 4,294,967 kHz, or a table of more ranges than the tuner takes (64), is refused with E_INVALIDARG before the
  /// guide is touched.
  virtual HRESULT ScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie, IEventSink* sink) = 0;
  virtual HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie, IEventSink* sink) = 0;
  /// Waits for the scan to end, unless it is called from one of the scan's events.
  virtual HRESULT StopScan() = 0;

  /// The services and the current one, in the file "TVCCookie" and the source type in `folder`. Loading without
  /// that file empties the guide and gives S_FALSE; a damaged or foreign file gives E_FAIL.
  virtual HRESULT SaveChannelList(const char16_t* folder) = 0;
  virtual HRESULT LoadChannelList(const char16_t* folder) = 0;

  /// This and the `Select` operations are refused between `ZVMP_EV_DTV_ProgramSetChanging` and
  /// `...ProgramSetUpdated`.
  virtual HRESULT EnumServices(IEnumTVServices** out) = 0;
  /// Tunes there, replaces the guide with that multiplex's services, and selects the one that the query names.
  virtual HRESULT SelectLocatorText(const char16_t* text) = 0;
  /// Tunes to the service, which `ZVMP_EV_DTV_TuneDone` confirms. Null stops the service and resets the tuner.
  virtual HRESULT SelectService(ITVService* service) = 0;
  virtual HRESULT SelectServiceByIndex(int32_t index) = 0;
  /// Either argument may be null. E_POINTER when no service is current.
  virtual HRESULT GetCurrentService(int32_t* index, ITVService** service) = 0;

  /// The signal status as last polled.
  virtual HRESULT GetScanStatus(TunerReport* out) = 0;
  /// The signal level, read now.
  virtual HRESULT GetTuneInfo(TunerReport* out) = 0;

  /// Deletes the saved list and empties the guide.
  virtual HRESULT DeleteChannelList(const char16_t* folder) = 0;
};

/// A country, by its calling code, or a region of one.
struct ScanPlace {
  uint32_t id = 0;
  char16_t name[256] = {};
};
static_assert(sizeof(ScanPlace) == 516);

/// In kHz.
struct ScanFrequencyRange {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t step = 0;
  uint32_t offset = 0;  ///< Its magnitude.
  uint8_t offset_is_negative = 0;
  uint8_t offset_is_positive = 0;
};
static_assert(sizeof(ScanFrequencyRange) == 20);

/// The tables behind `ScanFromConfigTable`. `*count` enters as the room in the array and leaves as the number that
/// there are; S_FALSE when that is more.
struct IScanConfiguration : IUnknown {
  static constexpr GUID kIid = IID_IScanConfiguration;

  /// Sorted by name. `source_type` is 0 or the context's.
  virtual HRESULT GetCountryList(uint32_t source_type, int32_t* count, ScanPlace* countries) = 0;
  /// E_FAIL for a region that the country does not have.
  virtual HRESULT GetFrequencyRanges(int32_t country, uint32_t region, int32_t* count,
                                     ScanFrequencyRange* ranges) = 0;
  virtual HRESULT GetRegionList(int32_t country, int32_t* count, ScanPlace* regions) = 0;
  /// 1-Seg: fills the guide from the preset file, without a scan.
  virtual HRESULT LoadChannelPresets(int32_t country, uint32_t region) = 0;
};

/// Answered for live sources only.
struct ISignalTest : IUnknown {
  static constexpr GUID kIid = IID_ISignalTest;

  /// Stops playback, tunes there and reports `ZVMP_EV_DTV_SignalTestResult` every 300 ms. Both values are at least
  /// 1000. During a test it moves the test there, with S_FALSE.
  virtual HRESULT StartSignalTest(uint32_t frequency_khz, uint32_t bandwidth_khz) = 0;
  /// Goes back to the service that was playing.
  virtual HRESULT StopSignalTest() = 0;
  /// The frequency under test; 0 for none.
  virtual HRESULT GetSignalTestState(uint32_t* out) = 0;
};

/// Answered by the controls of DVB-T, CTTB and T-DMB.
struct IDVBTControlEx : ITVControlCommon {
  static constexpr GUID kIid = IID_IDVBTControlEx;
};

/// Answered by the ATSC control.
struct IATSCControlEx : ITVControlCommon {
  static constexpr GUID kIid = IID_IATSCControlEx;

  /// Both answer E_NOTIMPL.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
};

/// Answered by the control for network streams and local media.
struct INetStreamControlEx : IUnknown {
  static constexpr GUID kIid = IID_INetStreamControlEx;
};

/// Answered by the CMMB control. Its operations are for a stored source; E_POINTER without one.
struct ICMMBControlEx : ITVControlCommon {
  static constexpr GUID kIid = IID_ICMMBControlEx;

  virtual HRESULT GetPlayPosition(SYSTEMTIME* out) = 0;
  virtual HRESULT GetPlayDuration(SYSTEMTIME* out) = 0;
  virtual HRESULT SeekPlayPosition(SYSTEMTIME position) = 0;
};

}  // namespace zvmp
