/*
 * Takes datagrams one at a time and sorts them into channels by destination address. At first it
 * looks for a channel that delivers both bootstrap objects; these fill the session table, and from
 * then on the table decides which session and stream an address belongs to. File lists and
 * finished objects update a channel, and once a stream's channel is complete its containers are
 * decoded into the session's store. `stores_` runs parallel to the table's sessions and is indexed
 * by the same numbers.
 */
#include "esg/core.h"

#include <unordered_map>
#include <utility>

#include "esg/object_names.h"

namespace zvmp::esg {
namespace {

/// Channels of no session: that of the bootstrap, and whatever else turns up.
constexpr size_t kMaxStrayChannels = 16;

}  // namespace

void EsgCore::SetStorageFolder(const StoreFolder& folder) {
  bootstrap_folder_ = folder.Subfolder(kBootstrapFolder);
  containers_folder_ = folder.Subfolder(kContainersFolder);
}

const EsgStreamRecord* EsgCore::ProcessPacket(ByteSpan datagram, const Endpoint& sender) {
  // A bare ALC packet has no address of its own, so the caller's `sender` stands as its
  // destination; otherwise the destination comes from the IP datagram.
  const auto udp = IsAlcPacket(datagram) ? UdpDatagram{sender, datagram} : ParseIpDatagram(datagram);
  const auto packet = udp ? ParseAlcPacket(udp->payload) : std::nullopt;
  if (!packet) return nullptr;
  // Doubles as the clock for a channel's age. Datagrams that do not parse do not advance it.
  ++packet_count_;
  const Endpoint& destination = udp->destination;
  const bool changed =
      packet->toi == 0 ? TakeFdtPacket(*packet, destination) : TakeObjectPacket(*packet, destination);
  // The stream is returned only when this packet changed its state; otherwise the result is null.
  return changed ? RefreshEsgContainers(destination) : nullptr;
}

bool EsgCore::IsDecoded(const Endpoint& stream) const {
  const auto owner = table_.FindEsgSessionByAddress(stream);
  return owner && table_.Sessions()[owner->session].streams[owner->stream].state == EsgReceptionState::kDecoded;
}

StoreFolder EsgCore::SessionFolder(size_t session) const {
  return containers_folder_.Subfolder(table_.Sessions()[session].folder_name);
}

bool EsgCore::TakeFdtPacket(const AlcPacket& packet, const Endpoint& destination) {
  // Once the bootstrap is known, its file list is no longer updated.
  if (destination == bootstrap_address_) return false;
  FluteSessionRecord& channel = OpenChannel(destination).flute;
  const std::optional<FdtInstance> fdt = channel.AddFdtPacket(packet);
  if (!fdt) return false;
  const auto owner = table_.FindEsgSessionByAddress(destination);
  if (channel.Accepts(*fdt)) MergeFdt(*fdt, channel, owner);
  // Done after the merge so that new names are included, and also for an instance that was not
  // accepted, which gives names whose write failed another try.
  if (owner) {
    stores_[owner->session].AppendSessionIndex(channel, containers_folder_,
                                               table_.Sessions()[owner->session].IndexFileName());
  }
  // True even if nothing is left to collect: the merge may find every file already written, which
  // can complete the channel without an object packet.
  return true;
}

bool EsgCore::TakeObjectPacket(const AlcPacket& packet, const Endpoint& destination) {
  const auto channel = channels_.find(destination);
  // Only FDT packets open a channel, so objects that arrive ahead of one are dropped.
  if (channel == channels_.end()) return false;
  channel->second.last_packet = packet_count_;
  const auto completed = channel->second.flute.AddObjectPacket(packet);
  if (!completed) return false;

  auto& [object, content] = *completed;
  // Remembered now, because MergeBootstrap may set the address further down.
  const bool bootstrapping = !bootstrap_address_;
  const auto bootstrap =
      bootstrapping || destination == bootstrap_address_ ? AsBootstrapObject(object.file) : std::nullopt;
  const bool written = bootstrap ? bootstrap_folder_.Write(bootstrap->file_name, content)
                                 : WriteSessionObject(object, content, destination);
  if (!written) return false;
  // Set only after a successful write, and before MergeBootstrap, which counts written objects
  // only.
  object.state = FluteObjectState::kWritten;
  if (bootstrap && bootstrapping) MergeBootstrap(destination);
  // Bootstrap objects belong to no stream, so they prompt no decoding.
  return !bootstrap;
}

EsgCore::Channel& EsgCore::OpenChannel(const Endpoint& destination) {
  const auto [channel, is_new] = channels_.try_emplace(destination, pending_);
  // Stamped before the search for the oldest stray, so a new channel is the youngest and is not
  // the one erased.
  channel->second.last_packet = packet_count_;
  if (!is_new) return channel->second;

  std::map<uint64_t, Endpoint> strays_by_age;
  for (const auto& [endpoint, other] : channels_) {
    if (!table_.FindEsgSessionByAddress(endpoint)) strays_by_age.emplace(other.last_packet, endpoint);
  }
  // Channels of known streams are not counted. With 17 strays the one silent for longest goes.
  if (strays_by_age.size() > kMaxStrayChannels) channels_.erase(strays_by_age.begin()->second);
  return channel->second;
}

/// A file that one of the session's streams has already brought is not collected again.
void EsgCore::MergeFdt(const FdtInstance& fdt, FluteSessionRecord& channel, std::optional<Owner> owner) {
  // A multimap, since streams may have brought the same location with different lengths.
  std::unordered_multimap<std::string, const FluteObject*> written;
  // Without an owner nothing is gathered, so each file is either wanted or refused.
  for (size_t i = 0; owner && i < table_.Sessions()[owner->session].streams.size(); ++i) {
    const auto sibling = channels_.find(table_.Sessions()[owner->session].streams[i].destination);
    // An address listed under several sessions counts only for the one that the look-up names.
    if (sibling == channels_.end() || table_.FindEsgSessionByAddress(sibling->first)->session != owner->session)
      continue;
    for (const auto& [toi, object] : sibling->second.flute.AllObjects()) {
      if (object.state == FluteObjectState::kWritten) written.emplace(object.file.content_location, &object);
    }
  }
  channel.MergeFdtFileList(fdt, [&](const FdtFileRecord& file) {
    // Without a usable name the object could not be written, so it is not collected.
    if (!BuildObjectFileName(file)) return FluteObjectState::kRefused;
    const auto [first, last] = written.equal_range(file.content_location);
    const bool known = std::any_of(first, last, [&](const auto& entry) {
      // The state is read afresh, since the merge under way may be changing objects of a channel
      // pointed into here. A new length makes the file wanted again.
      return entry.second->state == FluteObjectState::kWritten && entry.second->HasLengthOf(file);
    });
    return known ? FluteObjectState::kWritten : FluteObjectState::kWanted;
  });
}

bool EsgCore::WriteSessionObject(const FluteObject& object, ByteSpan content, const Endpoint& destination) {
  const auto name = BuildObjectFileName(object.file);
  if (!name) return false;
  const auto owner = table_.FindEsgSessionByAddress(destination);
  // Objects of no known stream are still written: into a subfolder of their own before the
  // bootstrap, and directly into the containers folder after it.
  if (!owner)
    return (bootstrap_address_ ? containers_folder_ : containers_folder_.Subfolder(kEarlyObjectsFolder))
        .Write(*name, content);

  if (!SessionFolder(owner->session).Write(*name, content)) return false;
  auto& files = table_.Session(owner->session).streams[owner->stream].received_files;
  // Past the cap a file is on disk but is not recorded, so it is not decoded. A name already
  // recorded keeps its first entry and its decoded mark.
  if (files.size() < EsgSessionStore::kMaxNames)
    files.try_emplace(*name, EsgReceivedFile{{object.instance_id, object.file.toi}});
  return true;
}

/// Fills the table once a channel has brought both bootstrap objects. Of several of a kind, the last counts.
void EsgCore::MergeBootstrap(const Endpoint& destination) {
  std::map<BootstrapKind, std::string> names;
  for (const auto& [toi, object] : channels_.at(destination).flute.AllObjects()) {
    const auto bootstrap =
        object.state == FluteObjectState::kWritten ? AsBootstrapObject(object.file) : std::nullopt;
    if (bootstrap) names[bootstrap->kind] = bootstrap->file_name;
  }
  const auto access = bootstrap_folder_.ReadUnpacked(names[BootstrapKind::kAccessDescriptor]);
  const auto discovery = bootstrap_folder_.ReadUnpacked(names[BootstrapKind::kProviderDiscovery]);
  if (!access || !discovery) return;

  // Built aside: if it holds no session, the old state stands and the next bootstrap object
  // written tries again.
  EsgBootstrapTable table;
  table.MergeProviderDiscovery(EsgParseProviderDiscoveryBuffer(AsText(*discovery)),
                               ParseEsgAccessDescriptor(*access));
  if (table.Sessions().empty()) return;
  stores_.resize(table.Sessions().size());
  table_ = std::move(table);
  // Ends the bootstrap phase, so TakeObjectPacket stops calling this method.
  bootstrap_address_ = destination;
  // Must follow the move, because the look-ups inside go by the new table.
  for (size_t session = 0; session < stores_.size(); ++session) ForgetChannelsOfStreams(session, 0);
}

const EsgStreamRecord* EsgCore::RefreshEsgContainers(const Endpoint& destination) {
  const auto owner = table_.FindEsgSessionByAddress(destination);
  if (!owner) return nullptr;
  EsgSessionRecord& session = table_.Session(owner->session);
  EsgStreamRecord& stream = session.streams[owner->stream];
  const FluteSessionRecord& channel = channels_.at(destination).flute;
  // A decoded stream is not decoded again.
  if (stream.state == EsgReceptionState::kDecoded || !channel.IsComplete()) return nullptr;

  EsgSessionStore& store = stores_[owner->session];
  store.DecodeReceivedContainers(stream, SessionFolder(owner->session));
  // The first stream brings the partition that names the others. Their channels are forgotten from
  // index 1 on, which spares the one in use.
  if (session.multiple_stream_transport && owner->stream == 0) {
    session.AddStreams(store.SessionPartition());
    ForgetChannelsOfStreams(owner->session, 1);
  }
  // A head-end may announce the init container before it has anything else.
  const bool only_init = !session.multiple_stream_transport && channel.AllObjects().size() == 1 &&
                         stream.received_files.size() == 1 &&
                         IsInitContainerName(stream.received_files.begin()->first);
  // kReceived keeps the stream open, so it is decoded again once more files complete the channel.
  const auto state = only_init ? EsgReceptionState::kReceived : EsgReceptionState::kDecoded;
  // Going from kReceived to kDecoded returns the stream; staying at kReceived returns null.
  return std::exchange(stream.state, state) != state ? &stream : nullptr;
}

/// What these streams brought before they were known as the session's went to no session, so they begin anew.
void EsgCore::ForgetChannelsOfStreams(size_t session, size_t first_stream) {
  const auto& streams = table_.Sessions()[session].streams;
  for (size_t stream = first_stream; stream < streams.size(); ++stream) {
    const Endpoint& destination = streams[stream].destination;
    // Where the table gives the address to another stream, that stream's channel is left alone.
    if (table_.FindEsgSessionByAddress(destination) == Owner{session, stream}) channels_.erase(destination);
  }
}

}  // namespace zvmp::esg
