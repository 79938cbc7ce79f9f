// The modules through which CMMB is received. The source manager loads the tuner module and the conditional-access
// module from the module folder, and each CMMB source context keeps them loaded. The control loads the other three.
// A module may call back on any thread, and a callback may call any operation of any module.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr GUID IID_ICmmbTunerController = MakeGuid("5F1A3CCD-C601-4FBC-B3C6-EF269A14E912");
inline constexpr GUID IID_ICmmbTuner = MakeGuid("0B20D6E7-D129-4B64-88AB-2D22FFB0C0B0");
inline constexpr GUID IID_ICmmbTuneSource = MakeGuid("66135FE9-00B8-486C-B49E-9A36CAC99D1E");
inline constexpr GUID IID_ICmmbCAController = MakeGuid("85287816-3AE8-4A28-B40C-E64390B3660E");

inline constexpr char16_t kCmmbTunerModule[] = u"tuners/ZeRozuDavev_ezid4.uzu";
inline constexpr char16_t kCmmbCaModule[] = u"ZvCmmbCa_armv4i.dll";
inline constexpr char16_t kCmmbDemuxModule[] = u"ZvCmmbDemux_ce.dll";
inline constexpr char16_t kCmmbEsgModule[] = u"ZvCmmbEsgDecoder_armv4i.dll";
inline constexpr char16_t kCmmbSampleModule[] = u"ZvCmmbMediaSample_armv4i.dll";

/// A date and a time of day, as the modules' records hold them.
struct CmmbTime {
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  SYSTEMTIME ToSystemTime() const {
    const auto field = [](uint32_t value) { return static_cast<uint16_t>(value); };
    return {field(year), field(month), 0, field(day), field(hour), field(minute), field(second), 0};
  }
};

/// The callback of the demultiplexer and of a conditional-access session.
using CmmbDataFunction = HRESULT(void* context, uint32_t code, void* data, uint32_t size);

// Samples.

enum class CmmbSampleKind : uint32_t { kScrambledMultiplex = 1, kMultiplex = 2, kMedia = 3, kAccessData = 4 };

struct ICmmbMediaSample : IUnknown {
  static constexpr GUID kIid = MakeGuid("59A6402F-CE7D-47A2-B53A-79FC8C487462");

  /// The bytes live as long as the sample.
  virtual HRESULT GetData(const uint8_t** out) = 0;
  virtual HRESULT GetSize(uint32_t* out) = 0;
  virtual HRESULT GetType(CmmbSampleKind* out) = 0;
  /// Not 0 after a break in the stream.
  virtual HRESULT GetFlag(uint32_t* out) = 0;
  /// 2 and 3 say that the sample was descrambled by an entitlement.
  virtual HRESULT GetLevel(uint32_t* out) = 0;
  virtual void Reserved8() {}
  virtual HRESULT SetValues(uint32_t first, uint32_t second) = 0;
  virtual HRESULT SetType(CmmbSampleKind kind) = 0;
  virtual HRESULT SetOption(uint32_t option) = 0;
};

/// The mode of the sample control for a stored source.
inline constexpr uint32_t kCmmbSampleModeStored = 4;

/// Holds the samples between the tuner and the engine. Any thread may call it.
struct ICmmbMediaSampleControl : IUnknown {
  static constexpr GUID kIid = MakeGuid("148CC80A-131F-4D49-AB66-7DDCD13BE4A8");

  virtual HRESULT SetMode(uint32_t mode) = 0;
  /// S_FALSE when the sample was not taken.
  virtual HRESULT Feed(ICmmbMediaSample* sample) = 0;
  virtual void Reserved5() {}
  /// Null when there is none. It does not wait.
  virtual HRESULT GetSample(ICmmbMediaSample** out) = 0;
  /// Drops what it holds.
  virtual HRESULT Stop() = 0;
  virtual void Reserved8() {}
  virtual void Reserved9() {}
  virtual HRESULT Enable(uint32_t on) = 0;
  virtual void Reserved11() {}
  /// How much of a recording's start cannot be played.
  virtual HRESULT GetOffset(uint32_t* milliseconds) = 0;
};

// The tuner.

