/*
 * Ties a table session to its listener, keeps the open sessions in a locked list, and saves and
 * loads the record from which a session can be restored. Session events enter through
 * OnSessionEvent, which updates the flags and the PID list before it calls the listener, so the
 * listener already sees the new state.
 */
#include "tvcontrol/ts/multiplex.h"

#include <utility>

#include "framework/containers.h"
#include "framework/locator.h"

namespace zvmp {

using si::SiClientCode;

MultiplexPtr Multiplex::Open(si::SiSessionKind kind, const TuneLocator& locator, Listener listener) {
  auto multiplex = std::make_shared<Multiplex>(std::move(listener));
  const auto forward = [](SiClientCode code, const si::EpgPayload& data, void* context) {
    static_cast<Multiplex*>(context)->OnSessionEvent(code, data);
  };
  // The session gets a bare pointer and does not keep the Multiplex alive; the destructor closes
  // the session instead.
  if (!multiplex->session_->Open(forward, multiplex.get(), kind)) return nullptr;
  multiplex->session_->SetLocator(locator);
  return multiplex;
}

void Multiplex::OnSessionEvent(SiClientCode code, const si::EpgPayload& data) {
  if (code == SiClientCode::kProgramsKnown) programs_known.Set();
  if (code == SiClientCode::kServicesKnown) services_known.Set();
  if (code == SiClientCode::kLanguageChanged) language_known.Set();
  if (code == SiClientCode::kPsipPids) {
    // Get, change and Set are not one atomic step. No PID is lost because events arrive one at a
    // time under the session's lock.
    std::vector<uint32_t> pids = psip_pids_.Get();
    for (const uint32_t pid : std::get<si::PidSpan>(data)) {
      if (!ContainsValue(pids, pid)) pids.push_back(pid);
    }
    psip_pids_.Set(std::move(pids));
  }
  listener_(*this, code, data);
}

void MultiplexList::Add(MultiplexPtr multiplex) {
  const std::lock_guard lock(mutex_);
  multiplexes_.push_back(std::move(multiplex));
}

MultiplexPtr MultiplexList::Find(uint32_t session_id) const {
  const std::lock_guard lock(mutex_);
  const MultiplexPtr* found = FindRow(multiplexes_, &Multiplex::Id, session_id);
  // The shared pointer is copied before the lock is released, since `found` points into the
  // vector.
  return found != nullptr ? *found : nullptr;
}

std::vector<MultiplexPtr> MultiplexList::All() const {
  const std::lock_guard lock(mutex_);
  // Callers walk a copy without the lock, and its entries stay alive even if the list is emptied
  // meanwhile.
  return multiplexes_;
}

std::vector<MultiplexPtr> MultiplexList::TakeAll() {
  const std::lock_guard lock(mutex_);
  return std::exchange(multiplexes_, {});
}

bool TSSessionRecord::CanRestore() const { return IsLocatorValid(locator) && !cache_folder.empty(); }

void TSSessionRecord::Write(ByteWriter& out) const {
  // A session id means nothing to another process.
  TuneLocator place = locator;
  place.trailing_value = 0;
  WriteLocator(out.TextField(key, kMaxPath).TextField(cache_folder, kMaxPath), place);
  // An empty code is written as 0, which Read turns back into an empty code. `with_language` must
  // match whether this field was written, or all that follows is read four bytes off.
  if (language) out.U32Le((*language)[0] != '\0' ? PackLanguageCode(*language) : 0);
}

TSSessionRecord TSSessionRecord::Read(BitReader& in, bool with_language) {
  // Braces evaluate from left to right, so the reads keep the order of Write.
  TSSessionRecord record = {ReadTextField(in, kMaxPath), ReadTextField(in, kMaxPath), ReadLocator(in)};
  record.locator.trailing_value = 0;
  if (with_language) {
    const uint32_t packed = in.U32Le();
    record.language = packed != 0 ? UnpackLanguageCode(packed) : LanguageCode{};
  }
  return record;
}

}  // namespace zvmp
