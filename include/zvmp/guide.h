// The program guide: a guide lists services, a service programs, and a program the times at which it is broadcast.
//
// Any thread may call these objects, and one that the host holds stays valid after the guide has dropped it. An
// operation that returns an object returns it with a reference for the caller. A null pointer gives E_POINTER
// unless the operation says otherwise. A host reads; the setters and the setup interfaces are there for the TV
// source controls.
#pragma once

#include "zvmp/components.h"
#include "zvmp/event_sink.h"
#include "zvmp/locator.h"

namespace zvmp {

inline constexpr GUID IID_IProgramGuide = MakeGuid("9D1D3D3F-C65E-4ACE-8AF9-96F9A6790C57");
inline constexpr GUID IID_ITVService = MakeGuid("09D15E2A-5F2E-4548-94DF-E5B1C23936C3");
inline constexpr GUID IID_ITVServiceSetup = MakeGuid("ECE4DABE-821B-4B47-93FF-8594553F404C");
inline constexpr GUID IID_ITVProgram = MakeGuid("0335A8CF-B676-47A8-8DD1-C2D8DCF1A61C");
inline constexpr GUID IID_ITVSchedule = MakeGuid("430E7884-A76C-445A-A35C-50EDB3FEE27F");
inline constexpr GUID IID_IEnumTVServices = MakeGuid("618372BE-432D-4E17-BA8B-7BD5FBCA08FC");
inline constexpr GUID IID_IEnumTVPrograms = MakeGuid("EB7D432D-AB9F-4207-BCC7-CF8BE0D3019A");
inline constexpr GUID IID_IEnumTVSchedules = MakeGuid("142BB6FB-8B5D-4DC7-878F-80298141BA69");
inline constexpr GUID IID_IServiceLogo = MakeGuid("88F00E6D-57D7-45D2-AF74-98EC5FE6EE0B");
inline constexpr GUID IID_IServiceLogoSetup = MakeGuid("98D3E553-5D2E-4EC3-A8D8-E2816DF370C8");
inline constexpr GUID IID_ITSTVService = MakeGuid("E345B817-9620-4C09-AE24-F498307441B2");
inline constexpr GUID IID_IDVBTTVService = MakeGuid("3A4F08DB-4E90-490F-AAC6-F5370B6B28FF");
inline constexpr GUID IID_IDVBTTVServiceSetup = MakeGuid("6FB2E48E-667F-4673-82DC-595FEF91755E");
inline constexpr GUID IID_IISDBTTVService = MakeGuid("4F2A7196-8762-413F-A65A-3F5910E7E168");
inline constexpr GUID IID_IISDBTTVServiceSetup = MakeGuid("B5E84139-2D46-416C-B4D1-E029302CF4F6");
inline constexpr GUID IID_IATSCTVService = MakeGuid("BC1B44C6-9519-4826-BCB6-F40C24F72468");
inline constexpr GUID IID_IATSCTVServiceSetup = MakeGuid("FB07C022-B595-45B0-B80D-5C6154BCBE9A");

struct ITVService;
/// What the library fills a service from, and one event of it. A host has neither.
class ServiceStore;
struct StoredEvent;

// Programs and their schedules.

inline constexpr uint32_t kScheduleOther = 0;
inline constexpr uint32_t kSchedulePresent = 1;
inline constexpr uint32_t kScheduleFollowing = 2;
inline constexpr uint32_t kScheduleLater = 3;

/// One broadcast of a program.
struct ITVSchedule : IUnknown {
  static constexpr GUID kIid = IID_ITVSchedule;