/// In MHz.
struct ICmmbScanner : IUnknown {
  virtual void Reserved3() {}
  virtual void Reserved4() {}
  virtual HRESULT ChannelToFrequency(uint32_t channel, uint32_t* frequency) = 0;
  virtual void Reserved6() {}
  virtual HRESULT SetRange(uint32_t start, uint32_t end, uint32_t bandwidth) = 0;
};

struct ICmmbServiceList : IUnknown {
  /// The array lives as long as the list.
  virtual HRESULT GetHandles(const uint32_t** handles, uint32_t* count) = 0;
};

/// Each is a `uint32_t`, but for the two terminated texts. Sizes count bytes.
enum class CmmbServiceParam : uint32_t {
  kName = 1,
  kChannel = 2,
  kFrameId = 4,
  kServiceId = 5,
  kClass = 6,   ///< 1 is television, 2 radio and 7 data.
  kAccess = 8,  ///< A `kCmmbAccess` value.
  kNetworkId = 9,
  kMultiplexId = 10,
  kProvider = 11,
};

inline constexpr uint32_t kCmmbAccessFree = 0;
inline constexpr uint32_t kCmmbAccessDenied = 1;
inline constexpr uint32_t kCmmbAccessEntitled = 2;
inline constexpr uint32_t kCmmbAllServices = 3;

/// What the tuner's scan has found. `Load` and `Save` work in the folder of `SetPath`.
struct ICmmbServiceTable : IUnknown {
  virtual HRESULT SetPath(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT GetPath(char16_t* buffer, uint32_t length) = 0;
  virtual HRESULT Load() = 0;
  virtual HRESULT Save() = 0;
  virtual HRESULT GetList(uint32_t which, ICmmbServiceList** out) = 0;
  virtual HRESULT GetParam(uint32_t handle, CmmbServiceParam id, void* value, uint32_t* size) = 0;
  virtual HRESULT UpdateParam(uint32_t handle, CmmbServiceParam id, uint32_t* value, uint32_t* changed) = 0;
};

// The codes of `CmmbTunerFunction`, and their records.

inline constexpr uint32_t kCmmbTunerScanProgress = 1;  ///< `CmmbScanRecord`.
inline constexpr uint32_t kCmmbTunerSignal = 2;        ///< `CmmbSignalRecord`.
/// `request` points to a `CmmbPathRequest`, and the record is a word that equals its `id`.
inline constexpr uint32_t kCmmbTunerPathWanted = 12;
/// A stored source has been played to its end. `request` points to a `CmmbPathRequest`, for its context.
inline constexpr uint32_t kCmmbTunerEnded = 13;

/// Frequencies are in MHz. The first report has neither a percentage nor a step; the last has 100 percent.
struct CmmbScanRecord {
  uint32_t tuner_id = 0;
  uint32_t percent = 0;
  uint32_t step_count = 0;
  uint32_t step = 0;
  uint32_t frequency = 0;
  uint32_t signal_found = 0;
  uint32_t multiplexes_found = 0;
  uint32_t services_found = 0;
  uint32_t start_frequency = 0;
  uint32_t reserved = 0;
  uint32_t aborted = 0;
  void* context = nullptr;
};

struct CmmbSignalRecord {
  uint32_t words[13] = {};  ///< The first, third and seventh are the host's signal status.
  void* context = nullptr;
};

struct CmmbPathRequest {
  uint32_t id = 0;
  char16_t path[kMaxPath] = {};
  void* context = nullptr;
};

inline constexpr uint32_t kCmmbTunerDataSource = 2;  ///< The parameter that is a `CmmbDataSource`.
inline constexpr uint32_t kCmmbTunerAskForPath = 4;  ///< The parameter, 1, that has the tuner ask for its file.

struct CmmbDataSource {
  uint32_t size = sizeof(CmmbDataSource);
  uint32_t scanning = 0;
  /// S_FALSE when the sample was not taken.
  HRESULT (*function)(ICmmbMediaSample* sample, uint32_t reserved, void* context) = nullptr;
  void* context = nullptr;
};

/// `GetState` answers at least this once the tuner is open.
inline constexpr uint32_t kCmmbTunerReady = 2;
/// The command that takes what the demultiplexer and the guide decoder ask of the tuner.
inline constexpr uint32_t kCmmbTunerRequest = 512;

/// Has no context argument: the tuner writes the context into the record. `code` says what the record is.
using CmmbTunerFunction = HRESULT(void* record, uintptr_t request, uint32_t code);

/// One CMMB tuner. The library never calls an operation named `Reserved`.
struct ICmmbTuner : IUnknown {
  static constexpr GUID kIid = IID_ICmmbTuner;

  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Stop() = 0;
  virtual void Reserved6() {}
  virtual HRESULT GetState(uint32_t* state) = 0;
  virtual HRESULT SetCallback(CmmbTunerFunction* function, void* context) = 0;
  virtual void Reserved9() {}
  virtual HRESULT SetParam(uint32_t id, const void* value, uint32_t size) = 0;
  virtual HRESULT GetScanner(ICmmbScanner** out) = 0;
  virtual HRESULT GetServiceTable(ICmmbServiceTable** out) = 0;
  virtual HRESULT StartScan() = 0;
  virtual HRESULT StopScan(uint32_t reserved) = 0;
  virtual HRESULT Read(uint8_t* buffer, uint32_t* size, uint32_t* flag) = 0;
  virtual HRESULT Command(uint32_t code, const void* data, uint32_t size) = 0;
  /// Called on the context's worker, with what `ICmmbTuneSource::GetSelectedService` gave.
  virtual HRESULT Tune(uint32_t service_handle) = 0;
  virtual HRESULT SetTimer(uint32_t id, const void* data) = 0;
  virtual HRESULT CaCommand(uint32_t code, uint32_t value) = 0;
  virtual HRESULT GetPosition(int64_t* seconds, uint32_t reserved) = 0;
  virtual HRESULT GetDuration(int64_t* seconds, uint32_t reserved) = 0;
  virtual HRESULT Seek(int64_t seconds, uint32_t reserved) = 0;
};

/// A second interface of the tuner: the service that the next tune goes to.
struct ICmmbTuneSource : IUnknown {
  static constexpr GUID kIid = IID_ICmmbTuneSource;

