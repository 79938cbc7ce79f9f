// The guide receiver behind its front end: it takes each packet to its FLUTE channel, each finished object to its
// file, and each finished stream to its session's store.
#pragma once

#include "esg/container/session_store.h"

namespace zvmp::esg {

/// Below the storage folder.
inline constexpr std::string_view kBootstrapFolder = "esg/bootstrap";
inline constexpr std::string_view kContainersFolder = "esg/containers";
/// Below the containers folder: the objects that came before the bootstrap was complete.
inline constexpr std::string_view kEarlyObjectsFolder = "providers";

class EsgCore {
 public:
  void SetStorageFolder(const StoreFolder& folder);

  /// `sender` is where a bare ALC packet was sent; an IP datagram says so itself. Answers the stream whose
  /// reception state the datagram has advanced, or null.
  const EsgStreamRecord* ProcessPacket(ByteSpan datagram, const Endpoint& sender);

  const EsgBootstrapTable& Table() const { return table_; }
  bool IsDecoded(const Endpoint& stream) const;
  /// Of the table's sessions, by their places in it.
  const EsgFragmentStore* Fragments(size_t session) const { return stores_.at(session).Fragments(); }
  StoreFolder SessionFolder(size_t session) const;

 private:
  using Owner = EsgBootstrapTable::Owner;

  struct Channel {
    explicit Channel(PendingData& pending) : flute(pending) {}

    FluteSessionRecord flute;
    /// The number of the last packet that it got.
    uint64_t last_packet = 0;
  };

  /// These answer whether the channel's objects have changed.
  bool TakeFdtPacket(const AlcPacket& packet, const Endpoint& destination);
  bool TakeObjectPacket(const AlcPacket& packet, const Endpoint& destination);

  Channel& OpenChannel(const Endpoint& destination);
  void MergeFdt(const FdtInstance& fdt, FluteSessionRecord& channel, std::optional<Owner> owner);
  bool WriteSessionObject(const FluteObject& object, ByteSpan content, const Endpoint& destination);
  void MergeBootstrap(const Endpoint& destination);
  const EsgStreamRecord* RefreshEsgContainers(const Endpoint& destination);
  void ForgetChannelsOfStreams(size_t session, size_t first_stream);

  StoreFolder bootstrap_folder_;
  StoreFolder containers_folder_;
  /// Room for the largest object, however it is cut up, and for others beside it.
  PendingData pending_{2 * kMaxContainerBytes};
  std::map<Endpoint, Channel> channels_;
  uint64_t packet_count_ = 0;
  EsgBootstrapTable table_;
  /// Where the objects that filled the table came from.
  std::optional<Endpoint> bootstrap_address_;
  std::deque<EsgSessionStore> stores_;
};

}  // namespace zvmp::esg
