// What a tuner driver implements. docs/tuner-drivers.md walks through it; modules/file_tuner is an example.
//
// A driver is a module named "*.dll" in the folder "tuners" beside the host's executable, with the exports at the
// end of this file. The library shares each tuner among its users, counts their filters, runs their scans and polls
// for data, so the least a driver does is lock to a frequency and hand over bytes.
//
// Threads. Operations are called from several threads at once; only `TuneFrequency` and `Reset` never overlap. A
// callback may call back into the tuner, so hold no lock of your own while you call one. Only `Stop`, `StopTune`,
// `Tune` and `CloseIpStream` may wait for a callback to return, and the last three not when it is their own caller.
// The library never stops, deletes or unloads a tuner from inside a callback, and ignores a callback that comes
// after it was withdrawn.
#pragma once

#include <atomic>

#include "zvmp/locator.h"

namespace zvmp {

enum class TunerResult : int32_t {
  kOk = 0,
  kFailed = 1,
  kUnsupported = 2,
  kNoDevice = 3,  ///< Or no such session.
  kOpenFailed = 4,
  kAlreadySet = 6,  ///< Of a filter; counts as success.
  kOutOfMemory = 7,
  kRefused = 8,  ///< The host sees E_ACCESSDENIED.
  kInvalidArgument = 9,
  kStopped = 11,
  kNotInSlot = 12,
  kNotRunning = 13,  ///< In a scan report: no lock.
  kAlreadyInitialized = 21,
  kNotInitialized = 22,
  kControlTaken = 23,
  kNoTuner = 24,
  kAccessTooLow = 25,
  kModeUnchanged = 26,
};

/// Also the number of the standard's capability bit.
enum class TunerStandard : int32_t {
  kNone = -1,
  kDvbt = 0,  ///< Also stored transport streams.
  kDvbh = 1,
  kIsdbt = 2,
  kTdmb = 3,
  kCmmb = 4,  ///< Has modules of its own: see cmmb.h.
  kAtsc = 5,
  kAtscMh = 6,
  kHttp = 7,
  kMms = 8,
  kCttb = 9,
  kDab = 10,
};

/// What a device serves. The host gets one source context for each standard.
using SourceCaps = uint32_t;

constexpr SourceCaps CapOf(TunerStandard standard) {
  return standard >= TunerStandard::kDvbt && standard <= TunerStandard::kDab ? 1u << static_cast<int>(standard) : 0;
}

inline constexpr SourceCaps kCapDvbt = CapOf(TunerStandard::kDvbt);
inline constexpr SourceCaps kCapDvbh = CapOf(TunerStandard::kDvbh);
inline constexpr SourceCaps kCapIsdbt = CapOf(TunerStandard::kIsdbt);
inline constexpr SourceCaps kCapTdmb = CapOf(TunerStandard::kTdmb);
inline constexpr SourceCaps kCapCmmb = CapOf(TunerStandard::kCmmb);
inline constexpr SourceCaps kCapAtsc = CapOf(TunerStandard::kAtsc);
inline constexpr SourceCaps kCapAtscMh = CapOf(TunerStandard::kAtscMh);
inline constexpr SourceCaps kCapHttp = CapOf(TunerStandard::kHttp);
inline constexpr SourceCaps kCapMms = CapOf(TunerStandard::kMms);
inline constexpr SourceCaps kCapCttb = CapOf(TunerStandard::kCttb);
inline constexpr SourceCaps kCapDab = CapOf(TunerStandard::kDab);
inline constexpr SourceCaps kCapDabPlus = 1u << 25;
inline constexpr SourceCaps kCapFullSegment = 1u << 26;  ///< Without it ISDB-T is one-segment.
inline constexpr SourceCaps kCapCanWait = 1u << 28;      ///< See `TunerPropertyId::kRepeatBlocks`.
// How the device delivers. Give exactly one.
inline constexpr SourceCaps kCapNetwork = 1u << 29;
inline constexpr SourceCaps kCapLive = 1u << 30;
inline constexpr SourceCaps kCapStored = 1u << 31;

/// A device as its driver reports it. Texts are UTF-8.
struct TunerDeviceRecord {
  char name[64] = {};
  char path[256] = {};  ///< Tells the device from all others, and stays the same when it is plugged in again.
  SourceCaps capabilities = 0;
  void* module = nullptr;  ///< The library's to write.
  /// 0: all users share one tuner object, whose stream the library splits by PID. Otherwise each user gets an
  /// object of its own and all that it delivers. DVB-H and ATSC-M/H need the latter.
  uint32_t tuner_per_session = 0;
};
ZVMP_ASSERT_SIZE_32(TunerDeviceRecord, 332);

/// A device as the library describes it.
struct TunerDeviceInfo {
  char name[64] = {};
  char path[256] = {};
  SourceCaps capabilities = 0;
};
static_assert(sizeof(TunerDeviceInfo) == 324);

// Tuning.

enum class TuneExtraKind : uint32_t {
  kNone = 0,
  /// `extra` is a terminated `char16_t*`. An empty name asks the driver to choose: it has room for
  /// `kMaxLocatorText` characters, and the driver writes the name that it opened there.
  kName = 2,
  kChannel = 3,  ///< `extra` is the channel number.
  kOffset = 4,   ///< `extra` is a `const TuneOffset*`. The library makes one plain request of each frequency.
};

/// Frequencies to try when the nominal one does not lock.
struct TuneOffset {
  enum Mode : uint32_t { kAbove = 1, kBelow = 2, kBelowThenAbove = 3 };

