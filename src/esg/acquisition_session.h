// The guide of one IP platform, as the DVB-H control holds it.
#pragma once

#include "esg/acquisition.h"

namespace zvmp::esg {

enum class EsgStatusCode : int32_t {
  kNone = 0,
  kBootstrapPending = 1,
  kBootstrapComplete = 2,
  kReceivingSessions = 3,
  kComplete = 4,
};

/// A receiver with the tree that was last built from it. Like the receiver it has no lock of its own.
class CEsgAcquisitionSession {
 public:
  static constexpr uint32_t kNoPlatform = 0xFFFFFFFF;

  /// Called twice for each report, inside `ProcessPacket`: with the list and the previous status, then with the new
  /// status and no list. It may call `RebuildServiceTree` and the getters, but must not destroy the session.
  using ClientCallback = std::function<void(EsgStatusCode status, const EsgSessionList* list)>;

  explicit CEsgAcquisitionSession(std::u16string_view storage_folder = {}, ClientCallback client = {},
                                  uint32_t platform_id = kNoPlatform);

  /// See `EsgAcquisition::ProcessPacket`.
  ModuleResult ProcessPacket(ByteSpan datagram, const EsgAddress& sender);

  /// Replaces the tree, and with it every node handed out before.
  void RebuildServiceTree() { tree_ = acquisition_.GetServiceTree(); }
  const EsgServiceTree& Tree() const { return tree_; }
  /// The services of all providers, counted in the tree's order.
  size_t ServiceTotal() const;
  /// Null from `ServiceTotal` on.
  const EsgServiceNode* GetServiceNode(size_t index) const;

  EsgStatusCode LastStatusCode() const { return last_status_code_; }
  uint32_t PlatformId() const { return platform_id_; }

 private:
  void OnEsgStatus(EsgCallbackCode code, EsgAcquisitionState state, const EsgSessionList* list);

  const ClientCallback client_;
  const uint32_t platform_id_;
  EsgAcquisition acquisition_;
  EsgServiceTree tree_;
  EsgStatusCode last_status_code_ = EsgStatusCode::kNone;
};

}  // namespace zvmp::esg
