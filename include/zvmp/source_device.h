// Source devices: a tuner session for one standard, as the TV controls drive it. A host that uses the player needs
// nothing from here.
//
// Threads. Any thread may call any operation, also from inside a callback or a sink, and no lock of the device is
// held during one. Data arrives on the tuner's read thread or the driver's own, scan reports on the scan thread,
// and events on whichever thread caused them. These operations wait for callbacks that run on other threads, so
// their caller must hold no lock that those need: `Close` (all callbacks), `ClearDataCallback` and a seek (the data
// callbacks), `RemoveIpFilter` (that filter's), the start of a scan and the waiting forms of its stop (the scan
// callback). Setting a callback property does not wait.
//
// Results. An operation that needs the tuner answers E_FAIL before `Open`, after `Close`, after the tuner was
// unplugged, and when the tuner refuses.
#pragma once

#include "zvmp/event_sink.h"
#include "zvmp/locator.h"

namespace zvmp {

struct ICmmbTuner;

inline constexpr GUID IID_ISourceContextControl = MakeGuid("E5E4AB23-7D8E-4050-8646-60875941B23A");
inline constexpr GUID IID_ISourceDevice = MakeGuid("AA22B4D9-52C9-42E5-AED0-6B655FFB176C");
inline constexpr GUID IID_ITSBroadcastSourceDevice = MakeGuid("A11B9557-A35F-48E8-91FA-27AF78385C15");
inline constexpr GUID IID_IATSCSourceDevice = MakeGuid("6132172F-FC6E-4077-B3AA-27908E26A0C2");
inline constexpr GUID IID_IDVBHSourceDevice = MakeGuid("C28275DA-F41E-4098-943A-70B8C70BDDFE");
inline constexpr GUID IID_IHTTPSourceDevice = MakeGuid("57C25A95-9071-4A08-8D76-0B498C3BF9B9");
inline constexpr GUID IID_IMMSSourceDevice = MakeGuid("6FB09FC2-835D-4CC4-B8BB-570D3682D889");

// Properties, each with its value's type. A get into a buffer that is too small answers E_OUTOFMEMORY and a set of
// the wrong size E_UNEXPECTED (E_OUTOFMEMORY for the callbacks other than the event callback). A property that the
// device does not have answers S_OK and does nothing.

/// `TuneLocator`: where `ISourceContextControl::Tune` goes.
inline constexpr GUID DEVPROP_Locator = MakeGuid("E48DDC11-3920-40E5-B134-33F196195E76");
/// `uint32_t`: not 0 to have refused blocks offered again.
inline constexpr GUID DEVPROP_ContextFlag = MakeGuid("43BDC15B-6AA3-4BE8-8485-E5BD008A0DB8");
/// `uint32_t`: 1 before a scan, 0 for playing.
inline constexpr GUID DEVPROP_ScanMode = MakeGuid("6F782A44-DD34-4A3F-970D-9F27811255FA");
/// `DeviceSignalStatus`, read only.
inline constexpr GUID DEVPROP_SignalStatus = MakeGuid("5DAEA29D-48E3-49CD-A0CA-D9346B3376EB");
/// Read only. The buffer is the caller's `IItemCollection*` itself, which gets one value item for each measurement.
inline constexpr GUID DEVPROP_ChannelList = MakeGuid("D55CC048-08A2-4EBF-99CD-7765A0BE6BF3");
/// `DeviceSeekMode`, read only.
inline constexpr GUID DEVPROP_SeekMode = MakeGuid("30154D40-E6E8-417E-9CA5-10DBE7FEB2D2");
/// `DeviceSeekInfo`, read only.
inline constexpr GUID DEVPROP_SeekInfo = MakeGuid("10341783-B0FF-46CC-8A44-D907B93F8543");
/// `DeviceSignalLevel`, read only; E_NOINTERFACE until the tuner has reported one.
inline constexpr GUID DEVPROP_SignalLevel = MakeGuid("28BED59A-BF81-4460-BBA0-AC47A81A8BA6");
/// `uint32_t`: see `ISourceDevice::SetDeviceFlag`. The TV controls pass it on from the host.
inline constexpr GUID DTVPROP_DeviceProperty = MakeGuid("B82A75D2-85D5-4769-9EA3-2D65CDADCF4D");
/// `SYSTEMTIME`. Not MMS.
inline constexpr GUID DEVPROP_SeekPosition = MakeGuid("B7F4633E-D445-4F4D-AAE6-C76DDBC0BFCA");
/// `SYSTEMTIME`, read only.
inline constexpr GUID DEVPROP_MediaDuration = MakeGuid("460A6DA4-5CB8-41E9-A054-7F3EBCE67007");
/// `DeviceEventCallback`. The device's sinks too hear of the tuner only once this has been set.
inline constexpr GUID DEVPROP_EventCallback = MakeGuid("75F48AA0-F08E-44FB-A999-E0541200FC65");
/// `DeviceScanCallback`.
inline constexpr GUID DEVPROP_ScanCallback = MakeGuid("52028EB0-EB58-450D-AE8E-56835FE4176B");
/// `DeviceDataCallback`: is offered each block while the data is on, except during a scan.
inline constexpr GUID DEVPROP_StreamCallback = MakeGuid("D609366E-56D9-452C-8A66-06B4DE0C94E0");
/// `DeviceNameCallback`. The TV controls pass it on from the host.
inline constexpr GUID DTVPROP_DeviceCallback = MakeGuid("4A48FCCA-E51B-46DE-8B06-C6410CF50C83");

// Transport-stream devices only.

/// `DeviceDataCallback`: gets the bytes that the stream callback took, and all of them while a scan step is being
/// reported.
inline constexpr GUID DEVPROP_TSDataCallback = MakeGuid("8E5BBDCC-7849-428A-A71A-32AFFE2943BF");
/// `Callback<void()>`, handed to the driver, with which the host has agreed on the function's real type.
inline constexpr GUID DEVPROP_TunerCallback = MakeGuid("A26B8DBF-34F8-45CA-AA47-5406E080C40E");
/// Two `uintptr_t` for the driver, write only; E_INVALIDARG for another size.
inline constexpr GUID DEVPROP_TunerPair = MakeGuid("D907EDDA-93FC-43A7-A8A0-D7AE488C6F1C");
/// `DeviceQueueRecord`. A set queues the record's address, so the caller keeps it alive until a get has taken it;
/// a get from an empty queue sets the size to 0.
inline constexpr GUID DEVPROP_RecordQueueA = MakeGuid("A8373D29-3B9F-4168-B391-461A82CBCBAA");
inline constexpr GUID DEVPROP_RecordQueueB = MakeGuid("0E79F90F-E424-4E3B-8BAD-BD6A6AF52619");
/// `DeviceCaInfo`, read only; S_FALSE when the tuner has none.
inline constexpr GUID DEVPROP_CaInfo = MakeGuid("B7701704-3AB7-4FFB-ACE8-074C183538AC");

// HTTP devices only. Any other size gives E_UNEXPECTED.

/// `uint64_t`: the offset in the stream of the next byte.
inline constexpr GUID DEVPROP_ByteOffset = MakeGuid("6F33BA4A-A18C-4B97-8D0F-81ECF61C9A52");
/// `uint64_t`, read only: the stream's size, or 0 when it is not known.
inline constexpr GUID DEVPROP_ByteExtent = MakeGuid("9F5D440F-0F06-4AD3-862B-AEF2B9527BAA");

enum class DeviceAccess : uint32_t {
  kBest = 0,  ///< Control, or a share when another device has it.
  kControl = 1,
  kShared = 2,
  kExclusive = 3,  ///< The same as `kControl`.
};

enum class DeviceState : uint32_t {
  kControl = 1,  ///< May tune and scan.
  kShared = 2,   ///< Gets the data of the place that another device tunes to.
  kNoAccess = 4,
};

/// What happened to a shared tuner, and what the event callback's `data` then points to.
enum class DeviceEvent : uint32_t {
  kRetuned = 256,  ///< `TuneLocator`
  kReset = 257,
  kScanStarted = 512,
  kScanEnded = 513,
  kScanLocked = 514,
  kScanStepDone = 515,
  kName = 768,          ///< `char16_t[]`
  kPath = 769,          ///< `char16_t[]`
  kCapabilities = 770,  ///< `uint32_t`
};

/// What the scan callback is told. Its `value` is 0, or -1 for no signal, a stop or a failure.
enum class DeviceScanEvent : uint32_t {
  kStarted = 0,
  /// `data` is null, but after a complete DVB-H scan or `OpenUrl` the `TuneLocator` of what was searched.
  kEnded = 1,
  /// `data` is the `TuneLocator` tried. From DVB-H it is null and the value always -1; from a network device it is
  /// a `uint32_t` percentage.
  kStep = 2,
  kStopped = 3,  ///< Network devices, in place of `kEnded`.
};

using DeviceEventCallback = Callback<void(void* context, DeviceEvent event, int32_t value, const void* data)>;
using DeviceScanCallback = Callback<void(void* context, DeviceScanEvent event, int32_t value, const void* data)>;
/// Answers the number of bytes taken; 0 refuses the block.
using DeviceDataCallback = Callback<int32_t(void* context, const uint8_t* data, uint32_t size)>;
/// Asked for the name of the file or the URL to open. Answers 1 when it was copied with its terminator.
using DeviceNameCallback = Callback<int32_t(void* context, char16_t* buffer, uint32_t characters)>;

struct DeviceSignalStatus {
  uint32_t lock = 0;  ///< 0 for no signal, up to 4 for a full lock.
  uint32_t quality = 0;
  uint32_t error_rate = 0;
};

struct DeviceSignalLevel {
  uint32_t level = 0;
  uint32_t flag = 0;
  uint32_t level_class = 0;  ///< 0 good, 1 weak, 2 very weak.
};

enum class DeviceSeekMode : uint32_t { kNone = 0, kAnywhere = 1, kWithinRange = 2 };

/// The range that can be sought in: two 64-bit positions, low word first.
struct DeviceSeekInfo {
  uint32_t words[4] = {};
};

struct DeviceQueueRecord {
  uint8_t bytes[28] = {};
};

/// Texts of the driver's about conditional access, which reach the host unchanged.
struct DeviceCaInfo {
  char16_t short_text_2[10] = {};
  char16_t text[30] = {};
  char16_t short_text_1[10] = {};
};
static_assert(sizeof(DeviceCaInfo) == 100);

/// The operations with which every device interface begins.
struct ISourceDeviceCommon : IEventSource {
  /// Opens the tuner session. A device from a context is open already.
  virtual HRESULT Open() = 0;
  /// No callback begins after it has returned. The last release closes too.
  virtual HRESULT Close() = 0;
  virtual HRESULT SetAccessMode(DeviceAccess access) = 0;
  virtual HRESULT ReleaseAccess() = 0;
  virtual HRESULT GetState(DeviceState* state) = 0;
  /// Returns once the tuner has locked or given up.
  virtual HRESULT Tune(const TuneLocator* locator) = 0;
  virtual HRESULT Reset() = 0;
  /// Switch the data on and off.
  virtual HRESULT SetDataCallback() = 0;
  virtual HRESULT ClearDataCallback() = 0;
  /// `locator`, which may be null, is filled only when `*tuned` is not 0.
  virtual HRESULT GetTuneStatus(uint32_t* tuned, TuneLocator* locator) = 0;
  virtual HRESULT GetProperty(const GUID& id, void* buffer, uint32_t* size) = 0;
  virtual HRESULT SetProperty(const GUID& id, const void* data, uint32_t size) = 0;

