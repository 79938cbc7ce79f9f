/*
 * Fills a service from one entry of an SI table session and keeps it up to date afterwards. `Fill`
 * and `Refresh` copy identity, logo and components while they hold the session's lock, fetch the
 * events, release the lock and only then build programs. `TakeServiceInfo` is the part they share.
 * `BuildPrograms` and `UpdatePrograms` handle the programs alone. An entry is found by its index
 * or, for `kOwnEntry`, by the service's number.
 */
#include "guide/ts_service.h"

#include <unordered_set>

#include "framework/locator.h"
#include "guide/ts_components.h"
#include "platform/format.h"

namespace zvmp {
namespace {

constexpr std::u16string_view kUnknownVideoFormat = u"Unknown";

// `dynamic_cast` gives null for a null store as well as for one of another kind, so callers have a
// single case to check.
si::CSiTableSession* SessionOf(ServiceStore* store) {
  auto* const session_store = dynamic_cast<SessionStore*>(store);
  return session_store != nullptr ? &session_store->session : nullptr;
}

// A negative index is refused before the cast, which would turn it into a huge one. The entry
// belongs to the session, so callers use it only under the session's lock.
const si::EpgServiceInfo* EntryAt(const si::CSiTableSession& session, int32_t index) {
  return index >= 0 ? session.GetService(static_cast<size_t>(index)) : nullptr;
}

ComPtr<CServiceLogo> BuildLogo(const si::EpgLogo& logo) {
  switch (logo.kind) {
    case si::EpgLogoKind::kNone: break;
    case si::EpgLogoKind::kCharacters: {
      const std::u16string& text = logo.characters.text;
      // Includes the terminating zero: a text of three characters takes 8 bytes.
      const ByteSpan terminated(reinterpret_cast<const uint8_t*>(text.c_str()),
                                (text.size() + 1) * sizeof(char16_t));
      return MakeObject<CServiceLogo>(kLogoFormatText, ToBytes(terminated));
    }
    case si::EpgLogoKind::kPngImage: return MakeObject<CServiceLogo>(kLogoFormatPng, logo.image);
  }
  return nullptr;
}

}  // namespace

// A view into the entry, good only as long as the entry is.
std::u16string_view OwnName(const si::EpgServiceInfo& info) {
  return info.names.empty() ? std::u16string_view() : info.names.front().text;
}

std::shared_ptr<si::CSiTableSession> CTSTVService::Session() {
  return si::CSiTableSession::Find(ValueOf(*this, &CTSTVService::GetLocatorContext));
}

std::u16string CTSTVService::ChannelText() const { return Format(u"%u", ChannelNumber()); }

HRESULT CTSTVService::GetProperty(const GUID& id, void* value, uint32_t* size) {
  // When `StoreWord` declines, the call goes on to the base class, whose result then stands.
  if (id == TVServiceChannelNumber && StoreWord(channel_number_, value, size)) return S_OK;
  if (id != TVServiceChannelText || value == nullptr || size == nullptr)
    return CTVService::GetProperty(id, value, size);
  return Guarded([&] {
    // `*size` counts bytes: 10 of them are room for 5 code units.
    CopyText(ChannelText(), {static_cast<char16_t*>(value), *size / sizeof(char16_t)});
    return S_OK;
  });
}

HRESULT CTSTVService::SetProperty(const GUID& id, const void* value, uint32_t size) {
  return id == TVServiceChannelNumber && TakeWord(channel_number_, value, size)
             ? S_OK
             : WithTsServiceSetup::SetProperty(id, value, size);
}

// The query holds up to three numbers parted by slashes: "4/5/101" sets id 1 to 4, id 2 to 5 and
// the number to 101. Reading stops at the first gap and leaves the rest 0, so "4/5" sets the
// number to 0. A text without a path changes none of the three.
HRESULT CTSTVService::SetLocatorText(const char16_t* text, uint32_t country_code, uint32_t key_id) {
  return Guarded([&] {
    const HRESULT result = CTVService::SetLocatorText(text, country_code, key_id);
    const LocatorParts parts = ParseLocator(TextOrEmpty(text));
    if (Failed(result) || parts.path.empty()) return result;
    uint32_t ids[3] = {};
    std::u16string_view query = parts.query;
    for (uint32_t& id : ids) {
      const auto number = TakeDecimal(query);
      id = static_cast<uint32_t>(number.value_or(0));
      if (!number || !TakePrefix(query, u"/")) break;
    }
    SetId1(ids[0]);
    SetId2(ids[1]);
    SetNumber(ids[2]);
    return result;
  });
}

// `*count` is the room on entry and the length of the whole list on return. With room for 4 and
// two PIDs, the last two slots hold `kNoId` and the count becomes 2. With room for 1 and three
// PIDs, one is copied and the count becomes 3, so the caller has to compare it with its room.
HRESULT CTSTVService::GetPidList(uint32_t* pids, uint32_t* count) {
  if (pids == nullptr || count == nullptr) return E_POINTER;
  return Guarded([&] {
    const std::vector<uint32_t> list = PidList();
    std::fill_n(pids, *count, kNoId);
    std::copy_n(list.begin(), std::min<size_t>(list.size(), *count), pids);
    *count = static_cast<uint32_t>(list.size());
    return list.empty() ? S_FALSE : S_OK;
  });
}

std::u16string_view CTSTVService::VideoFormatName(uint32_t) const { return kUnknownVideoFormat; }

char16_t* CTSTVService::GetVideoFormatName(uint32_t code, char16_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr || *length == 0) return nullptr;
  const uint32_t room = *length;
  std::fill_n(buffer, room, u'\0');
  // The general name is written first, so a buffer too short for the special one still holds
  // "Unknown" when null is returned. That takes room for 8, as the terminator needs a place. On
  // failure `*length` is the length of the name that did not fit, without its terminator.
  for (const std::u16string_view name : {kUnknownVideoFormat, VideoFormatName(code)}) {
    *length = LengthOf(name);
    if (room <= name.size()) return nullptr;
    CopyText(name, {buffer, room});
  }
  return buffer;
}

