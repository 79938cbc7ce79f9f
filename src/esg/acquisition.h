// The front end of the guide receiver: datagrams go in; addresses to open and close, and at last the guide, come
// out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "esg/ip_address.h"
#include "esg/service_tree.h"
#include "zvmp/result.h"

namespace zvmp::esg {

class EsgCore;

enum class EsgAddressType : uint32_t { kIpv4, kIpv6 };

/// The destination of an IP filter.
struct EsgAddress {
  EsgAddressType type = EsgAddressType::kIpv4;
  /// Dotted decimal.
  std::string text;
  uint16_t port = 0;

  bool operator==(const EsgAddress&) const = default;
};

/// What the owner is to start and to stop receiving. Either may be empty.
struct EsgSessionList {
  std::vector<EsgAddress> open;
  std::vector<EsgAddress> close;
};

enum class EsgAcquisitionState : uint32_t {
  kCreated = 0,
  kBootstrapPending = 300,
  /// Also reported, once, for a stream that has announced only its init container so far.
  kBootstrapComplete = 301,
  /// Reported for each stream that is decoded while another is still missing.
  kReceivingSessions = 400,
  /// Final: later datagrams are dropped.
  kComplete = 500,
};

/// Every report is `kSessionList`, then `kState`.
enum class EsgCallbackCode : uint32_t { kState = 1, kSessionList = 3 };

/// `list` is null unless the code is `kSessionList`, and lives for the call.
using EsgStatusCallback =
    std::function<void(EsgCallbackCode code, EsgAcquisitionState state, const EsgSessionList* list)>;

/// Has no thread and no lock: its owner makes one call at a time. The callback runs inside `ProcessPacket`; it may
/// call `GetServiceTree`, but must not destroy the object.
class EsgAcquisition {
 public:
  explicit EsgAcquisition(EsgStatusCallback callback);
  ~EsgAcquisition();

  /// Every file goes below "esg" in this folder. Without a folder nothing is written, and so nothing is received.
  void SetStorageFolder(std::u16string_view folder);

  /// Takes an IP datagram, or a bare ALC packet that was sent to `sender`. Answers `ZVMP_E_INVALIDARG` for a null
  /// datagram, `ZVMP_E_FAIL` for a sender that is not IPv4, and otherwise 0, whether or not the datagram was of
  /// use.
  ModuleResult ProcessPacket(ByteSpan datagram, const EsgAddress& sender);

  EsgAcquisitionState State() const { return state_; }
  /// The guide as far as it has been decoded.
  EsgServiceTree GetServiceTree() const;

 private:
  std::vector<EsgAddress> OfferNewStreams();
  bool AreAllEsgSessionsComplete() const;
  void Report(EsgAcquisitionState state, const EsgSessionList& list);

  const std::unique_ptr<EsgCore> core_;
  const EsgStatusCallback callback_;
  EsgAcquisitionState state_ = EsgAcquisitionState::kCreated;
  /// The streams that the owner was told to open.
  std::vector<Endpoint> offered_;
};

}  // namespace zvmp::esg