  virtual HRESULT SelectService(uint32_t service_handle) = 0;
  /// 0 for none.
  virtual HRESULT GetSelectedService(uint32_t* service_handle) = 0;
};

enum class CmmbTunerChange : uint32_t { kArrived = 0, kLeft = 1 };

/// May be called from any thread.
using CmmbTunerChangeFunction = HRESULT(const uint32_t* tuner_id, const CmmbTunerChange* change, void* context);

enum class CmmbTunerProperty : uint32_t {
  kDisplayName = 0,   ///< Terminated text; the size counts characters.
  kCapabilities = 4,  ///< `uint64_t`; see `kCmmbTunerIsStored`.
};

/// The tuner plays files.
inline constexpr uint64_t kCmmbTunerIsStored = 1u << 2;

/// The tuner module's list of tuners.
struct ICmmbTunerController : IUnknown {
  static constexpr GUID kIid = IID_ICmmbTunerController;

  /// Null ends the calls, and returns once a call on another thread has.
  virtual HRESULT SetChangeCallback(CmmbTunerChangeFunction* function, void* context) = 0;
  virtual HRESULT GetTunerCount(uint32_t* count) = 0;
  virtual HRESULT GetTunerIds(uint32_t count, uint32_t* ids) = 0;
  virtual HRESULT GetTunerProperty(uint32_t tuner_id, CmmbTunerProperty id, void* buffer, uint32_t* size) = 0;
  /// An object with `ICmmbTuner` and `ICmmbTuneSource`.
  virtual HRESULT GetTuner(uint32_t tuner_id, IUnknown** out) = 0;
};

/// The conditional-access module's list of sessions.
struct ICmmbCAController : IUnknown {
  static constexpr GUID kIid = IID_ICmmbCAController;

