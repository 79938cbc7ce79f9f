/*
 * Keeps a list of source contexts in step with the tuners that come and go. Start runs one pass,
 * on the caller's thread or a background one, which registers for tuner changes and fills the
 * list; afterwards the change callbacks add and remove contexts. The list is never edited in
 * place: each change publishes a copy with a higher edition, so a reader keeps a consistent
 * snapshot. The flag started_ gates queries and additions alike. Stop ends the pass first, then
 * clears the flag, detaches the callbacks and empties the list.
 */
#include "source/device_manager.h"

#include "framework/accessors.h"
#include "framework/locator.h"
#include "framework/module_folder.h"
#include "platform/text.h"
#include "source/context_enumerator.h"
#include "source/context_rules.h"
#include "source/tuner/calls.h"

namespace zvmp::source {
namespace {

// The schemes that a standard plays besides its own.
constexpr struct {
  // Read in one direction only: a DVB-H source also plays "rtsp" and "atsc-mh", but no row lets
  // another source play "dvb-h".
  std::u16string_view standard, scheme;
} kOtherSchemes[] = {{u"mms", u"mmsh"}, {u"DVB-H", u"rtsp"}, {u"DVB-H", u"atsc-mh"}};

bool CanPlay(const SourceDescription& source, std::u16string_view scheme, LocatorKind kind) {
  // The form of the locator tells the delivery it needs: a name is stored media, text is a network
  // address, and any other form is a live broadcast.
  const uint32_t delivery = kind == LocatorKind::kName   ? SOURCE_DELIVERY_STORED
                            : kind == LocatorKind::kText ? SOURCE_DELIVERY_NETWORK
                                                         : SOURCE_DELIVERY_LIVE;
  const auto pairs_them = [&](const auto& other) {
    return EqualsNoCase(source.standard, other.standard) && EqualsNoCase(scheme, other.scheme);
  };
  return (source.type & delivery) != 0 &&
         (EqualsNoCase(source.standard, scheme) || std::ranges::any_of(kOtherSchemes, pairs_them));
}

enum class Availability { kNone, kTunedThere, kFree };

// Opens a device for a moment, to see what access a client would get.
Availability Probe(CSourceContext& context, const TuneLocator& wanted) {
  ComPtr<ISourceDevice> device;
  auto state = DeviceState::kNoAccess;
  // The device is held by a local pointer, so this reference to it ends with the probe whatever
  // the outcome.
  if (Failed(context.CreateSourceDevice(device.Put())) || Failed(device->GetState(&state)))
    return Availability::kNone;
  if (state == DeviceState::kControl) return Availability::kFree;
  uint32_t tuned = 0;
  TuneLocator place;
  // Shared access is of use only if the device is already tuned to the wanted place. The whole
  // structure is compared, so words that the locator's kind doesn't use must be equal too.
  const bool is_there = state == DeviceState::kShared && Succeeded(device->GetTuneStatus(&tuned, &place)) &&
                        tuned != 0 && std::memcmp(&place, &wanted, sizeof place) == 0;
  return is_there ? Availability::kTunedThere : Availability::kNone;
}

// The kind is needed besides name and standard: the ISDBT and 1-Seg contexts of one device share
// its path and "ISDB-T". Delivery bits, flags and the friendly name don't make a source a
// different one.
bool IsSameSource(const SourceDescription& a, const SourceDescription& b) {
  return a.name == b.name && a.standard == b.standard && SourceKindOf(a.type) == SourceKindOf(b.type);
}

}  // namespace

HRESULT CSourceDeviceManager::Start(uint32_t flags) {
  // Set before the pass runs, because the pass and Add do nothing while the flag is false. A
  // second start gets S_FALSE and starts no second pass.
  if (started_.exchange(true)) return S_FALSE;
  if ((flags & kStartInBackground) == 0) {
    RunPass();
    return S_OK;
  }
  const auto pass = [this](platform::StopToken&) {
    // Holds a reference for the length of the pass, and skips the pass when none can be had any
    // more.
    if (const auto self = TryRetain(this)) RunPass();
  };
  if (enumeration_.Start("zv-sources", pass)) return S_OK;
  // Lets a later Start try again.
  started_ = false;
  return E_FAIL;
}

void CSourceDeviceManager::RunPass() {
  const HRESULT count = Guarded([&] {
    const std::lock_guard lock(pass_mutex_);
    // A stop may have come first. Then nothing is enumerated, and GetCount makes the event carry
    // E_ACCESSDENIED in place of a count.
    if (started_) EnumerateDevices();
    return GetCount();
  });
  // Fired after the mutex is released, so a sink may call Stop, which takes the same mutex.
  sinks_.Fire(ZVMP_EV_SRC_EnumerationDone, ResultToParam(count));
}

void CSourceDeviceManager::EnumerateDevices() {
  TunerMgr_Init();
  // Registered before the enumeration, so that a device arriving in between isn't missed. If both
  // report it, Add drops the duplicate.
  TunerMgr_SetChangeCallback({OnTunerChange, this});
  {
    // A device that leaves now is taken off the list only after it was put there.
    const CAutoLock lock(change_lock_);
    TunerDeviceInfo devices[kMaxTunerDevices];
    const int32_t count = TunerMgr_EnumDevices(devices, static_cast<int32_t>(kMaxTunerDevices));
    // ChangeList takes change_lock_ again inside this loop, so the lock has to be one that its
    // owner can enter twice.
    for (int32_t i = 0; i < count; ++i) AddDeviceContexts(devices[i]);
  }
  const CmmbModules cmmb = CmmbModules::Load();
  // Stored before the callback is set, since AddCmmbContexts reads the modules from here on
  // whichever thread it runs.
  cmmb_.Set(cmmb);
  if (cmmb.tuners) cmmb.tuners->SetChangeCallback(OnCmmbTunerChange, this);
  AddCmmbContexts();
  Add({DescribeLocalMedia()});
}

HRESULT CSourceDeviceManager::Stop() {
  return Guarded([&] {
    // Comes before the mutex is taken, because a pass still under way needs that mutex to finish.
    enumeration_.Stop();
    {
      const std::lock_guard lock(pass_mutex_);
      // Cleared under the mutex, so a pass has either ended by now or will see the flag and
      // enumerate nothing. Of several callers only one goes on to the teardown.
      if (!started_.exchange(false)) return S_OK;
    }
    CmmbModules cmmb = cmmb_.Exchange({});
    if (cmmb.tuners) cmmb.tuners->SetChangeCallback(nullptr, nullptr);
    TunerMgr_Uninit();
    // Waits on the same address that OnCmmbTunerChange gives its CallScope. The callback is
    // detached first, so that no new calls keep coming.
    AwaitCalls(this);
    std::vector<ComPtr<CSourceContext>> contexts;
    // Swapped out rather than cleared, so that the contexts are released after change_lock_ is
    // free again.
    ChangeList([&](auto& listed) { contexts.swap(listed); });
    // A sink may be stopping us from a thread of the CMMB tuner module.
    if (cmmb.tuner_module) {
      // The function does nothing itself; it only owns the modules and contexts, which are
      // released where it is destroyed.
      RunOutsideCalls([cmmb = std::move(cmmb), contexts = std::move(contexts)] {});
    }
    return S_OK;
  });
}

template <typename Change>
void CSourceDeviceManager::ChangeList(Change change) {
  // Covers reading, copying and publishing as one step. Otherwise two writers could start from the
  // same list, and the later one would undo the other's change. The edition rises even when
  // `change` alters nothing.
  const CAutoLock lock(change_lock_);
  auto list = std::make_shared<ContextList>(*Contexts());
  change(list->contexts);
  ++list->edition;
  list_.Set(std::move(list));
}

void CSourceDeviceManager::AddDeviceContexts(const TunerDeviceInfo& device) { Add(DescribeDevice(device)); }

void CSourceDeviceManager::AddCmmbContexts() {
  const CmmbModules cmmb = cmmb_.Get();
  Add(cmmb.DescribeTuners(), cmmb);
}

void CSourceDeviceManager::Add(const std::vector<SourceDescription>& sources, const CmmbModules& cmmb) {
  ChangeList([&](auto& contexts) {
    for (const SourceDescription& source : sources) {
      const auto is_it = [&](const auto& context) { return IsSameSource(context->Description(), source); };
      // Tested under the change lock, so an arrival that races with Stop can't refill the list: it
      // either sees the flag cleared, or adds its contexts before Stop swaps them out. The search
      // also covers sources appended earlier in this loop.
      if (started_ && std::ranges::none_of(contexts, is_it)) {
        contexts.push_back(MakeObject<CSourceContext>(source, cmmb));
      }
    }
  });
}

void CSourceDeviceManager::ReportArrival() {
  ++change_count_;
  sinks_.Fire(ZVMP_EV_SRC_ContextAdded);
}

template <typename Predicate>
void CSourceDeviceManager::RemoveAndReport(Predicate matches) {
  // Taking the lock waits for an enumeration in progress to list its devices. It is released
  // before any sink is called.
  std::unique_lock lock(change_lock_);
  const auto before = Contexts();
  lock.unlock();
  // Walks the snapshot, which keeps each context alive while its event is fired and isn't
  // disturbed by the removals below.
  for (const auto& context : before->contexts) {
    if (!started_ || !matches(*context)) continue;
    // Fired while the context is still listed, so a sink can still find it through the manager.
    sinks_.Fire(ZVMP_EV_SRC_ContextRemoved, 0, ToParam(static_cast<ISourceContext*>(context.Get())));
    ChangeList([&](auto& contexts) { std::erase(contexts, context); });
    ++change_count_;
  }
}

void CSourceDeviceManager::OnTunerChange(void* manager, DeviceChange change, const TunerDeviceInfo* device) {
  const auto self = TryRetain(static_cast<CSourceDeviceManager*>(manager));
  if (!self) return;
  if (change == DeviceChange::kArrived) {
    self->AddDeviceContexts(*device);
    return self->ReportArrival();
  }
  const std::u16string path = ToUtf16(FieldText(device->path));
  // One device may have several contexts under the same path, and all of them go. CMMB contexts
  // are left to their own callback.
  self->RemoveAndReport(
      [&](const CSourceContext& context) { return !context.IsCmmb() && context.Description().name == path; });
}

HRESULT CSourceDeviceManager::OnCmmbTunerChange(const uint32_t* tuner_id, const CmmbTunerChange* change,
                                                void* manager) {
  if (tuner_id == nullptr || change == nullptr || manager == nullptr) return E_INVALIDARG;
  // Opened before the manager is touched, so that Stop can wait for this call.
  const CallScope from_module(manager);
  const auto self = TryRetain(static_cast<CSourceDeviceManager*>(manager));
  if (!self) return S_FALSE;
  return Guarded([&] {
    if (*change == CmmbTunerChange::kArrived) {
      self->AddCmmbContexts();
      self->ReportArrival();
    } else if (*change == CmmbTunerChange::kLeft) {
      self->RemoveAndReport([&](const CSourceContext& context) {
        return context.IsCmmb() && CmmbTunerIdOf(context.Description().name) == *tuner_id;
      });
    } else {
      return E_UNEXPECTED;
    }
    return S_FALSE;
  });
}

HRESULT CSourceDeviceManager::EnumSourceContexts(uint32_t type_mask, IEnumSourceContext** out) {
  if (out == nullptr) return E_POINTER;
  if (!started_) return E_ACCESSDENIED;
  return Guarded([&] { return StoreObject(out, MakeObject<CEnumSourceContext>(this, type_mask)); });
}

HRESULT CSourceDeviceManager::FindSourceContext(const char16_t* locator_text, ISourceContext** out) {
  if (locator_text == nullptr || out == nullptr) return E_INVALIDARG;
  if (!started_) return E_ACCESSDENIED;
  *out = nullptr;
  return Guarded([&] {
    const LocatorParts parts = ParseLocator(locator_text);
    const TuneLocator wanted = ParseLocatorPath(parts.path);
    const auto list = Contexts();
    ComPtr<CSourceContext> candidate;
    for (const auto& context : list->contexts) {
      if (!CanPlay(context->Description(), parts.scheme, wanted.kind)) continue;
      // A CMMB context counts as free without being opened.
      const Availability availability = context->IsCmmb() ? Availability::kFree : Probe(*context, wanted);
      // The first free context wins at once, even over an earlier one that is shared and already
      // tuned there. That one is kept only as a second choice: with the list shared, free, free,
      // the second is returned.
      if (availability == Availability::kFree) return StoreObject(out, context);
      if (availability == Availability::kTunedThere && !candidate) candidate = context;
    }
    return candidate ? StoreObject(out, candidate) : E_FAIL;
  });
}

int32_t CSourceDeviceManager::GetCount() {
  // A negative result is an error code, so callers must test the sign before using it as a count.
  return started_ ? static_cast<int32_t>(Contexts()->contexts.size()) : E_ACCESSDENIED;
}

// The pointer is borrowed: no reference is added for the caller, so it holds only as long as
// something else, such as the list, keeps the context.
ISourceContext* CSourceDeviceManager::GetAt(uint32_t index) {
  const auto list = Contexts();
  return started_ && index < list->contexts.size() ? list->contexts[index].Get() : nullptr;
}

uint32_t CSourceDeviceManager::GetChangeCount() {
  // The error code comes back as a large unsigned number, since this method has no other way to
  // report a stopped manager.
  return started_ ? change_count_.load() : static_cast<uint32_t>(E_ACCESSDENIED);
}

}  // namespace zvmp::source

namespace zvmp {

HRESULT CoCreateZVSourceDeviceManager(const GUID& iid, void** out, const char16_t* folder) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  return Guarded([&] {
    // Done before the manager is created, and even if the requested interface is then refused.
    SetModuleFolder(TextOrEmpty(folder));
    return iid == IID_ISourceDeviceManager ? CreateInstance<source::CSourceDeviceManager>(iid, out) : E_FAIL;
  });
}

}  // namespace zvmp