  virtual HRESULT Reserved1() = 0;
  virtual HRESULT GetStart(SYSTEMTIME* out) = 0;
  virtual HRESULT GetEnd(SYSTEMTIME* out) = 0;
  virtual HRESULT GetDuration(SYSTEMTIME* out) = 0;
  virtual HRESULT GetId(uint32_t* out) = 0;
  virtual HRESULT Reserved2() = 0;
  /// A `kSchedule` value: what the broadcast says, whatever the clock does.
  virtual HRESULT GetState(uint32_t* out) = 0;
  virtual HRESULT SetId(uint32_t id) = 0;
  virtual HRESULT SetStart(SYSTEMTIME time) = 0;
  virtual HRESULT SetEnd(SYSTEMTIME time) = 0;
  virtual HRESULT SetDuration(SYSTEMTIME time) = 0;
  virtual HRESULT SetState(uint32_t state) = 0;
};

struct IEnumTVSchedules : IEnumerator<IEnumTVSchedules, ITVSchedule> {
  static constexpr GUID kIid = IID_IEnumTVSchedules;
};

/// A program's parental rating; all zero when it has none.
struct GuideProgramInfo {
  uint32_t rating = 0;
  uint32_t country = 0;  ///< Three letters, the first in the low byte.
  uint8_t reserved[520] = {};
};
static_assert(sizeof(GuideProgramInfo) == 528);

/// On ISDB-T, the packed codes of a program's caption languages.
struct ProgramValues {
  uint32_t count = 0;
  const uint32_t* values = nullptr;
};

/// One event. Once a service lists it, only its two flags may be set: new guide data comes as new objects.
struct ITVProgram : IUnknown {
  static constexpr GUID kIid = IID_ITVProgram;

  /// The event id.
  virtual HRESULT GetId1(uint32_t* out) = 0;
  /// The packed language code of the name.
  virtual HRESULT GetId2(uint32_t* out) = 0;
  virtual HRESULT GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual HRESULT GetDescription(char16_t* buffer, uint32_t* length) = 0;
  virtual HRESULT EnumSchedules(IEnumTVSchedules** out) = 0;
  /// These three answer E_INVALIDARG for null. The values are the program's own array.
  virtual HRESULT GetInfo(GuideProgramInfo* out) = 0;
  virtual HRESULT GetScrambled(uint8_t* out) = 0;
  virtual HRESULT GetValues(ProgramValues* out) = 0;
  /// On ISDB-T, the video format, such as "1080I 16:9".
  virtual HRESULT GetText3(char16_t* buffer, uint32_t* length) = 0;
  /// Unlike other text getters it needs a buffer, and answers E_FAIL with length 0 when there is no genre.
  virtual HRESULT GetGenreText(char16_t* buffer, uint32_t* length) = 0;
  /// The number of the program's service.
  virtual HRESULT GetServiceKey(uint32_t* out) = 0;
  virtual HRESULT Reserved() = 0;

