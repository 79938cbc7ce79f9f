// What is kept of one ESG session: its index file and the fragments of its containers.
#pragma once

#include <unordered_set>

#include "esg/bootstrap/bootstrap_table.h"
#include "esg/container/container_decoder.h"
#include "esg/flute/session_record.h"

namespace zvmp::esg {

class EsgSessionStore {
 public:
  /// Of one stream's files and of the index's names, so many are remembered.
  static constexpr size_t kMaxNames = 4 * kMaxFdtFiles;

  /// Adds to the file `index_name` of `folder` the names that a channel announces and that the file does not have
  /// from us yet. After a failure the next call writes them.
  void AppendSessionIndex(const FluteSessionRecord& channel, const StoreFolder& folder,
                          std::string_view index_name);

  /// Decodes the containers of a stream that have not been decoded: the init containers, then the others, each
  /// newest first. As look-ups find the first record of an identifier, they so find the newest.
  void DecodeReceivedContainers(EsgStreamRecord& stream, const StoreFolder& session_folder);

  /// Null until a container has been decoded.
  const EsgFragmentStore* Fragments() const { return fragments_ ? &*fragments_ : nullptr; }
  const EsgSessionPartition& SessionPartition() const { return state_.session_partition; }

 private:
  void DecodeContainerFile(const std::string& name, const StoreFolder& session_folder);

  std::unordered_set<std::string> indexed_names_;
  EsgContainerState state_;
  std::optional<EsgFragmentStore> fragments_;
};

}  // namespace zvmp::esg
