#include "framework/event_sink_list.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "framework/accessors.h"
#include "platform/thread.h"
#include "zvmp/com_object.h"

namespace zvmp {
namespace {

constinit thread_local bool advises_own_sinks = false;

}  // namespace

OwnSinkAdvice::OwnSinkAdvice() : was_(std::exchange(advises_own_sinks, true)) {}

OwnSinkAdvice::~OwnSinkAdvice() { advises_own_sinks = was_; }

struct CEventSinkList::Entry {
  Entry(uintptr_t cookie, IEventSink* sink, SinkOwner owner) : cookie(cookie), sink(sink), owner(owner) {}

  bool Is(uintptr_t other_cookie, IEventSink* other_sink) const {
    return cookie == other_cookie && sink == other_sink;
  }

  const uintptr_t cookie;
  const ComPtr<IEventSink> sink;
  const SinkOwner owner;
  std::atomic<bool> listed = true;
};

HRESULT CEventSinkList::Advise(uintptr_t cookie, IEventSink* sink, std::optional<SinkOwner> owner) {
  if (sink == nullptr) return E_POINTER;
  const SinkOwner whose = owner.value_or(advises_own_sinks ? SinkOwner::kLibrary : SinkOwner::kHost);
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    if (std::ranges::any_of(*entries_, [&](const auto& entry) { return entry->Is(cookie, sink); })) return S_FALSE;
    auto longer = std::make_shared<Entries>(*entries_);
    longer->push_back(std::make_shared<Entry>(cookie, sink, whose));
    entries_ = std::move(longer);
    return S_OK;
  });
}

HRESULT CEventSinkList::Unadvise(uintptr_t cookie, IEventSink* sink) {
  if (sink == nullptr) return E_POINTER;
  std::shared_ptr<Entry> removed;  // Released after the lock: the sink's destructor may call back.
  return Guarded([&] {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(*entries_, [&](const auto& entry) { return entry->Is(cookie, sink); });
    if (found == entries_->end()) return E_FAIL;
    removed = *found;
    auto shorter = std::make_shared<Entries>(*entries_);
    std::erase(*shorter, removed);
    entries_ = std::move(shorter);
    removed->listed = false;
    return S_OK;
  });
}

HRESULT CEventSinkList::GetCount(uint32_t* count) const {
  return StoreOut(count, static_cast<uint32_t>(Snapshot()->size()));
}

HRESULT CEventSinkList::GetAt(uint32_t index, IEventSink** sink, uintptr_t* cookie) const {
  if (sink == nullptr || cookie == nullptr) return E_POINTER;
  const auto entries = Snapshot();
  if (index >= entries->size()) return E_FAIL;
  *cookie = (*entries)[index]->cookie;
  return StoreObject(sink, (*entries)[index]->sink);
}

HRESULT CEventSinkList::Fire(uint32_t code, uintptr_t p1, uintptr_t p2) const {
  Deliver(std::nullopt, code, p1, p2);
  return S_OK;
}

HRESULT CEventSinkList::FireTo(uintptr_t cookie, uint32_t code, uintptr_t p1, uintptr_t p2) const {
  Deliver(cookie, code, p1, p2);
  return S_OK;
}

std::shared_ptr<const CEventSinkList::Entries> CEventSinkList::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return entries_;
}

void CEventSinkList::Deliver(std::optional<uintptr_t> only, uint32_t code, uintptr_t p1, uintptr_t p2) const {
  const auto entries = Snapshot();
  for (const auto& entry : *entries) {
    const uintptr_t cookie = only.value_or(entry->cookie);
    if (!entry->listed || (cookie != 0 && cookie != entry->cookie)) continue;
    std::optional<platform::CallDeadline::Outside> own_time;
    if (entry->owner == SinkOwner::kHost) own_time.emplace();
    Guarded([&] { return entry->sink->OnEvent(cookie, code, p1, p2); });
  }
}

}  // namespace zvmp