  virtual HRESULT SetServiceKey(uint32_t key) = 0;
  virtual HRESULT SetId1(uint32_t id) = 0;
  virtual HRESULT SetId2(uint32_t id) = 0;
  /// Both copy at most `length` characters, and answer E_POINTER also for a length of 0.
  virtual HRESULT SetName(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT SetDescription(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT SetInfo(const GuideProgramInfo* info) = 0;
  virtual HRESULT SetScrambled(uint8_t scrambled) = 0;
  virtual HRESULT SetValues(const ProgramValues* values) = 0;
  virtual HRESULT SetText3(const char16_t* text) = 0;
  virtual HRESULT SetGenreText(const char16_t* text) = 0;

  virtual uint32_t GetScheduleStamp() = 0;
  virtual int32_t GetScheduleCount() = 0;
  /// Null beyond the last.
  virtual ITVSchedule* GetSchedule(uint32_t index) = 0;
  /// Answers the new count.
  virtual int32_t AddSchedule(ITVSchedule* schedule) = 0;
  virtual void RemoveAllSchedules() = 0;
  /// Not 0 once the service has dropped the program.
  virtual uint8_t GetChanged() = 0;
  virtual void SetChanged(uint8_t changed) = 0;
};

struct IEnumTVPrograms : IEnumerator<IEnumTVPrograms, ITVProgram> {
  static constexpr GUID kIid = IID_IEnumTVPrograms;
};

// Logos.

inline constexpr uint32_t kLogoFormatNone = 0;
inline constexpr uint32_t kLogoFormatPng = 0x102;
/// UTF-16 text with its terminator.
inline constexpr uint32_t kLogoFormatText = 0x201;

struct IServiceLogo : IUnknown {
  static constexpr GUID kIid = IID_IServiceLogo;

  virtual HRESULT GetFormat(uint32_t* out) = 0;
  virtual HRESULT GetSize(uint32_t* out) = 0;
  /// Sets `*size` to the logo's; E_OUTOFMEMORY, with nothing copied, when the buffer is smaller.
  virtual HRESULT GetData(void* buffer, uint32_t* size) = 0;
};

struct IServiceLogoSetup : IUnknown {
  static constexpr GUID kIid = IID_IServiceLogoSetup;

  virtual HRESULT SetFormat(uint32_t format) = 0;
  virtual HRESULT SetData(const void* data, uint32_t size) = 0;
  virtual HRESULT CopyFrom(IServiceLogo* source) = 0;
};

// Services.

/// Properties of a service, each a `uint32_t` unless it says otherwise. This one is set by `MergeServices`.
inline constexpr GUID TVServiceStatus = MakeGuid("D4F1AD16-7C98-45DD-96B0-658D6AA1860C");
/// The number that a viewer dials. Transport-stream services only, like the next.
inline constexpr GUID TVServiceChannelNumber = MakeGuid("60FF97D5-2E46-4DEC-919B-D624A24E73D2");
/// Text, to be read only: that number as the standard writes it ("12", "011", "05.01", "7.5"). The size is in
/// bytes.
inline constexpr GUID TVServiceChannelText = MakeGuid("EAB1B803-813D-4C39-9E4A-61B270132447");
/// The first key of `kSortByIsdbtOrder`.
inline constexpr GUID ISDBTServiceOrder = MakeGuid("4680E028-BB67-45E9-BB63-6A5A88A29F43");
/// `kSegmentOne` or `kSegmentFull`.
inline constexpr GUID ISDBTSegmentKind = MakeGuid("13D857F0-3C0B-44BC-A867-13A6F461649A");

inline constexpr uint32_t kServiceStatusNew = 1;
inline constexpr uint32_t kServiceStatusPresent = 3;

inline constexpr uint32_t kServiceTypeOther = 0;
inline constexpr uint32_t kServiceTypeTv = 1;
inline constexpr uint32_t kServiceTypeRadio = 3;
inline constexpr uint32_t kServiceTypeData = 5;

inline constexpr uint32_t kAccessFree = 1;
inline constexpr uint32_t kAccessScrambled = 4;

/// What a refresh of a service reports.
inline constexpr uint32_t kRefreshedPrograms = 2;
inline constexpr uint32_t kRefreshedService = 4;
inline constexpr uint32_t kRefreshedComponents = 8;

struct IEnumTVServices : IEnumerator<IEnumTVServices, ITVService> {
  static constexpr GUID kIid = IID_IEnumTVServices;
};

/// The operations that `ITVService` and each standard's service interface begin with.
struct ServiceReading : IUnknown {
  /// The first locator. E_INVALIDARG for null, E_FAIL when the service has none.
  virtual HRESULT GetLocator(TuneLocator* out) = 0;
  /// Of a transport-stream service, the name of its multiplex.
  virtual HRESULT GetName(char16_t* buffer, uint32_t* length) = 0;
  /// The name of the channel.
  virtual HRESULT GetText2(char16_t* buffer, uint32_t* length) = 0;
  virtual HRESULT GetAccessState(uint32_t* out) = 0;
  virtual HRESULT EnumPrograms(IEnumTVPrograms** out) = 0;
  /// What events name the service by. In a transport stream: transport_stream_id << 16 | program_number.
  virtual HRESULT GetNumber(uint32_t* out) = 0;
  virtual HRESULT GetServiceType(uint32_t* out) = 0;
  /// The locator text.
  virtual HRESULT GetText3(char16_t* buffer, uint32_t* length) = 0;
  /// E_INVALIDARG for null; E_NOTIMPL for a property that the service lacks, or a wrong size.
  virtual HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) = 0;
  /// 1 when the types, the numbers and both names are there and equal, else 0. E_INVALIDARG for null.
  virtual HRESULT IsSameService(ITVService* other, uint32_t* same) = 0;
  /// E_FAIL when there is none.
  virtual HRESULT GetLogo(IServiceLogo** out) = 0;
  /// The services that carry the same content, in a list of the caller's own; E_POINTER when there are none.
  virtual HRESULT GetBundle(IEnumTVServices** out) = 0;
};

/// One channel.
struct ITVService : ServiceReading {
  static constexpr GUID kIid = IID_ITVService;