  uint32_t mode = 0;
  uint32_t offset_hz = 0;
};

/// All zero means "stay where you are".
struct TuneRequest {
  uint32_t frequency_hz = 0;
  uint32_t bandwidth_hz = 0;  ///< 0 when an ATSC channel is tuned by its number.
  uintptr_t extra = 0;
  TuneExtraKind extra_kind = TuneExtraKind::kNone;
};
ZVMP_ASSERT_SIZE_32(TuneRequest, 16);

struct TuneParameters;

enum class TunerScanEvent : uint32_t {
  kStarted = 0,   ///< The information is null.
  kStep = 1,      ///< `detail` is the `const TuneRequest*` tried; the result is `kOk` for a lock.
  kProgress = 2,  ///< `detail` is a percentage. Network devices.
  kStopped = 3,   ///< `detail` is a `const uint32_t*`, the number of locks.
  kComplete = 4,  ///< The same. Every scan ends with exactly one of these two.
};

struct TunerScanInfo {
  TunerScanEvent event = TunerScanEvent::kStarted;
  const std::atomic<uint32_t>* running = nullptr;  ///< 0 once the scan was asked to stop; may be null.
  uintptr_t detail = 0;
  const TuneParameters* parameters = nullptr;
};

using TunerScanCallback =
    Callback<void(void* context, TunerScanEvent event, TunerResult result, const TunerScanInfo* info)>;

/// A whole scan.
struct TuneParameters {
  enum Kind : uint32_t { kRanges = 0, kList = 1, kName = 2, kChannelRange = 4, kChannelList = 5 };
  static constexpr uint32_t kMaxRanges = 64;
  static constexpr uint32_t kMaxListed = 128;
  /// The highest frequency in kHz that a source's scan takes, since a request counts Hz in 32 bits.
  static constexpr uint32_t kMaxKilohertz = UINT32_MAX / 1000;

  struct Range {
    uint32_t start_hz, end_hz, step_hz, bandwidth_hz;
    uintptr_t extra;
    TuneExtraKind extra_kind;
  };
  struct Ranges {
    uint32_t count;
    Range items[kMaxRanges];
  };
  struct List {
    uint32_t bandwidth_hz;
    uintptr_t extra;  ///< The `TuneOffset` of every frequency, when that is the kind.
    TuneExtraKind extra_kind;
    uint32_t count;
    uint32_t frequencies_hz[kMaxListed];
    uintptr_t extras[kMaxListed];
  };
  struct ChannelRange {
    uint32_t first, last;
  };
  struct ChannelList {
    uint32_t count;
    uint32_t items[kMaxListed];
  };