// Filling and refreshing.

HRESULT CTSTVService::FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) {
  auto* const session = SessionOf(store);
  return base_text != nullptr && session != nullptr ? Fill(base_text, *session, index) : E_INVALIDARG;
}

HRESULT CTSTVService::RefreshFromStore(ServiceStore* store, int32_t index, uint32_t* flags, uint32_t rebuild) {
  auto* const session = SessionOf(store);
  return session != nullptr && flags != nullptr ? Refresh(*session, index, *flags, rebuild != 0) : E_POINTER;
}

HRESULT CTSTVService::Fill(std::u16string_view base_text, si::CSiTableSession& session, int32_t index) {
  return Guarded([&] {
    // Guards `info`, which points into the session.
    std::unique_lock lock(session.Lock());
    const si::EpgServiceInfo* const info = EntryAt(session, index);
    if (info == nullptr) return E_FAIL;
    FillIdentity(base_text, session, *info);
    // `EventsOf` takes the session's lock again, so it has to be a lock that one thread may hold
    // twice.
    const Events events = EventsOf(session, index);
    // From here on `info` must not be used. Programs are built without keeping other users of the
    // session waiting.
    lock.unlock();
    ReplacePrograms(CreatePrograms(events));
    return S_OK;
  });
}

void CTSTVService::FillIdentity(std::u16string_view base_text, const si::CSiTableSession& session,
                                const si::EpgServiceInfo& info) {
  std::optional<TuneLocator> locator;
  // Without a path in the base text, the service keeps its locator and session, and `OnFilled`
  // gets an empty locator.
  if (const std::u16string path = ParseLocator(base_text).path; !path.empty()) {
    locator = ParseLocatorPath(path);
    SetPrimaryLocator(&*locator);
    SetSession(session);
  }
  const si::EpgTsInfo* const stream = session.GetTransportStream();
  SetId1(stream != nullptr ? stream->transport_stream_id : kNoId);
  SetId2(stream != nullptr ? stream->original_network_id : kNoId);
  if (stream != nullptr) SetName(stream->name.text.c_str(), LengthOf(stream->name.text));

  // An entry without a name is called by its key: "CHANNEL 101" for key 101.
  const std::u16string name =
      OwnName(info).empty() ? Format(u"CHANNEL %d", info.key) : std::u16string(OwnName(info));
  SetText2(name.c_str(), LengthOf(name));
  channel_number_ = info.channel_number;
  TakeServiceInfo(info);
  // Has to follow `TakeServiceInfo`, which sets the number. Ids 4 and 5 with number 101 append
  // "4/5/101", the form that `SetLocatorText` reads.
  SetText3(Format(u"%s%d/%d/%d", base_text, Id1(), Id2(), Number()).c_str(), kMaxLocatorText - 1);
  OnFilled(session, info, locator);
}