  /// Takes the locator, and in a transport stream the ids, from a locator text. An ISDB-T service numbers itself by
  /// the country's calling code and the remote-control key; others ignore the two.
  virtual HRESULT SetLocatorText(const char16_t* text, uint32_t country_code, uint32_t key_id) = 0;
  /// In a transport stream: transport_stream_id, original_network_id and the PMT's PID.
  virtual HRESULT GetId1(uint32_t* out) = 0;
  virtual HRESULT SetId1(uint32_t id) = 0;
  virtual HRESULT GetId2(uint32_t* out) = 0;
  virtual HRESULT SetId2(uint32_t id) = 0;
  virtual HRESULT GetId3(uint32_t* out) = 0;
  virtual HRESULT SetId3(uint32_t id) = 0;
  virtual HRESULT SetText3(const char16_t* text, uint32_t length) = 0;

  virtual uint32_t GetProgramStamp() = 0;
  virtual int32_t GetProgramCount() = 0;
  /// Null beyond the last.
  virtual ITVProgram* GetProgram(uint32_t index) = 0;
  /// Inserts before the listed program `position`, or with null at the end. Both answer the new count.
  virtual int32_t AddProgram(ITVProgram* program, ITVProgram* position) = 0;
  virtual int32_t RemoveProgram(ITVProgram* program) = 0;
  /// Marks each as changed.
  virtual void RemoveAllPrograms() = 0;
  virtual void RemoveAllLocators() = 0;
  /// Selects the first video, audio, text and subtitle or caption component, and none of the later ones.
  virtual HRESULT MarkDefaultComponents() = 0;
};

/// The operations that every setup interface begins with.
struct ServiceSetup : IUnknown {
  /// Fills a new service from entry `index` of the store. `base_text` is the multiplex's locator text, without a
  /// query.
  virtual HRESULT FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) = 0;
  /// Brings it up to date; index -1 finds the entry by the service's number. `*flags` gets `kRefreshed` bits. With
  /// `rebuild` the programs are replaced, otherwise added to.
  virtual HRESULT RefreshFromStore(ServiceStore* store, int32_t index, uint32_t* flags, uint32_t rebuild) = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  /// A plain service with the same first two ids and number, and nothing else.
  virtual HRESULT Clone(ITVService** out) = 0;
  /// S_FALSE when an equal locator is listed. Both answer E_INVALIDARG for null.
  virtual HRESULT AddLocator(const TuneLocator* locator) = 0;
  /// Puts it first. An equal locator that is listed moves there instead, with the trailing value that it has.
  virtual HRESULT SetPrimaryLocator(const TuneLocator* locator) = 0;
  /// Copies at most `length` characters, like `SetText2`; E_INVALIDARG for a length of 0.
  virtual HRESULT SetName(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT SetNumber(uint32_t number) = 0;
  /// The standards' services take their broadcast's service class here: 1 for TV, 2 for radio.
  virtual HRESULT SetServiceType(uint32_t type) = 0;
  virtual HRESULT SetText2(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT SetAccessState(uint32_t state) = 0;
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT EnumComponents(IEnumComponents** out) = 0;
  /// The first locator's trailing value; E_FAIL when that is 0 or missing, and for null.
  virtual HRESULT GetLocatorContext(uint32_t* out) = 0;
  virtual HRESULT GetComponents(IComponents** out) = 0;
  /// Answers like `GetProperty`.
  virtual HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) = 0;
  /// Bundle 1 keeps a service's ISDB-T segment partners, bundle 2 the services with the same content.
  virtual HRESULT AddToBundle1(IUnknown* service) = 0;
  virtual HRESULT DropBundle1() = 0;
  virtual HRESULT AddToBundle2(IUnknown* service) = 0;
  virtual HRESULT DropBundle2() = 0;
};

struct ITVServiceSetup : ServiceSetup {
  static constexpr GUID kIid = IID_ITVServiceSetup;
};

/// The operations that the setup interfaces of transport-stream services begin with.
struct TsServiceSetup : ServiceSetup {
  virtual HRESULT GetId1(uint32_t* out) = 0;
  virtual HRESULT SetId1(uint32_t id) = 0;
  virtual HRESULT GetId2(uint32_t* out) = 0;
  virtual HRESULT SetId2(uint32_t id) = 0;
  virtual HRESULT GetId3(uint32_t* out) = 0;
  virtual HRESULT SetId3(uint32_t id) = 0;
  /// The PIDs that a recording of the service needs. `*count` is the room going in, and the number of PIDs, which
  /// may be more, coming out; unused entries become `kNoId`. Only ISDB-T has a list: the others answer S_FALSE and
  /// 0.
  virtual HRESULT GetPidList(uint32_t* pids, uint32_t* count) = 0;
};

/// A service of a transport stream.
struct ITSTVService : TsServiceSetup {
  static constexpr GUID kIid = IID_ITSTVService;