  Kind kind = kRanges;
  TunerScanCallback callback;
  union {
    char16_t name[kMaxLocatorText] = {};
    Ranges ranges;
    List list;
    ChannelRange channel_range;
    ChannelList channel_list;
  };
};
ZVMP_ASSERT_SIZE_32(TuneParameters, 4108);

/// What the tuner does for itself. All zero leaves everything to the library.
struct TunerFeatures {
  /// In `flags`: IP data comes out of a network interface; see `TunerPropertyId::kInterfaceAddress`.
  static constexpr uint32_t kIpThroughNetwork = 0x40;
  /// In `flags`: every scan is one request with an empty name.
  static constexpr uint32_t kSearchesByName = 1u << 30;
  /// In `more_flags`: as `PushFlag`, for every standard.
  static constexpr uint32_t kAlwaysPushes = 0x2;

  /// In `flags`: scans go to `Tune` and `StopTune`. 0 for a standard that has no such choice.
  static constexpr uint32_t OwnScanFlag(TunerStandard standard) {
    const SourceCaps cap = CapOf(standard);
    return cap & kCapDvbt ? 0x4 : cap & kCapDvbh ? 0x8 : cap & (kCapIsdbt | kCapHttp | kCapMms) ? 0x2 : 0;
  }
  /// In `flags`: the tuner pushes its data to `TunerPropertyId::kDataCallback` and is not read.
  static constexpr uint32_t PushFlag(TunerStandard standard) {
    const SourceCaps cap = CapOf(standard);
    if (cap & (kCapDvbt | kCapCttb)) return 0x8;
    return cap & (kCapIsdbt | kCapAtsc | kCapAtscMh) ? 0x4 : cap & (kCapTdmb | kCapDab) ? 0x2 : 0;
  }