HRESULT CTSTVService::Refresh(si::CSiTableSession& session, int32_t index, uint32_t& flags, bool rebuild) {
  return Guarded([&] {
    std::unique_lock lock(session.Lock());
    // Resolved under the lock, because an index holds only as long as the session's list stays the
    // same.
    if (index == kOwnEntry) index = FindOwnEntry(session);
    const si::EpgServiceInfo* const info = EntryAt(session, index);
    if (info == nullptr) return E_FAIL;
    // The language leaves open which of the two calls runs first, so neither may depend on the
    // other. `kRefreshedPrograms` is reported even when no program is added.
    flags = kRefreshedPrograms | RefreshNameAndNumber(*info) | TakeServiceInfo(*info);
    const Events events = EventsOf(session, index);
    lock.unlock();
    if (rebuild) {
      ReplacePrograms(CreatePrograms(events));
    } else {
      // Programs already listed stay as they are, even if their event now reads differently.
      AddMissingPrograms(events);
    }
    return S_OK;
  });
}

// When nothing matches, the index returned has no entry, and `Refresh` answers E_FAIL.
int32_t CTSTVService::FindOwnEntry(const si::CSiTableSession& session) const {
  int32_t index = 0;
  while (EntryAt(session, index) != nullptr && EntryAt(session, index)->key != Number()) ++index;
  return index;  // Beyond the last when there is none.
}

uint32_t CTSTVService::RefreshNameAndNumber(const si::EpgServiceInfo& info) {
  uint32_t flags = 0;
  const std::u16string_view name = OwnName(info);
  // A name that differs only in case is no change, and a service without a text 2 is not given one
  // here.
  if (const OptionalText own = Text2(); own && !name.empty() && !EqualsNoCase(*own, name)) {
    SetText2(name.data(), LengthOf(name));
    flags = kRefreshedService;
  }
  // A channel number of 0 is ignored, and a service with its own keeps it. `exchange` stores the
  // new number and yields the old one in a single step, so the handler runs only on a real change.
  if (info.channel_number != 0 && !HasOwnChannelNumber() &&
      channel_number_.exchange(info.channel_number) != info.channel_number) {
    OnChannelNumberRefreshed();
    flags = kRefreshedService;
  }
  return flags;
}

// What a fill and a refresh do alike. Answers the `kRefreshed` bits.
uint32_t CTSTVService::TakeServiceInfo(const si::EpgServiceInfo& info) {
  // These values are written without being compared. Of what this method takes over, only a new
  // logo or a change of streams shows in the flags.
  SetId3(info.pmt_pid);
  SetNumber(info.key);
  SetServiceType(static_cast<uint32_t>(info.service_class));
  SetAccessState(info.scrambled ? kAccessScrambled : kAccessFree);
  const auto logo = BuildLogo(info.logo);
  // An entry without a logo leaves the present one in place.
  const bool new_logo = logo && UpdateLogo(logo);
  const bool new_streams = ComponentList().Items().Modify(
      [&](auto& components) { return SyncComponents(components, ComponentsOf(info)); });
  return (new_logo ? kRefreshedService : 0) | (new_streams ? kRefreshedComponents : 0);
}