  /// The first appends a program for each event, the second for each that has none yet. Both answer the number of
  /// events.
  virtual int32_t BuildPrograms(ServiceStore* store, int32_t index) = 0;
  virtual int32_t UpdatePrograms(ServiceStore* store, int32_t index) = 0;
  virtual ITVProgram* CreateProgram(const StoredEvent* event, uint32_t service_key, int32_t index) = 0;
  /// Names stream_content << 8 | component_type and answers the buffer; null, with the length needed, when it is
  /// too short.
  virtual char16_t* GetVideoFormatName(uint32_t code, char16_t* buffer, uint32_t* length) = 0;
};

struct IDVBTTVService : ServiceReading {
  static constexpr GUID kIid = IID_IDVBTTVService;
};

struct IDVBTTVServiceSetup : TsServiceSetup {
  static constexpr GUID kIid = IID_IDVBTTVServiceSetup;
};

inline constexpr uint32_t kSegmentUnknown = 0;
inline constexpr uint32_t kSegmentOne = 1;
inline constexpr uint32_t kSegmentFull = 3;

struct IISDBTTVService : ServiceReading {
  static constexpr GUID kIid = IID_IISDBTTVService;

  virtual HRESULT GetSegmentKind(uint32_t* out) = 0;
  /// The segment partners, in a list of the caller's own; null when there are none.
  virtual HRESULT GetBundleCopy(IEnumTVServices** out) = 0;
  /// The Japanese channel number; -1 elsewhere.
  virtual HRESULT GetThreeDigitNumber(int32_t* out) = 0;
};

inline constexpr uint32_t kRelationNone = 0;
inline constexpr uint32_t kRelationSegmentPartner = 1;
inline constexpr uint32_t kRelationSameContent = 2;

struct IISDBTTVServiceSetup : TsServiceSetup {
  static constexpr GUID kIid = IID_IISDBTTVServiceSetup;

  /// Sets a `kRelation` value, and answers E_NOTIMPL all the same.
  virtual HRESULT CompareService(uint32_t* relation, ITVService* other) = 0;
  /// Parts of a Japanese service_id; -1 elsewhere.
  virtual HRESULT GetAreaCode(int32_t* out) = 0;
  virtual HRESULT GetServiceSubcode(int32_t* out) = 0;
  /// The service has a locator for every frequency that carries its multiplex.
  virtual HRESULT GetLocatorCount(uint32_t* out) = 0;
  /// E_FAIL beyond the last.
  virtual HRESULT GetLocatorAt(uint32_t index, TuneLocator* out) = 0;
};

struct IATSCTVService : ServiceReading {
  static constexpr GUID kIid = IID_IATSCTVService;