  virtual HRESULT GetSession(uint32_t number, IUnknown** out) = 0;
};

struct CmmbCaService {
  uint32_t size = sizeof(CmmbCaService);
  uint32_t service_id = 0;
  uint32_t reserved[20] = {};
};

struct CmmbCaInfo {
  uint32_t reserved[19] = {};
  char16_t text1[32] = {};
  char16_t text2[20] = {};
};

struct CmmbCaProgram {
  uint32_t reserved = 0, kind = 0, value1 = 0, value2 = 0, level = 0;
};

// The codes of a session's callback.

inline constexpr uint32_t kCmmbCaTunerCommand = 0;  ///< A word for `ICmmbTuner::CaCommand`.
/// With size 0 a `CmmbCaProgram`; with size 1 the `ICmmbMediaSample` that has been descrambled.
inline constexpr uint32_t kCmmbCaOutput = 1;
inline constexpr uint32_t kCmmbCaStatus = 2;  ///< A `CmmbCaStatus`.

enum class CmmbCaStatus : uint32_t {
  kOk = 0,
  kBusy = 1,
  kCardReady = 3,
  kCardError = 4,
  kEntitled = 5,
  kNoMatchingSystem = 6,
  kNotEntitled = 7,
  kForbidden = 8,
};

struct ICmmbCaSession : IUnknown {
  static constexpr GUID kIid = MakeGuid("B7C1F0D4-52A9-4E63-9B08-6D3E41A7C925");

  virtual HRESULT Start() = 0;
  virtual HRESULT SetCallback(CmmbDataFunction* function, void* context) = 0;
  virtual void Reserved5() {}
  virtual HRESULT SetService(const CmmbCaService* service) = 0;
  virtual HRESULT Reset() = 0;
  virtual void Reserved8() {}
  virtual HRESULT GetInfo(CmmbCaInfo* info) = 0;
  virtual HRESULT SetParam(uint32_t id, const void* value, uint32_t size) = 0;
  virtual HRESULT Activate() = 0;
  /// No callback begins afterwards.
  virtual HRESULT Close() = 0;
  virtual HRESULT SetMode(uint32_t mode) = 0;
  virtual void Reserved14() {}
  virtual HRESULT Descramble(ICmmbMediaSample* sample) = 0;
};

// The demultiplexer. The codes of its `data` callback, whose sizes count bytes:

inline constexpr uint32_t kCmmbDemuxMultiplex = 1;   ///< `CmmbMultiplexRecord`.
inline constexpr uint32_t kCmmbDemuxGuide = 6;       ///< What `ICmmbEsgCtrl::FeedData` takes.
inline constexpr uint32_t kCmmbDemuxEmergency = 16;  ///< `CmmbEmergencyTable`.
/// The code of its `request` callback that goes to the tuner.
inline constexpr uint32_t kCmmbDemuxTunerRequest = 2;

inline constexpr uint32_t kCmmbFrequencyUnitsPerMhz = 100'000;

struct CmmbMultiplexRecord {
  uint32_t reserved1 = 0;
  uint32_t network_id = 0;
  uint32_t multiplex_id = 0;
  uint32_t reserved2[129] = {};
  uint32_t frequency = 0;  ///< In units of 10 Hz.
  uint32_t reserved3[2] = {};
  CmmbTime time;
};

struct CmmbEmergencyEntry {
  static constexpr uint32_t kEndless = 0xFFFFF;

  uint32_t id = 0;
  uint32_t type = 0;
  uint32_t level = 0;
  uint32_t text_length = 0;  ///< In characters.
  const char16_t* text = nullptr;
  CmmbTime start;
  uint32_t duration = 0;  ///< In seconds.
};

/// The other entries follow the first.
struct CmmbEmergencyTable {
  uint32_t count = 0;
  CmmbEmergencyEntry first;
};

struct CmmbDemuxCallbacks {
  CmmbDataFunction* data = nullptr;
  CmmbDataFunction* request = nullptr;
  CmmbDataFunction* others[2] = {};
};

struct CmmbDemuxEsgCallback {
  HRESULT (*request)(void* context, uintptr_t first, uintptr_t second) = nullptr;
};

/// One thread at a time calls it, and it calls back from inside `Write`.
struct ICmmbDemux : IUnknown {
  static constexpr GUID kIid = MakeGuid("E24E2821-F979-4B7B-9FE8-457DD7316942");

