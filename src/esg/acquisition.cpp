#include "esg/acquisition.h"

#include <new>

#include "esg/ascii.h"
#include "esg/core.h"
#include "esg/tree_builder.h"
#include "platform/format.h"

namespace zvmp::esg {
namespace {

using enum EsgAcquisitionState;

/// The guide does not wait for any further streams, which are offered anew with each list.
constexpr size_t kMaxAwaitedStreams = 64;

Endpoint ParseEsgAddress(const EsgAddress& address) {
  Endpoint endpoint{.port = address.port};
  std::string_view text = address.text;
  for (uint8_t& byte : std::span(endpoint.address.bytes).first<4>()) byte = NumberIn<uint8_t>(TakeField(text, '.'));
  return endpoint;
}

EsgAddress FormatEsgAddress(const Endpoint& endpoint) {
  const auto& bytes = endpoint.address.bytes;
  return {.text = Format("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]), .port = endpoint.port};
}

}  // namespace

EsgAcquisition::EsgAcquisition(EsgStatusCallback callback)
    : core_(std::make_unique<EsgCore>()), callback_(std::move(callback)) {}

EsgAcquisition::~EsgAcquisition() = default;

void EsgAcquisition::SetStorageFolder(std::u16string_view folder) { core_->SetStorageFolder(StoreFolder(folder)); }

ModuleResult EsgAcquisition::ProcessPacket(ByteSpan datagram, const EsgAddress& sender) {
  if (datagram.data() == nullptr) return ZVMP_E_INVALIDARG;
  if (sender.type != EsgAddressType::kIpv4) return ZVMP_E_FAIL;
  if (state_ == kComplete) return 0;
  if (state_ == kCreated) state_ = kBootstrapPending;

  const EsgStreamRecord* advanced = nullptr;
  try {
    advanced = core_->ProcessPacket(datagram, ParseEsgAddress(sender));
  } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch)
    // The datagram is lost; the carousel brings it again.
  }

  if (state_ == kBootstrapPending) {
    if (core_->Table().IsComplete()) Report(kBootstrapComplete, {OfferNewStreams(), {sender}});
  } else if (advanced && !advanced->destination.address.is_ipv6) {
    EsgSessionList list{.open = OfferNewStreams()};
    if (advanced->state == EsgReceptionState::kDecoded) {
      list.close.push_back(FormatEsgAddress(advanced->destination));
      Report(AreAllEsgSessionsComplete() ? kComplete : kReceivingSessions, list);
    } else {
      Report(kBootstrapComplete, list);
    }
  }
  return 0;
}

EsgServiceTree EsgAcquisition::GetServiceTree() const { return BuildEsgServiceTree(*core_); }

std::vector<EsgAddress> EsgAcquisition::OfferNewStreams() {
  std::vector<EsgAddress> open;
  for (const EsgSessionRecord& session : core_->Table().Sessions()) {
    for (const EsgStreamRecord& stream : session.streams) {
      // The owner's filters take IPv4 only.
      if (stream.destination.address.is_ipv6 || stream.state == EsgReceptionState::kDecoded) continue;
      if (open.size() == kMaxAwaitedStreams || std::ranges::count(offered_, stream.destination) > 0) continue;
      open.push_back(FormatEsgAddress(stream.destination));
      if (offered_.size() < kMaxAwaitedStreams) offered_.push_back(stream.destination);
    }
  }
  return open;
}

bool EsgAcquisition::AreAllEsgSessionsComplete() const {
  return std::ranges::all_of(offered_, [this](const Endpoint& endpoint) { return core_->IsDecoded(endpoint); });
}

void EsgAcquisition::Report(EsgAcquisitionState state, const EsgSessionList& list) {
  state_ = state;
  if (!callback_) return;
  callback_(EsgCallbackCode::kSessionList, state, &list);
  callback_(EsgCallbackCode::kState, state, nullptr);
}

}  // namespace zvmp::esg