std::vector<ComponentValues> CTSTVService::ComponentsOf(const si::EpgServiceInfo& info) const {
  std::vector<ComponentValues> components;
  components.reserve(info.streams.size());
  for (const auto& stream : info.streams) components.push_back(BuildComponent(stream, info.key, info.pcr_pid));
  return components;
}

// Programs.

CTSTVService::Events CTSTVService::EventsOf(const si::CSiTableSession& session, int32_t index) {
  // Locks for itself, because `AddProgramsFrom` calls it without the lock. Key and events are read
  // under one lock and so belong to the same entry.
  const CAutoLock lock(session.Lock());
  const si::EpgServiceInfo* const info = EntryAt(session, index);
  return info != nullptr ? Events{info->key, session.GetEvents(static_cast<size_t>(index))} : Events{};
}

// The caller owns the reference returned. If building fails the result is null, and
// `CreatePrograms` leaves that event out.
ITVProgram* CTSTVService::CreateProgram(const StoredEvent* event, uint32_t service_key, int32_t index) {
  ITVProgram* created = nullptr;
  Guarded([&] {
    auto program = BuildProgram(event, service_key, index);
    if (event != nullptr) ExtendProgram(*program, event->info);
    return StoreObject(&created, std::move(program));
  });
  return created;
}

template <typename Wanted>
CTVService::Programs CTSTVService::CreatePrograms(const Events& events, Wanted&& wanted) {
  Programs programs;
  for (int32_t i = 0; i < events.Count(); ++i) {
    const StoredEvent event = {(*events.list)[static_cast<size_t>(i)]};
    // Asked before the program is built, so unwanted events cost no object. The index passed on is
    // the event's place in the full list, not among those wanted.
    if (!wanted(event.info)) continue;
    if (auto program = ComPtr<ITVProgram>::Adopt(CreateProgram(&event, events.service_key, i)))
      programs.push_back(std::move(program));
  }
  return programs;
}

CTVService::Programs CTSTVService::CreatePrograms(const Events& events) {
  return CreatePrograms(events, [](const si::EpgEventInfo&) { return true; });
}

void CTSTVService::AppendPrograms(const Events& events) {
  // Built before the list is touched. Nothing is checked against the programs already listed;
  // `AddMissingPrograms` does that.
  const Programs added = CreatePrograms(events);
  ProgramList().Modify([&](Programs& listed) { listed.insert(listed.end(), added.begin(), added.end()); });
}

void CTSTVService::AddMissingPrograms(const Events& events) {
  // Ids are read and programs merged within one `Modify`, so both steps see the same list. With
  // events 5, 6 and 7 and programs for 5 and 7, only 6 is built.
  ProgramList().Modify([&](Programs& listed) {
    std::unordered_set<uint32_t> ids;
    for (const auto& program : listed) ids.insert(ValueOf(*program, &ITVProgram::GetId1));
    const auto missing = [&ids](const si::EpgEventInfo& event) { return !ids.contains(event.event_id); };
    listed = MergeByStart(listed, CreatePrograms(events, missing));
  });
}

// Answers how many events the entry has, not how many programs were added: 20 events of which 18
// are listed give 20. Without a session the events are empty and nothing is added.
int32_t CTSTVService::AddProgramsFrom(ServiceStore* store, int32_t index,
                                      void (CTSTVService::*add)(const Events&)) {
  const auto* const session = SessionOf(store);
  const Events events = session != nullptr ? EventsOf(*session, index) : Events{};
  Guarded([&] {
    (this->*add)(events);
    return S_OK;
  });
  return events.Count();
}

int32_t CTSTVService::BuildPrograms(ServiceStore* store, int32_t index) {
  return AddProgramsFrom(store, index, &CTSTVService::AppendPrograms);
}

int32_t CTSTVService::UpdatePrograms(ServiceStore* store, int32_t index) {
  return AddProgramsFrom(store, index, &CTSTVService::AddMissingPrograms);
}

}  // namespace zvmp