  template <typename T>
  HRESULT GetValue(const GUID& id, T* value) {
    uint32_t size = sizeof(T);
    return GetProperty(id, value, &size);
  }
  template <typename T>
  HRESULT SetValue(const GUID& id, const T& value) {
    return SetProperty(id, &value, sizeof value);
  }
};

/// Every device has this, and one of the interfaces below.
struct ISourceDevice : ISourceDeviceCommon {
  static constexpr GUID kIid = IID_ISourceDevice;

  virtual HRESULT GetSignalStatus(DeviceSignalStatus* status) = 0;
  /// Adds a value item for each of the tuner's measurements to an `IItemCollection`.
  virtual HRESULT GetChannelList(IUnknown* collection) = 0;
  virtual HRESULT SetContextFlag(uint32_t flag) = 0;
  virtual HRESULT GetContextFlag(uint32_t* flag) = 0;
  virtual HRESULT SetScanMode(uint32_t mode) = 0;
  virtual HRESULT GetScanMode(uint32_t* mode) = 0;
  virtual HRESULT GetSeekPosition(SYSTEMTIME* position) = 0;
  /// E_ACCESSDENIED when the tuner refuses to go there.
  virtual HRESULT SetSeekPosition(SYSTEMTIME position) = 0;
  virtual HRESULT GetMediaDuration(SYSTEMTIME* duration) = 0;
  virtual HRESULT GetSeekMode(DeviceSeekMode* mode) = 0;
  /// S_FALSE, with `info` untouched, unless the mode is `kWithinRange`.
  virtual HRESULT GetSeekInfo(DeviceSeekInfo* info) = 0;
  /// A switch whose meaning is the driver's: 1 is on, 2 is off. E_ACCESSDENIED when the tuner refuses.
  virtual HRESULT SetDeviceFlag(uint32_t flag) = 0;
  virtual HRESULT GetDeviceFlag(uint32_t* flag) = 0;
  /// Turns a `TunerEvent` of modules/tuner_driver.h into a callback or an event for the sinks.
  virtual HRESULT OnTunerEvent(uint32_t event, uint32_t word, const void* pointer) = 0;
};

/// As a PID: every packet of the multiplex. 0xFFFFFFFF means the same.
inline constexpr uint32_t kWholeStreamPid = 0xFFFF;

/// DVB-T, ISDB-T, CTTB, T-DMB, DAB and stored transport streams. Frequencies are in kHz.
struct ITSBroadcastSourceDevice : ISourceDeviceCommon {
  static constexpr GUID kIid = IID_ITSBroadcastSourceDevice;