  virtual HRESULT SetParam(uint32_t id, const void* value, uint32_t size) = 0;
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual HRESULT SetCallbacks(const CmmbDemuxCallbacks* callbacks, void* context) = 0;
  virtual void Reserved7() {}
  virtual HRESULT Write(const uint8_t* data, uint32_t size, bool after_break) = 0;
  virtual void Reserved9() {}
  virtual void Reserved10() {}
  virtual void Reserved11() {}
  virtual void Reserved12() {}
  virtual void Reserved13() {}
  virtual void Reserved14() {}
  virtual void Reserved15() {}
  virtual void Reserved16() {}
  virtual void Reserved17() {}
  virtual void Reserved18() {}
  virtual HRESULT SetEsgCallback(const CmmbDemuxEsgCallback* callback, void* context) = 0;
};

// The guide decoder. The codes of its callback:

inline constexpr uint32_t kCmmbEsgTimer = 0;     ///< 12 bytes for `ICmmbTuner::SetTimer`.
inline constexpr uint32_t kCmmbEsgRequests = 2;  ///< `*size` of `CmmbEsgRequest`.
inline constexpr uint32_t kCmmbEsgUpdated = 3;   ///< One `CmmbMultiplexKey`.

using CmmbEsgFunction = HRESULT(void* context, uint32_t code, void* data, const uint32_t* size);

struct CmmbEsgRequest {
  uint32_t ids[2] = {};
  uint32_t reserved[4] = {};
  uint32_t body[51] = {};
};

struct CmmbMultiplexKey {
  uint32_t frequency_mhz = 0, network_id = 0, multiplex_id = 0;
};

struct CmmbProgramRecord {
  uint32_t id = 0;
  uint32_t service_key = 0;
  uint32_t reserved1[3] = {};
  char16_t name[50] = {};
  CmmbTime start;
  uint32_t reserved2[3] = {};
  uint32_t duration = 0;  ///< In seconds.
};

enum class CmmbEsgState : uint32_t { kScanning = 1, kScanEnded = 3 };

/// One thread at a time calls it. The program queries give only the low 8 bits of the multiplex id.
struct ICmmbEsgCtrl : IUnknown {
  static constexpr GUID kIid = MakeGuid("A0FAC1BB-78E4-4836-8103-39F0787C9EC7");

  virtual HRESULT SetCallback(CmmbEsgFunction* function, void* context) = 0;
  virtual HRESULT SetCurrentMultiplex(uint32_t frequency_mhz, uint32_t network_id, uint32_t multiplex_id) = 0;
  virtual HRESULT FeedData(const void* data) = 0;
  virtual void Reserved6() {}
  virtual HRESULT Request(uintptr_t first, uintptr_t second) = 0;
  /// Where it may keep its guide; null for nowhere.
  virtual HRESULT SetFolder(const char16_t* folder) = 0;
  virtual HRESULT GetProgramCount(const CmmbMultiplexKey& multiplex, uint32_t service_id, uint32_t* count) = 0;
  virtual HRESULT GetProgram(const CmmbMultiplexKey& multiplex, uint32_t service_id, uint32_t index,
                             CmmbProgramRecord* out) = 0;
  virtual HRESULT Reset(uint32_t reserved) = 0;
  virtual HRESULT SetState(CmmbEsgState state) = 0;
};
using ICmmbEsgControl = ICmmbEsgCtrl;

static_assert(sizeof(CmmbCaService) == 88 && sizeof(CmmbCaInfo) == 180 && sizeof(CmmbMultiplexRecord) == 564 &&
              sizeof(CmmbEsgRequest) == 228 && sizeof(CmmbProgramRecord) == 160);
static_assert(sizeof(void*) != 4 ||
              (sizeof(CmmbScanRecord) == 48 && sizeof(CmmbSignalRecord) == 56 && sizeof(CmmbPathRequest) == 528 &&
               sizeof(CmmbDataSource) == 16 && sizeof(CmmbEmergencyEntry) == 48));

/// The export of `kCmmbDemuxModule`.
ZVMP_EXPORT HRESULT CoCreateDemuxCMMB(const GUID& iid, void** out);
/// The export of `kCmmbEsgModule`.
ZVMP_EXPORT HRESULT CoCreateCmmbEsgCtrl(const GUID& iid, void** out);
/// The exports of `kCmmbSampleModule`.
ZVMP_EXPORT HRESULT CoCreateCmmbMediaSample(const GUID& iid, void** out);
ZVMP_EXPORT HRESULT CoCreateCmmbMediaSampleControl(const GUID& iid, void** out);
/// The export of `kCmmbTunerModule`.
ZVMP_EXPORT HRESULT CoCreateCmmbTunerController(const GUID& iid, void** out);
/// The export of `kCmmbCaModule`.
ZVMP_EXPORT HRESULT CoCreateCAController(ICmmbCAController** out);

}  // namespace zvmp
