// One FLUTE channel: the files that its tables announce, and their data as it arrives. It knows nothing of the
// guide.
#pragma once

#include <functional>

#include "esg/flute/assembler.h"
#include "esg/flute/fdt.h"
#include "esg/flute/packets.h"

namespace zvmp::esg {

enum class FluteObjectState { kWanted, kWritten, kRefused };

struct FluteObject {
  explicit FluteObject(PendingData& pending) : ranges(pending) {}

  FdtFileRecord file;
  /// Of the table that last described the file.
  uint32_t instance_id = 0;
  /// The table's, until a packet gives another; 0 while unknown.
  uint64_t transfer_length = 0;
  FluteObjectState state = FluteObjectState::kWanted;
  ReceivedRangeList ranges;

  /// Whether `other` may be this file announced again. An unknown length matches any.
  bool HasLengthOf(const FdtFileRecord& other) const {
    return file.transfer_length == 0 || other.transfer_length == 0 ||
           other.transfer_length == file.transfer_length || other.transfer_length == transfer_length;
  }
};

class FluteSessionRecord {
 public:
  /// A TOI that was given to a new file has that file first.
  using Objects = std::multimap<uint64_t, FluteObject>;
  /// Says what is to become of a newly announced file. The objects from before the table still exist while it runs.
  using Judge = std::function<FluteObjectState(const FdtFileRecord&)>;

  struct CompletedObject {
    FluteObject& object;
    Bytes content;
  };

  explicit FluteSessionRecord(PendingData& pending) : pending_(pending) {}

  /// Takes a packet of TOI 0, and answers the table that it completes.
  std::optional<FdtInstance> AddFdtPacket(const AlcPacket& packet);
  /// Whether a table would change anything: after a full one, only a newer full one does.
  bool Accepts(const FdtInstance& fdt) const;
  /// For a table that the channel accepts. A full one replaces the objects; a partial one adds to them.
  void MergeFdtFileList(const FdtInstance& fdt, const Judge& judge);

  /// Takes a packet of another TOI, and answers the object that it completes. That stays wanted, and is collected
  /// again, unless the caller marks it written.
  std::optional<CompletedObject> AddObjectPacket(const AlcPacket& packet);

  const Objects& AllObjects() const { return objects_; }
  /// Something was announced, and nothing is wanted any more.
  bool IsComplete() const;

 private:
  struct FdtInstanceNode {
    FdtInstanceNode(const AlcPacket& first, PendingData& pending)
        : instance_id(*first.fdt_instance_id), transfer_length(*first.transfer_length), chunks(pending) {}

    uint32_t instance_id;
    uint64_t transfer_length;
    ReceivedRangeList chunks;
  };

  std::optional<Bytes> AddFdtChunk(const AlcPacket& packet);
  void MergeFile(const FdtFileRecord& file, uint32_t instance_id, const Judge& judge);
  void Insert(const FdtFileRecord& file, uint32_t instance_id, const Judge& judge);

  PendingData& pending_;
  /// Of the table that last replaced the objects.
  uint32_t instance_id_ = 0;
  bool complete_ = false;
  bool full_fdt_ = false;
  Objects objects_;
  /// Oldest first.
  std::list<FdtInstanceNode> unfinished_fdts_;
};

}  // namespace zvmp::esg