  /// Starts a scan of at most 64 ranges (more give E_INVALIDARG, as does a frequency above 4,294,967 kHz), whose
  /// bandwidths are their steps, that tries every frequency of each in turn. A range of step 0 ends the list. It
  /// ends with exactly one `kEnded`.
  virtual HRESULT ScanList(uint32_t count, const uint32_t* starts, const uint32_t* ends, const uint32_t* steps) = 0;
  virtual HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step) = 0;
  /// Does not wait for the scan's end.
  virtual HRESULT StopScan() = 0;
  /// Requests are counted: a PID arrives until it has been removed as often as it was added.
  virtual HRESULT AddPid(uint32_t pid) = 0;
  virtual HRESULT RemovePid(uint32_t pid) = 0;
};

struct IATSCSourceDevice : ITSBroadcastSourceDevice {
  static constexpr GUID kIid = IID_IATSCSourceDevice;

  /// Scans those of the channels that lie within 2 to 69.
  virtual HRESULT ScanChannels(uint32_t first, uint32_t last) = 0;
};

/// What a datagram callback's `data` holds. 1, 2 and 7 are forms that a driver and its reader have agreed on.
inline constexpr uint32_t kDatagramUdpPayload = 3;

struct IpFilterRecord {
  uint32_t platform_id = 0;
  uint32_t is_ipv6 = 0;  ///< Must be 0.
  char address[64] = {};
  uint32_t port = 0;
  /// Gets a copy of this record.
  int32_t (*callback)(const IpFilterRecord* record, uint32_t kind, const uint8_t* data, uint32_t size,
                      void* context) = nullptr;
  void* context = nullptr;
  uint32_t reserved = 0;
};
ZVMP_ASSERT_SIZE_32(IpFilterRecord, 88);

