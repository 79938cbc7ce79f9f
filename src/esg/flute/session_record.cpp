/*
 * Keeps the files that a channel's tables announce and collects their data until each is whole.
 * Packets of TOI 0 go to AddFdtPacket; a table that it answers is checked with Accepts and then
 * merged, which creates or updates the objects. Packets of other TOIs go to AddObjectPacket, which
 * finds data a place only where a table has announced the object and it is still wanted. Where a
 * TOI has several objects, the newest stands first, and lookups rely on that.
 */
#include "esg/flute/session_record.h"

#include <utility>

#include "esg/budget.h"

namespace zvmp::esg {
namespace {

using enum FluteObjectState;

constexpr size_t kMaxUnfinishedFdts = 16;

void Announce(FluteObject& object, const FdtFileRecord& file, const FluteSessionRecord::Judge& judge) {
  // Too long a file is refused without asking the judge. Clearing the ranges below keeps data of
  // an earlier object out of the new one.
  object.state = file.transfer_length > kMaxContainerBytes ? kRefused : judge(file);
  object.file = file;
  object.transfer_length = file.transfer_length;
  object.ranges.Clear();
}

/// A newer table has the same file again. Another length makes it a new object; else it only fills in the gaps.
void Update(FluteObject& object, FdtFileRecord file, const FluteSessionRecord::Judge& judge) {
  const auto fill = [](FdtFileRecord& to, const FdtFileRecord& from) {
    if (to.content_type.empty()) to.content_type = from.content_type;
    if (to.content_encoding.empty()) to.content_encoding = from.content_encoding;
    if (to.version_id_length == 0) to.version_id_length = from.version_id_length;
    if (to.transfer_length == 0) to.transfer_length = from.transfer_length;
  };
  // The second condition catches a wanted object of unknown length whose length now turns out to
  // be over the limit: the lengths count as matching, but Announce must refuse it.
  if (!object.HasLengthOf(file) || (object.state == kWanted && file.transfer_length > kMaxContainerBytes)) {
    fill(file, object.file);
    return Announce(object, file, judge);
  }
  fill(object.file, file);
  if (object.transfer_length == 0) object.transfer_length = file.transfer_length;
  // The gaps just filled may change the verdict, so a wanted file is judged again. One already
  // written or refused keeps its state.
  if (object.state == kWanted) object.state = judge(object.file);
  if (object.state != kWanted) object.ranges.Clear();
}

}  // namespace

std::optional<FdtInstance> FluteSessionRecord::AddFdtPacket(const AlcPacket& packet) {
  if (!packet.fdt_instance_id || !packet.transfer_length || *packet.transfer_length > kMaxContainerBytes) {
    return std::nullopt;
  }
  const auto length = static_cast<size_t>(*packet.transfer_length);
  // A table that fits in one packet needs no collecting, and bytes behind its length are ignored.
  if (length <= packet.payload.size()) {
    return ParseFdtInstance(AsText(packet.payload.first(length)), *packet.fdt_instance_id);
  }
  const std::optional<Bytes> text = AddFdtChunk(packet);
  return text ? ParseFdtInstance(AsText(*text), *packet.fdt_instance_id) : std::nullopt;
}

std::optional<Bytes> FluteSessionRecord::AddFdtChunk(const AlcPacket& packet) {
  auto node = std::ranges::find_if(unfinished_fdts_, [&](const FdtInstanceNode& other) {
    return other.instance_id == packet.fdt_instance_id && other.transfer_length == packet.transfer_length;
  });
  if (node == unfinished_fdts_.end()) {
    // Tables that never become whole would pile up, so the seventeenth pushes out the oldest.
    if (unfinished_fdts_.size() == kMaxUnfinishedFdts) unfinished_fdts_.pop_front();
    node = unfinished_fdts_.emplace(unfinished_fdts_.end(), packet, pending_);
  }
  node->chunks.Insert(packet.ordering_key, packet.payload);
  // Insert may have cleared these very chunks to keep to the shared limit. The count is then 0 and
  // collecting starts again.
  if (node->chunks.BytesReceived() < node->transfer_length) return std::nullopt;
  Bytes text = node->chunks.Take(static_cast<size_t>(node->transfer_length));
  unfinished_fdts_.erase(node);
  return text;
}

bool FluteSessionRecord::Accepts(const FdtInstance& fdt) const {
  return objects_.empty() || !full_fdt_ || (fdt.full_fdt && fdt.instance_id > instance_id_);
}

void FluteSessionRecord::MergeFdtFileList(const FdtInstance& fdt, const Judge& judge) {
  if (!objects_.empty() && !fdt.full_fdt) {
    for (const FdtFileRecord& file : fdt.files) MergeFile(file, fdt.instance_id, judge);
    return;
  }
  // The old objects live until the end of the function, because the judge may still look at them.
  const Objects replaced = std::exchange(objects_, {});
  for (const FdtFileRecord& file : fdt.files) {
    // Where a table lists a TOI twice, the first entry wins.
    if (!objects_.contains(file.toi)) Insert(file, fdt.instance_id, judge);
  }
  instance_id_ = fdt.instance_id;
  complete_ = fdt.complete;
  full_fdt_ = fdt.full_fdt;
}

void FluteSessionRecord::MergeFile(const FdtFileRecord& file, uint32_t instance_id, const Judge& judge) {
  const auto [first, last] = objects_.equal_range(file.toi);
  const auto same = std::find_if(
      first, last, [&](const auto& entry) { return entry.second.file.content_location == file.content_location; });
  if (same == last) {
    // A TOI is free for another file once we are done with it.
    if (first == last || first->second.state != kWanted) Insert(file, instance_id, judge);
  } else if (same == first && !complete_ && instance_id > same->second.instance_id) {
    Update(same->second, file, judge);
    same->second.instance_id = instance_id;
  }
}

void FluteSessionRecord::Insert(const FdtFileRecord& file, uint32_t instance_id, const Judge& judge) {
  // TOI 0 is the table's own, so no data could ever come for such a file.
  if (file.toi == 0 || objects_.size() == kMaxFdtFiles) return;
  // The hint places the new object before others of the same TOI. AddObjectPacket takes the first
  // one and so fills the newest.
  FluteObject& object = objects_.emplace_hint(objects_.lower_bound(file.toi), file.toi, pending_)->second;
  object.instance_id = instance_id;
  Announce(object, file, judge);
}

std::optional<FluteSessionRecord::CompletedObject> FluteSessionRecord::AddObjectPacket(const AlcPacket& packet) {
  const auto found = objects_.lower_bound(packet.toi);
  if (found == objects_.end() || found->first != packet.toi) return std::nullopt;
  FluteObject& object = found->second;
  if (object.state != kWanted || packet.transfer_length > kMaxContainerBytes) return std::nullopt;

  // An absent length compares as less than any number, so it passes the limit check above and
  // leaves the known length alone here.
  if (packet.transfer_length > 0u) object.transfer_length = *packet.transfer_length;
  object.ranges.Insert(packet.ordering_key, packet.payload);
  // Just an explicit length of 0 with no payload makes an empty file. Otherwise 0 means unknown,
  // and data is kept until a table or packet gives the length.
  const bool is_empty_file = packet.transfer_length == 0u && packet.payload.empty();
  if (object.transfer_length == 0 && !is_empty_file) return std::nullopt;
  if (object.ranges.BytesReceived() < object.transfer_length) return std::nullopt;
  return CompletedObject{object, object.ranges.Take(static_cast<size_t>(object.transfer_length))};
}

bool FluteSessionRecord::IsComplete() const {
  // From the back, where a carousel in order has what is still missing.
  return !objects_.empty() && std::none_of(objects_.rbegin(), objects_.rend(),
                                           [](const auto& entry) { return entry.second.state == kWanted; });
}

}  // namespace zvmp::esg