  /// The frequency in kHz or the physical channel, whichever the locator names.
  virtual HRESULT GetLocatorValue(uint32_t* out) = 0;
  virtual HRESULT GetMajorNumber(uint32_t* out) = 0;
  virtual HRESULT GetMinorNumber(uint32_t* out) = 0;
};

struct IATSCTVServiceSetup : TsServiceSetup {
  static constexpr GUID kIid = IID_IATSCTVServiceSetup;

  virtual HRESULT SetLocatorValue(uint32_t value) = 0;
  virtual HRESULT SetMajorNumber(uint32_t number) = 0;
  virtual HRESULT SetMinorNumber(uint32_t number) = 0;
};

// The guide.

/// Bytes for the program check, which the guide only passes on.
struct ProgramFilter {
  uint8_t bytes[528] = {};
};

/// Answers above 0 to block a program. It runs on the guide's monitor thread, for each new current program.
using ProgramCheck = Callback<int32_t(GuideProgramInfo info, ProgramFilter filter, void* context)>;

/// A `ProgramCheck`.
inline constexpr GUID GuideProgramCallback = MakeGuid("E44F0250-174F-4628-96D7-D984F98F8D65");
/// A `ProgramFilter`. Setting it has the current program checked again.
inline constexpr GUID GuideProgramFilter = MakeGuid("107A8051-FB59-4D97-912F-75FA014DEA86");

/// Bits of the mask of `FindService`.
inline constexpr uint32_t kMatchId2 = 1;
inline constexpr uint32_t kMatchId1 = 2;
inline constexpr uint32_t kMatchNumber = 4;
inline constexpr uint32_t kMatchAll = kMatchId1 | kMatchId2 | kMatchNumber;

/// Any other mode keeps the order.
enum GuideSortMode : uint32_t {
  kSortByName = 2,  ///< `GetText2`.
  kSortByNumber = 3,
  kSortByChannelNumber = 4,  ///< On ISDB-T, by the remote-control key first.
  kSortByIsdbtOrder = 5,     ///< By order, area code and subcode, always the largest first.
};

/// The services that a TV source control has found. Changes of the list are reported on the thread that makes them,
/// and the current program and its verdict on the guide's monitor thread, which looks every 300 ms.
struct IProgramGuide : IEventSource {
  static constexpr GUID kIid = IID_IProgramGuide;

  virtual HRESULT EnumServices(IEnumTVServices** out) = 0;
  virtual HRESULT Reserved() = 0;
  virtual uint32_t GetChangeStamp() = 0;
  virtual int32_t GetCount() = 0;
  /// Null outside the list.
  virtual ITVService* GetService(int32_t index) = 0;
  /// -1 when it is not listed.
  virtual int32_t FindServiceIndex(ITVService* service) = 0;
  /// These three answer the new count. What is no service is not added.
  virtual int32_t AddTVService(ITVService* service) = 0;
  virtual int32_t AddService(IUnknown* object) = 0;
  virtual int32_t RemoveService(ITVService* service) = 0;
  virtual HRESULT RemoveAllServices() = 0;
  /// The first transport-stream service that matches in every bit of `*mask`, which then gets all the bits that
  /// matched; null when there is none.
  virtual ITVService* FindService(uint32_t id1, uint32_t id2, uint32_t number, uint32_t* mask) = 0;
  /// Services with equal keys keep their order. Answers 1.
  virtual uint32_t SortServices(uint32_t mode, uint32_t ascending) = 0;
  /// Adds those whose multiplex no listed service has, and sets the `TVServiceStatus` of each.
  virtual HRESULT MergeServices(IEnumTVServices* incoming) = 0;
  /// Tells the monitor which service to watch; it tunes nothing. E_INVALIDARG for null.
  virtual HRESULT SetCurrentService(ITVService* service) = 0;
  virtual HRESULT SetCurrentTime(SYSTEMTIME time) = 0;
  /// E_NOINTERFACE for an unknown property, a null pointer or a wrong size.
  virtual HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) = 0;
  virtual HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) = 0;
  /// The services as they are now, in a list of the caller's own; E_FAIL when there are none.
  virtual HRESULT CreateServiceBundle(IEnumTVServices** out) = 0;
};

}  // namespace zvmp
