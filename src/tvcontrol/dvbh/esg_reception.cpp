/*
 * Feeds datagrams to the guide's session on one thread and hands its filter requests and finished
 * services to another. `mutex_` guards both the session and `progress_`, and `progressed` wakes
 * the reader.
 */
#include "tvcontrol/dvbh/esg_reception.h"

#include "platform/text.h"

namespace zvmp {

EsgReception::EsgReception(std::u16string_view folder, uint32_t platform_id)
    : session_(folder, std::bind_front(&EsgReception::OnEsgStatus, this), platform_id) {}

void EsgReception::Push(const IpFilterRecord& filter, ByteSpan datagram) {
  if (filter.platform_id != session_.PlatformId()) return;
  const esg::EsgAddress destination = {
      filter.is_ipv6 == 1 ? esg::EsgAddressType::kIpv6 : esg::EsgAddressType::kIpv4,
      std::string(FieldText(filter.address)), static_cast<uint16_t>(filter.port)};
  const std::lock_guard lock(mutex_);
  session_.ProcessPacket(datagram, destination);
}

// Takes no lock, so it relies on being called from within a session call made under `mutex_`,
// which is not recursive.
void EsgReception::OnEsgStatus(esg::EsgStatusCode status, const esg::EsgSessionList* list) {
  if (list != nullptr) progress_.filter_changes.push_back(*list);
  if (status == esg::EsgStatusCode::kComplete) progress_.complete = true;
  progressed.Set();
}

EsgReception::Progress EsgReception::TakeProgress() {
  const std::lock_guard lock(mutex_);
  return std::exchange(progress_, {});
}

EsgStore EsgReception::Services() {
  const std::lock_guard lock(mutex_);
  // The nodes are read from the rebuilt tree, by index, until the first null.
  session_.RebuildServiceTree();
  EsgStore store;
  store.platform_id = session_.PlatformId();
  while (const auto* node = session_.GetServiceNode(store.services.size())) store.services.push_back(*node);
  return store;
}

}  // namespace zvmp
