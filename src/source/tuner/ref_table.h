// Counts the requests for filters.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/containers.h"

namespace zvmp::source {

/// Keys in the order of their first request. Its owner guards it.
template <typename Key>
class RefTable {
 public:
  struct Entry {
    Key key;
    uint32_t references;
  };

  /// Both answer the new count; `Remove` answers -1 for a key that is not there.
  int32_t Add(const Key& key) {
    Entry* entry = FindRow(entries_, &Entry::key, key);
    if (entry == nullptr) entry = &entries_.emplace_back(Entry{key, 0});
    return static_cast<int32_t>(++entry->references);
  }

  int32_t Remove(const Key& key) {
    const auto entry = std::ranges::find(entries_, key, &Entry::key);
    if (entry == entries_.end()) return -1;
    const uint32_t left = --entry->references;
    if (left == 0) entries_.erase(entry);
    return static_cast<int32_t>(left);
  }

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

using PidRefTable = RefTable<uint32_t>;

}  // namespace zvmp::source