struct IpPlatformEntry {
  uint32_t id = 0;
  char16_t name[kMaxPath] = {};
};
static_assert(sizeof(IpPlatformEntry) == 524);

/// DVB-H and ATSC-M/H.
struct IDVBHSourceDevice : ISourceDeviceCommon {
  static constexpr GUID kIid = IID_IDVBHSourceDevice;

  /// In kHz, at most 4,294,967 (E_INVALIDARG); for ATSC-M/H the first and the last channel, and no step.
  virtual HRESULT ScanRange(uint32_t start, uint32_t end, uint32_t step) = 0;
  /// Stops the scan and waits for its end.
  virtual HRESULT Stop() = 0;
  /// S_FALSE when an equal record is listed. Datagrams arrive whether or not the data is on.
  virtual HRESULT AddIpFilter(const IpFilterRecord* record) = 0;
  /// E_FAIL when no equal record is listed.
  virtual HRESULT RemoveIpFilter(const IpFilterRecord* record) = 0;
  /// As `GetIpPlatformList`.
  virtual HRESULT GetIpPlatformIds(uint32_t* ids, uint32_t* count) = 0;
  /// Copies the terminated SDP text of a multiplex that has no guide. `*size` is only read.
  virtual HRESULT GetTunerBlock(void* buffer, uint32_t* size) = 0;
  /// `*count` comes in as the capacity and goes out as the number of platforms; S_FALSE when that is greater.
  virtual HRESULT GetIpPlatformList(IpPlatformEntry* entries, uint32_t* count) = 0;
};

