// The contract of the ATSC-M/H service-guide engine: a module that receives the guide and hands it out as records.
//
// The ATSC-M/H control loads the module from the module folder, and cannot connect without it. It uses the engine
// in one of two ways, by the name of the tuner:
//
//   - Chip mode ("ATSC-MH-siano", "ATSC-MH-hpg"). The control scans. For each IP platform it calls `Prepare`, feeds
//     the guide's datagrams through `SetParameter` until one is accepted, and reads the records, which hold the
//     streams. A saved channel list comes back through `OpenPlatform`.
//   - Engine mode (any other). The engine scans, and describes a service's streams when it is selected.
//
// Threads. Any thread may call any operation, and several may at once. The event callback may be called on any
// thread, also from inside an operation; it returns at once and does not call the engine.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr char16_t kServiceGuideModuleName[] = u"ZvServiceGuide.dll";
/// The engine's own folder, below the module folder.
inline constexpr char16_t kServiceGuideFolderName[] = u"EXPWAY";

enum class ServiceGuideCodec : uint32_t { kH264 = 35, kAac = 37 };

struct ServiceGuideStream {
  uint32_t is_ipv6 = 0;
  char address[40] = {};
  uint32_t port = 0;
  ServiceGuideCodec codec = {};  ///< Also the RTP payload type.
  uint32_t clock_rate = 0;
  uint32_t reserved = 0;
  uint32_t configuration_size = 0;  ///< Read for audio only.
  uint8_t configuration[516] = {};
};
static_assert(sizeof(ServiceGuideStream) == 580);

/// One service. Here and below texts are UTF-8, and the reserved bytes are the engine's.
struct ServiceGuideRecord {
  static constexpr uint32_t kMaxStreams = 8;

  uint16_t first_id = 0;
  uint16_t second_id = 0;  ///< The service's number.
  uint16_t reserved1 = 0;
  char name[1024] = {};
  uint8_t reserved2[10002] = {};
  uint16_t platform_id = 0;
  uint16_t stream_count = 0;
  ServiceGuideStream streams[kMaxStreams];
};
static_assert(sizeof(ServiceGuideRecord) == 15676 && offsetof(ServiceGuideRecord, platform_id) == 11032);

/// One program.
struct ServiceGuideScheduleEntry {
  uint8_t reserved1[1024] = {};
  char title[256] = {};
  char description[4096] = {};
  SYSTEMTIME start;
  SYSTEMTIME end;
  SYSTEMTIME duration;
  uint8_t reserved2[2312] = {};
};
static_assert(sizeof(ServiceGuideScheduleEntry) == 7736 && offsetof(ServiceGuideScheduleEntry, start) == 5376);

/// The events, with their value and their data. The control ignores any other.
enum class ServiceGuideEvent : uint32_t {
  kScanProgress = 0,  ///< (percent, `uint32_t` channel)
  kScanComplete = 1,
  kServiceDescribed = 3,  ///< (0, `ServiceDescriptionEvent`) The control then tunes and opens the streams.
  kSelectAgain = 4,       ///< Has the control repeat its `SelectService`, so it must not answer every one.
  kScheduleChanged = 7,
  kContentChanged = 8,  ///< Taken like `kScheduleChanged`.
};

struct ServiceDescriptionEvent {
  uint32_t reserved = 0;
  /// An SDP file, of which 2048 bytes are read. The tuner is given this path as the name to tune to.
  char sdp_path[2048] = {};
};
static_assert(sizeof(ServiceDescriptionEvent) == 2052);

struct EngineStartRecord {
  /// `data` lives for the call. Answers 0.
  Callback<int32_t(void* context, ServiceGuideEvent event, uint32_t value, const void* data)> on_event;
  uint32_t reserved1 = 0;
  const char16_t* folder = nullptr;  ///< Without a separator at its end, and not yet made. Lives until `Stop`.
  uint8_t reserved2[64] = {};
};
ZVMP_ASSERT_SIZE_32(EngineStartRecord, 80);

/// Each with what `value` points to, which lives for the call.
enum class ServiceGuideParameter : uint32_t {
  /// `ServiceGuideDatagram`, after the other two. Accepted only when the platform's guide is complete.
  kDatagram = 1,
  /// `const char16_t*`: where to keep the guide, with a separator at its end. Empty for nowhere.
  kFolder = 2,
  /// `const char16_t*`. It comes from the air, so it is not fit to be a file name.
  kPlatformName = 3,
};

struct ServiceGuideDatagram {
  uint32_t platform_id = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};
ZVMP_ASSERT_SIZE_32(ServiceGuideDatagram, 12);

/// What the control passes where an operation says so.
inline constexpr uint32_t kServiceRecordKind = 1;
inline constexpr uint32_t kServiceSelectOption = 10;

/// Every operation answers 0 for success. The control calls none of the reserved ones.
struct IServiceGuideEngine : IUnknown {
  static constexpr GUID kIid = MakeGuid("6C1B0E52-93A7-4D0F-8E35-B47A21D9C6F8");

  virtual ModuleResult Reserved1() { return ZVMP_E_UNSUPPORTED; }
  virtual ModuleResult Start(const EngineStartRecord* record) = 0;
  /// No event is under way when it returns, and none follows. `reserved` is 0, here and below.
  virtual ModuleResult Stop(uint32_t reserved) = 0;
  /// Forgets the present guide, for that of another platform.
  virtual ModuleResult Prepare(uint32_t reserved) = 0;
  virtual ModuleResult SetParameter(ServiceGuideParameter id, const void* value, uint32_t size) = 0;
  virtual ModuleResult Reserved2() { return ZVMP_E_UNSUPPORTED; }
  virtual ModuleResult Reserved3() { return ZVMP_E_UNSUPPORTED; }
  virtual ModuleResult Reserved4() { return ZVMP_E_UNSUPPORTED; }
  /// Reports `kScanProgress`, and at last `kScanComplete`.
  virtual ModuleResult StartScan() = 0;
  virtual ModuleResult Reserved5() { return ZVMP_E_UNSUPPORTED; }
  /// `kind` is `kServiceRecordKind`.
  virtual ModuleResult GetRecordCount(uint32_t kind, uint32_t* count) = 0;
  /// `*count` comes in as the room and goes out as the number written, as in `GetRecordBody`.
  virtual ModuleResult GetRecords(uint32_t kind, uint32_t* count, ServiceGuideRecord* records) = 0;
  virtual ModuleResult Reserved6() { return ZVMP_E_UNSUPPORTED; }
  virtual ModuleResult Reserved7() { return ZVMP_E_UNSUPPORTED; }
  virtual ModuleResult Reserved8() { return ZVMP_E_UNSUPPORTED; }
  /// A service's schedule.
  virtual ModuleResult GetRecordBody(uint32_t first_id, uint32_t second_id, uint32_t* count, uint32_t reserved1,
                                     uint32_t reserved2, ServiceGuideScheduleEntry* entries) = 0;
  /// Reports `kServiceDescribed`. `option` is `kServiceSelectOption`.
  virtual ModuleResult SelectService(uint32_t first_id, uint32_t second_id, uint32_t option) = 0;
  virtual ModuleResult StopService(uint32_t first_id, uint32_t second_id) = 0;
  /// Takes up the guide that was kept for this id and the platform name and folder last set.
  virtual ModuleResult OpenPlatform(uint32_t platform_id) = 0;
};

/// Each control makes an engine of its own.
ZVMP_EXPORT HRESULT CoCreateServiceGuideEngine(const GUID& iid, void** out);

}  // namespace zvmp
