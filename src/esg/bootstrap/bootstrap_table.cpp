#include "esg/bootstrap/bootstrap_table.h"

#include "esg/store_folder.h"
#include "platform/text.h"

namespace zvmp::esg {

void EsgSessionRecord::AddStreams(const EsgSessionPartition& partition) {
  for (const EsgIpStreamRecord& stream : std::span(partition).first(std::min(partition.size(), kMaxStreams))) {
    streams.push_back({.destination = stream.destination});
  }
}

void EsgBootstrapTable::MergeProviderDiscovery(const std::vector<EsgServiceProviderRecord>& providers,
                                               const std::vector<EsgEntryRecord>& entries) {
  if (providers.size() != entries.size() || providers.size() > kMaxSessions) return;
  provider_count_ = providers.size();
  // A provider may have many entries, and each gets a copy of its texts.
  constexpr size_t kMaxTextBytes = 4 * kMaxNameLength;
  for (const EsgServiceProviderRecord& provider : providers) {
    const std::string name = provider.provider_name ? provider.provider_name->text.substr(0, kMaxTextBytes) : "";
    for (const EsgEntryRecord& entry : entries) {
      if (entry.provider_id != provider.provider_id || sessions_.size() == kMaxSessions) continue;
      sessions_.push_back({.name = name,
                           .folder_name = FreeFolderName(name, entry.provider_id),
                           .provider_uri = provider.provider_uri.substr(0, kMaxTextBytes),
                           .provider_id = entry.provider_id,
                           .multiple_stream_transport = entry.multiple_stream_transport,
                           .streams = {{.destination = entry.destination}}});
    }
  }
}

std::optional<EsgBootstrapTable::Owner> EsgBootstrapTable::FindEsgSessionByAddress(
    const Endpoint& destination) const {
  for (size_t session = 0; session < sessions_.size(); ++session) {
    const auto& streams = sessions_[session].streams;
    const auto stream = std::ranges::find(streams, destination, &EsgStreamRecord::destination);
    if (stream != streams.end()) return Owner{session, static_cast<size_t>(stream - streams.begin())};
  }
  return std::nullopt;
}

std::string EsgBootstrapTable::FreeFolderName(std::string_view provider_name, uint32_t provider_id) const {
  const auto is_free = [this](const std::optional<std::string>& name) {
    if (!name) return false;
    // Folders and index files lie side by side, and memory cards do not tell capitals from small letters: "A.esg"
    // is the index of "A", and so is "A.ESG" of "a".
    const std::string index = *name + std::string(EsgSessionRecord::kIndexExtension);
    // A name can be long enough for a folder and too long for its index.
    return SafeFileName(index) && std::ranges::none_of(sessions_, [&](const EsgSessionRecord& session) {
             return EqualsNoCase(session.folder_name, *name) || EqualsNoCase(session.IndexFileName(), *name) ||
                    EqualsNoCase(session.folder_name, index);
           });
  };
  if (const auto plain = SafeFolderName(provider_name); is_free(plain)) return *plain;
  const std::string id = '_' + std::to_string(provider_id);
  if (const auto with_id = SafeFolderName(std::string(provider_name) + id); is_free(with_id)) return *with_id;
  for (size_t copy = 1;; ++copy) {
    if (std::string numbered = id + '_' + std::to_string(copy); is_free(numbered)) return numbered;
  }
}

}  // namespace zvmp::esg
