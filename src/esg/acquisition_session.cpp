#include "esg/acquisition_session.h"

namespace zvmp::esg {
namespace {

EsgStatusCode StatusCodeOf(EsgAcquisitionState state) {
  switch (state) {
    case EsgAcquisitionState::kBootstrapPending: return EsgStatusCode::kBootstrapPending;
    case EsgAcquisitionState::kBootstrapComplete: return EsgStatusCode::kBootstrapComplete;
    case EsgAcquisitionState::kReceivingSessions: return EsgStatusCode::kReceivingSessions;
    case EsgAcquisitionState::kComplete: return EsgStatusCode::kComplete;
    default: return EsgStatusCode::kNone;
  }
}

}  // namespace

CEsgAcquisitionSession::CEsgAcquisitionSession(std::u16string_view storage_folder, ClientCallback client,
                                               uint32_t platform_id)
    : client_(std::move(client)),
      platform_id_(platform_id),
      acquisition_(std::bind_front(&CEsgAcquisitionSession::OnEsgStatus, this)) {
  acquisition_.SetStorageFolder(storage_folder);
}

ModuleResult CEsgAcquisitionSession::ProcessPacket(ByteSpan datagram, const EsgAddress& sender) {
  // The receiver enters this state without a report.
  if (last_status_code_ == EsgStatusCode::kNone) last_status_code_ = EsgStatusCode::kBootstrapPending;
  return acquisition_.ProcessPacket(datagram, sender);
}

size_t CEsgAcquisitionSession::ServiceTotal() const {
  size_t total = 0;
  for (const EsgProviderNode& provider : tree_.providers) total += provider.services.size();
  return total;
}

const EsgServiceNode* CEsgAcquisitionSession::GetServiceNode(size_t index) const {
  for (const EsgProviderNode& provider : tree_.providers) {
    if (index < provider.services.size()) return &provider.services[index];
    index -= provider.services.size();
  }
  return nullptr;
}

void CEsgAcquisitionSession::OnEsgStatus(EsgCallbackCode code, EsgAcquisitionState state,
                                         const EsgSessionList* list) {
  if (code == EsgCallbackCode::kState) last_status_code_ = StatusCodeOf(state);
  if (client_) client_(last_status_code_, list);
}

}  // namespace zvmp::esg
