// Joining the packets of an object or of a file delivery table.
#pragma once

#include <list>
#include <map>

#include "platform/bytes.h"

namespace zvmp::esg {

class ReceivedRangeList;

/// Limits what all the unfinished objects of a receiver hold together. It must outlive them.
class PendingData {
 public:
  explicit PendingData(size_t limit) : limit_(limit) {}
  PendingData(const PendingData&) = delete;
  PendingData& operator=(const PendingData&) = delete;

 private:
  friend class ReceivedRangeList;

  const size_t limit_;
  size_t held_ = 0;
  std::list<ReceivedRangeList*> oldest_first_;
};

/// The payloads of one object, by their ordering keys.
class ReceivedRangeList {
 public:
  explicit ReceivedRangeList(PendingData& pending) : pending_(pending) {}
  ReceivedRangeList(const ReceivedRangeList&) = delete;
  ReceivedRangeList& operator=(const ReceivedRangeList&) = delete;
  ~ReceivedRangeList() { Clear(); }

  /// A payload whose key is already there is dropped, unless the earlier one had been cut short. Where the limit is
  /// passed, the objects that began first lose their data; this one may be among them.
  void Insert(uint64_t key, ByteSpan payload);
  size_t BytesReceived() const { return bytes_received_; }
  /// The payloads in order, up to `length` bytes. Leaves the list empty.
  Bytes Take(size_t length);
  void Clear();

 private:
  size_t Cost() const;

  PendingData& pending_;
  std::map<uint64_t, Bytes> ranges_;
  size_t bytes_received_ = 0;
  /// Valid while there are ranges.
  std::list<ReceivedRangeList*>::iterator place_;
};

}  // namespace zvmp::esg
