/*
 * Appends newly announced names to a session's index file and decodes its received containers into
 * one fragment store. The decoding state persists between calls, so a container can rely on what
 * an earlier one set up.
 */
#include "esg/container/session_store.h"

#include "esg/object_names.h"

namespace zvmp::esg {

void EsgSessionStore::AppendSessionIndex(const FluteSessionRecord& channel, const StoreFolder& folder,
                                         std::string_view index_name) {
  std::unordered_set<std::string> names;
  std::string lines;
  for (const auto& [toi, object] : channel.AllObjects()) {
    if (indexed_names_.size() + names.size() == kMaxNames) break;
    const auto name = BuildObjectFileName(object.file);
    // The insert comes last and also filters out names repeated within this call.
    if (name && !indexed_names_.contains(*name) && names.insert(*name).second) lines += *name + '\n';
  }
  // Names count as indexed only once the append has succeeded.
  if (!lines.empty() && folder.Append(index_name, AsBytes(lines))) indexed_names_.merge(names);
}

void EsgSessionStore::DecodeReceivedContainers(EsgStreamRecord& stream, const StoreFolder& session_folder) {
  std::vector<std::pair<const std::string, EsgReceivedFile>*> containers;
  for (auto& file : stream.received_files) {
    if (!file.second.decoded && IsContainerName(file.first)) containers.push_back(&file);
  }
  // By announcement and not by arrival, so that lost and late packets do not change the guide.
  std::ranges::stable_sort(containers, std::greater(), [](const auto* file) {
    // Under std::greater true sorts before false, which puts init containers first.
    return std::pair(IsInitContainerName(file->first), file->second.announcement);
  });
  for (auto* file : containers) {
    // Set before the attempt, so a container that cannot be read is not tried again.
    file->second.decoded = true;
    DecodeContainerFile(file->first, session_folder);
  }
}

void EsgSessionStore::DecodeContainerFile(const std::string& name, const StoreFolder& session_folder) {
  if (IsForeignArchiveName(name)) return;
  const std::optional<Bytes> container = session_folder.ReadUnpacked(name);
  if (!container) return;
  if (!fragments_) fragments_.emplace();
  DecodeEsgContainer(*container, state_, *fragments_, session_folder);
}

}  // namespace zvmp::esg