  uint32_t flags = 0;
  uint32_t more_flags = 0;
};

// Events.

/// With what the event callback's `pointer` holds. Those below 200 are the library's, to the users who share a
/// tuner.
enum class TunerEvent : uint32_t {
  kRetuned = 1,  ///< `TuneRequest`
  kReset = 2,
  kScanStarted = 100,
  kScanEnded = 101,     ///< The word is `kOk` or `kStopped`.
  kScanLocked = 102,    ///< `TuneRequest`
  kScanStepDone = 103,  ///< `TuneRequest`
  kEndOfStream = 200,   ///< Raise it once the last block has been handed over.
  kDescription = 300,   ///< `TunerDeviceInfo`
  kConnecting = 400,
  kNotice402 = 402,  ///< This and 404 to 406 reach the host, with a meaning that is the driver's.
  kConnected = 403,
  kNotice404 = 404,
  kNotice405 = 405,
  kNotice406 = 406,
  kStreamLost = 407,
  kSeekRange = 408,      ///< `TunerSeekRange`, whose first word is the seek mode.
  kDeviceRemoved = 500,  ///< Raise it before the change notice.
  kDeviceAdded = 501,
  kDeviceChanged = 502,
  kSegmentHint = 601,    ///< The pointer's value: 0 to 2.
  kSignalLevel = 701,    ///< `TunerSignalLevel`
  kCaInfoChanged = 801,  ///< The pointer's value: 1 when `kCaInfo` can be read.
};

struct TunerSeekRange {
  uint32_t mode = 0;
  uint32_t words[4] = {};  ///< Two 64-bit positions, low word first.
};

struct TunerSignalLevel {
  uint32_t level = 0;  ///< Below 15 is weak, below 5 very weak.
  uint8_t flag = 0;
};

using TunerEventCallback = Callback<void(void* context, TunerEvent event, uint32_t word, const void* pointer)>;
/// The library may write to `data`.
using TunerPushCallback = Callback<int32_t(void* context, uint8_t* data, uint32_t size)>;
/// Answers 1 when it copied a name, with its terminator, to the buffer.
using TunerNameCallback = Callback<int32_t(void* context, char16_t* buffer, uint32_t characters)>;

// Properties.

/// With what (first, second) hold. Unless a line says otherwise they are a pointer to the value and its size.
/// Answer `kUnsupported` to those you lack, but accept `kEventCallback`, `kRepeatBlocks` and `kScanMode`.
enum class TunerPropertyId : uint32_t {
  kTuneAttempts = 1,   ///< The library's own.
  kDataCallback = 2,   ///< Set: a `TunerPushCallback`'s (function, context).
  kEventCallback = 3,  ///< Set: a `TunerEventCallback`'s (function, context).
  kSignal = 8,         ///< Get: `TunerSignal`.
  /// Get: a `uint32_t`, the number of measurements, then as many `TunerSignal` as there is room for.
  kMeasurements = 9,
  kNameCallback = 13,  ///< Set: a `TunerNameCallback`'s (function, context), to ask for a file's name.
  kPower = 14,         ///< Set: `uint32_t`. `Initialize` comes before a switch on, `Release` after a switch off.
  kAccessMode = 15,    ///< This and the next two are the library's own.
  kStandard = 16,
  kNameAndPath = 17,
  /// Set: (value, 4). Get: `uint32_t`. While a tuner answers other than 0, a block that its consumer refuses is
  /// offered again, and the tuner is not read meanwhile; a tuner of one user's own that pushes gets the refusal.
  kRepeatBlocks = 19,
  kTunedPlace = 20,             ///< Get: `TunedPlace`.
  kUrlCallback = 21,            ///< Set: as `kNameCallback`, to ask for a URL.
  kSdpText = 22,                ///< Get: the terminated SDP text of the platform `kSdpPlatformId`.
  kDuration = 23,               ///< Get: `uint64_t` milliseconds.
  kPosition = 24,               ///< Get and set: `uint64_t` milliseconds.
  kDeviceFlag = 25,             ///< Get and set: `uint32_t`, a switch of the driver's for the host.
  kPidList = 0x10003,           ///< The library's own.
  kPlatforms = 0x10009,         ///< Get: (`TunerPlatform*`, `uint32_t*` capacity in and number of platforms out).
  kInterfaceAddress = 0x1000B,  ///< Get: (`char*`, `uint32_t*` capacity) for the interface's dotted IPv4 address.
  kScanMode = 0x30004,          ///< Set: (value, 4). Get: `uint32_t`. 1 during a scan: a file loops and has no end.
  kByteOffset = 0x30005,        ///< Get and set: `uint64_t`.
  /// Get: (`uint32_t*`, `TunerSeekRange*`). 0: cannot seek; 1: anywhere; 2: within the range's words.
  kSeekMode = 0x30006,
  kByteExtent = 0x30007,    ///< Get: `uint64_t`, the stream's size or 0.
  kCaInfo = 0x30008,        ///< Get: `DeviceCaInfo` of source_device.h.
  kHostCallback = 0x30009,  ///< Set: a `Callback` of the host's, to be copied. Stop calling it when it is replaced.
  kHostPair = 0x3000A,      ///< Set: two `uintptr_t` of the host's.
};

struct TunerProperty {
  TunerPropertyId id{};
  uintptr_t first = 0;
  uintptr_t second = 0;

  template <typename T>
  static TunerProperty Of(TunerPropertyId id, T* value) {
    return {id, reinterpret_cast<uintptr_t>(value), sizeof(T)};
  }
  template <typename First, typename Second>
  static TunerProperty Of(TunerPropertyId id, First* first, Second* second) {
    return {id, reinterpret_cast<uintptr_t>(first), reinterpret_cast<uintptr_t>(second)};
  }
  template <typename Function>
  static TunerProperty Of(TunerPropertyId id, Callback<Function> callback) {
    return {id, reinterpret_cast<uintptr_t>(callback.function), reinterpret_cast<uintptr_t>(callback.context)};
  }

  template <typename T>
  T* First() const {
    return reinterpret_cast<T*>(first);
  }
  template <typename T>
  T* Second() const {
    return reinterpret_cast<T*>(second);
  }
  template <typename Pair>
  Pair AsCallback() const {
    return {reinterpret_cast<decltype(Pair::function)>(first), reinterpret_cast<void*>(second)};
  }
  /// Answers a get whose words are a pointer and a size.
  template <typename T>
  TunerResult Answer(const T& value) const {
    if (first == 0 || second < sizeof value) return TunerResult::kInvalidArgument;
    std::memcpy(First<void>(), &value, sizeof value);
    return TunerResult::kOk;
  }
};

/// The units of the measurements are the driver's; they reach the host unchanged.
struct TunerSignal {
  enum Lock : uint32_t { kNoSignal = 0, kSignal = 2, kCarrier = 3, kSync = 4, kLocked = 5 };
  static constexpr uint32_t kUnknownRate = 0xFFFFFFFF;

