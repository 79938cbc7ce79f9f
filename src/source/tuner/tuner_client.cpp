#include "source/tuner/tuner_client.h"

namespace zvmp::source {

void ClientList::Add(std::shared_ptr<TunerClient> client) {
  const std::lock_guard lock(mutex_);
  auto changed = std::make_shared<Clients>(*clients_);
  changed->push_back(std::move(client));
  clients_ = std::move(changed);
}

void ClientList::Remove(const TunerClient& client) {
  const std::lock_guard lock(mutex_);
  auto changed = std::make_shared<Clients>(*clients_);
  std::erase_if(*changed, [&](const auto& listed) { return listed.get() == &client; });
  clients_ = std::move(changed);
}

ClientList::Snapshot ClientList::All() const {
  const std::lock_guard lock(mutex_);
  return clients_;
}

TunerResult ClientList::Arbitrate(TunerClient& client, TunerAccessMode mode) {
  const std::lock_guard lock(mutex_);
  if (mode != TunerAccessMode::kNone && client.mode == mode) return TunerResult::kModeUnchanged;
  const auto controls = [](const auto& other) { return other->mode == TunerAccessMode::kControl; };
  if (mode == TunerAccessMode::kControl && std::ranges::any_of(*clients_, controls)) {
    return TunerResult::kControlTaken;
  }
  client.mode = mode;
  return TunerResult::kOk;
}

void ClientList::NotifySharers(TunerEvent event, uint32_t word, const void* pointer) const {
  const Snapshot clients = All();
  for (const auto& client : *clients) {
    if (client->mode == TunerAccessMode::kShared) client->events.Call(event, word, pointer);
  }
}

void ClientList::NotifyAll(TunerEvent event, uint32_t word, const void* pointer) const {
  const Snapshot clients = All();
  for (const auto& client : *clients) client->events.Call(event, word, pointer);
}

}  // namespace zvmp::source