/// Kept by a network device for its callers.
struct NetworkEntry {
  uint8_t bytes[2060] = {};
};

/// The operations that HTTP and MMS share. Their `Tune` fires `ZVMP_EV_DTV_StreamConnecting` and `_Connected`.
struct INetworkSourceDevice : ISourceDeviceCommon {
  /// Reports through the scan callback. Without a URL the driver asks `DTVPROP_DeviceCallback` for one.
  virtual HRESULT OpenUrl(const char16_t* url) = 0;
  /// Gives up an `OpenUrl` and waits for its last report.
  virtual HRESULT Stop() = 0;
  /// S_FALSE when an equal entry is listed.
  virtual HRESULT AddEntry(const NetworkEntry* entry) = 0;
  virtual HRESULT RemoveEntry(const NetworkEntry* entry) = 0;
};

/// An MMS device has this interface too.
struct IHTTPSourceDevice : INetworkSourceDevice {
  static constexpr GUID kIid = IID_IHTTPSourceDevice;

  virtual HRESULT GetByteExtent(uint64_t* size) = 0;
  virtual HRESULT GetByteOffset(uint64_t* offset) = 0;
  virtual HRESULT SetByteOffset(uint64_t offset) = 0;
};

struct IMMSSourceDevice : INetworkSourceDevice {
  static constexpr GUID kIid = IID_IMMSSourceDevice;
};

/// The second interface of a source context: its worker, which does the slow work of a device. The worker reports
/// to the sinks that were advised with the command's cookie.
struct ISourceContextControl : IEventSource {
  static constexpr GUID kIid = IID_ISourceContextControl;

  /// Starts the worker, which makes a device and fires `ZVMP_EV_SRC_DeviceCreated`: p1 is an `ISourceDevice*` (for
  /// CMMB an `ICmmbTuner*`) or null, which the sink keeps, and p2 points to an `ICmmbCAController*`, which may be
  /// null. Several clients may start one context, each with its own cookie; they share the worker. A client is its
  /// cookie: starting it again adds no second share.
  virtual HRESULT Start(uintptr_t cookie) = 0;
  /// Ends the share of the client that started with `cookie`, and waits for the command that is running, unless it
  /// is called by that. The last client's stop also drops the commands that wait and ends the worker. S_FALSE, and
  /// nothing changes, for a cookie that has no share.
  virtual HRESULT Stop(uintptr_t cookie) = 0;
  /// Has the worker tune the device to its `DEVPROP_Locator` and fire `ZVMP_EV_SRC_TuneDone`.
  virtual HRESULT Tune(uintptr_t cookie, IUnknown* device) = 0;
  /// S_FALSE when no tune of the device waits.
  virtual HRESULT CancelTune(IUnknown* device) = 0;
  /// A new, open device with the best access that it can get. E_NOTIMPL for CMMB.
  virtual HRESULT CreateSourceDevice(ISourceDevice** out) = 0;
  /// E_POINTER unless the context is a CMMB tuner's.
  virtual HRESULT GetCmmbTuner(ICmmbTuner** out) = 0;
};

}  // namespace zvmp