  uint32_t size = sizeof(TunerSignal);
  uint32_t tuned = 0;
  uint32_t unused_2[2] = {};
  Lock lock = kNoSignal;
  uint32_t quality = 0;
  uint32_t error_rate = 0;
  uint32_t unused_7[2] = {};
  uint32_t second_quality = 0;
  uint32_t second_error_rate = 0;
};
static_assert(sizeof(TunerSignal) == 44);

struct TunedPlace {
  LocatorKind kind = LocatorKind::kFrequency;  ///< Or `kName`, or `kChannel`.
  union {
    char16_t name[kMaxLocatorText] = {};
    uint32_t words[2];  ///< Frequency and bandwidth in Hz, or the channel number.
  };
};
static_assert(sizeof(TunedPlace) == 4100);

/// The platform of a multiplex that has no guide, only an SDP text.
inline constexpr uint32_t kSdpPlatformId = 0xFFFFFFFF;

struct TunerPlatform {
  uint32_t id = 0;
  uint8_t unused[69] = {};
  char name[67] = {};
};
static_assert(sizeof(TunerPlatform) == 140);

// Data.

struct TunerBuffer {
  uint32_t unused = 0;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  int32_t pid = -1;  ///< Always -1: whatever the filters pass.
};

/// How long the library waits after a read that gave data.
struct TunerReadPlan {
  uint32_t interval_ms = 0;
  TunerBuffer buffer;
};

/// And after one that gave none.
struct TunerIdlePlan {
  uint32_t interval_ms = 0;
  uint32_t capacity = 0;
};

struct TunerPidFilter {
  uint32_t kind = 0;
  uint32_t pid = 0;
  uint32_t flags = 0;
};

struct IpStreamRequest {
  enum Kind : uint32_t { kIpv4 = 0, kIpv6 = 1 };

  Kind kind = kIpv4;
  char address[64] = {};  ///< The multicast group, dotted.
  uint32_t platform_id = 0;
  uint32_t port = 0;
  uint32_t receive_buffer_size = 0;
};
static_assert(sizeof(IpStreamRequest) == 80);

/// `request` equals the one that opened the stream. `form` is 0 for a UDP payload; 1 to 3 are the driver's.
using IpStreamFunction = int32_t(void* context, const IpStreamRequest* request, uint32_t port, uint32_t form,
                                 const uint8_t* data, uint32_t size);

enum class TunerState : uint32_t { kIdle = 0, kRunning = 3 };

/// A tuner in use. Its life is `CreateTuner`, `Initialize`, `Open`, any other operations, `Stop`, `Release`,
/// `DeleteTuner`. An operation that has a body here is optional.
class ITuner {
 public:
  virtual ~ITuner() = default;

  virtual TunerResult Initialize() { return TunerResult::kOk; }
  virtual TunerResult Release() { return TunerResult::kOk; }
  /// Around a scan that the library runs on a shared tuner.
  virtual TunerResult BeginScan() { return TunerResult::kOk; }
  virtual TunerResult EndScan() { return TunerResult::kOk; }
  /// Makes the state `kRunning`.
  virtual TunerResult Open(const TunerDeviceRecord* device, TunerStandard standard) = 0;
  /// Ends the driver's threads, and cuts short any operation that is still running on another. It also follows an
  /// `Initialize` or an `Open` that failed.
  virtual TunerResult Stop() = 0;
  /// `kOk` once it has locked.
  virtual TunerResult TuneFrequency(const TuneRequest* request) = 0;
  /// Before a scan, after each of its locks and after its stop. The tuner stays running, and what it found stays
  /// readable.
  virtual TunerResult Reset() { return TunerResult::kOk; }
  /// When the first user wants data, and when the last no longer does.
  virtual TunerResult EnableData() = 0;
  virtual TunerResult DisableData() = 0;
  virtual TunerResult GetStatus(TunerFeatures* /*features*/) { return TunerResult::kOk; }
  virtual TunerResult SetProperty(const TunerProperty* property) = 0;
  virtual TunerResult GetProperty(TunerProperty* property) = 0;
  /// Sets `*length` to the bytes copied, which need not be whole packets. It should not block. It is called while
  /// the data is off too, and for DVB-H, and then gives 0 bytes.
  virtual TunerResult ReadTS(const TunerBuffer* /*buffer*/, uint32_t* /*length*/) {
    return TunerResult::kUnsupported;
  }
  /// Copies the parameters and runs the scan on a thread of the driver's; see `TunerFeatures::OwnScanFlag`.
  virtual TunerResult Tune(const TuneParameters* /*parameters*/, uintptr_t /*argument*/, uint32_t /*reserved*/) {
    return TunerResult::kUnsupported;
  }
  /// Returns after the scan's last report.
  virtual TunerResult StopTune(uint32_t /*reserved*/) { return TunerResult::kUnsupported; }
  virtual void Reserved17() {}
  virtual TunerResult DisableWholeStream() { return TunerResult::kOk; }
  virtual TunerResult EnableWholeStream() { return TunerResult::kOk; }
  /// Asked once. Without an answer the intervals are 5 and 20 ms.
  virtual TunerResult PrepareRead(TunerReadPlan* /*read*/, TunerIdlePlan* /*idle*/) {
    return TunerResult::kUnsupported;
  }
  /// Calls `callback` for each datagram to the request's address and port, whether or not the data is on.
  virtual TunerResult OpenIpStream(const IpStreamRequest* /*request*/, IpStreamFunction* /*callback*/,
                                   void* /*context*/) {
    return TunerResult::kUnsupported;
  }
  virtual TunerResult CloseIpStream(const IpStreamRequest* /*request*/) { return TunerResult::kUnsupported; }
  virtual void Reserved23() {}
  /// Called, for a PID's first user and its last, only when the forms for lists fail. A shared tuner may ignore
  /// filters altogether.
  virtual TunerResult AddPid(const TunerPidFilter* /*filter*/, uint32_t /*pid*/) { return TunerResult::kOk; }
  virtual TunerResult RemovePid(const TunerPidFilter* /*filter*/, uint32_t /*pid*/) { return TunerResult::kOk; }
  /// The list may name PIDs that are already set.
  virtual TunerResult AddPids(const uint32_t* /*pids*/, uint32_t /*count*/) { return TunerResult::kUnsupported; }
  virtual TunerResult RemovePids(const uint32_t* /*pids*/, uint32_t /*count*/) { return TunerResult::kUnsupported; }
  /// Before the first stream of an address and platform, and after the last.
  virtual TunerResult AddIpFilter(const IpStreamRequest* /*request*/) { return TunerResult::kOk; }
  virtual TunerResult RemoveIpFilter(const IpStreamRequest* /*request*/) { return TunerResult::kOk; }
  /// A tuner that is not running is neither read nor given filters, and what it pushes is dropped.
  virtual TunerState State() const = 0;
  virtual TunerStandard Standard() const = 0;
};

/// Tells the library of all the devices that the driver has now. `module` is the one given at registration.
using TunerChangeFunction = int32_t(uint32_t reserved, void* module, const TunerDeviceRecord* records,
                                    int32_t count);

/// Fills at most `capacity` records of `record_size` bytes and answers their number, which may be 0. A negative
/// answer has the driver unloaded.
ZVMP_EXPORT int32_t DetectTunerDevice(TunerDeviceRecord* records, int32_t capacity, uint32_t record_size);

/// Null on failure. `session` identifies the user of a tuner per session, and is null for a shared one. `device`
/// lives as long as the tuner.
ZVMP_EXPORT ITuner* CreateTuner(void* session, const TunerDeviceRecord* device, TunerStandard standard);
ZVMP_EXPORT void DeleteTuner(ITuner* tuner);

/// Optional. With `enable` 1 the driver calls `callback`, from any thread, after each change. With 0 it stops
/// doing so and ends the thread, for it is about to be unloaded.
ZVMP_EXPORT int32_t RegisterTunerChange(uint32_t enable, void* module, TunerChangeFunction* callback,
                                        void* reserved);

}  // namespace zvmp
