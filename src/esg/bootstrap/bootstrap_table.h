// The ESG sessions of a platform, and how far each of their streams has come.
#pragma once

#include <deque>
#include <map>

#include "esg/bootstrap/descriptors.h"
#include "esg/container/structures.h"

namespace zvmp::esg {

enum class EsgReceptionState {
  kReceiving,
  /// All that was announced is there, but that is only the init container.
  kReceived,
  kDecoded,
};

struct EsgReceivedFile {
  /// The FDT instance and the TOI that announced it. The greater, the newer.
  std::pair<uint32_t, uint64_t> announcement;
  bool decoded = false;
};

/// One FLUTE channel of a session.
struct EsgStreamRecord {
  Endpoint destination;
  EsgReceptionState state = EsgReceptionState::kReceiving;
  /// By their names in the session's folder.
  std::map<std::string, EsgReceivedFile> received_files;
};

struct EsgSessionRecord {
  static constexpr size_t kMaxStreams = 20;
  /// Beside the folder: its index file is named like it, with this at the end.
  static constexpr std::string_view kIndexExtension = ".esg";

  /// The provider's name.
  std::string name;
  /// One level of a path, which no other session has, nor any session's index file.
  std::string folder_name;
  std::string provider_uri;
  uint32_t provider_id = 0;
  bool multiple_stream_transport = false;
  /// The first is the one that the access descriptor gives. With multiple stream transport that is the announcement
  /// stream, and the streams of its session partition follow it.
  std::deque<EsgStreamRecord> streams;

  void AddStreams(const EsgSessionPartition& partition);
  std::string IndexFileName() const { return folder_name + std::string(kIndexExtension); }
};

class EsgBootstrapTable {
 public:
  static constexpr size_t kMaxSessions = 255;

  struct Owner {
    size_t session;
    size_t stream;

    bool operator==(const Owner&) const = default;
  };

  /// Makes a session of each provider and entry that have the same ProviderID, in the order of the providers.
  /// Unequal counts make none. For a table without sessions only.
  void MergeProviderDiscovery(const std::vector<EsgServiceProviderRecord>& providers,
                              const std::vector<EsgEntryRecord>& entries);

  /// There are as many sessions as providers.
  bool IsComplete() const { return !sessions_.empty() && sessions_.size() >= provider_count_; }

  const std::deque<EsgSessionRecord>& Sessions() const { return sessions_; }
  EsgSessionRecord& Session(size_t index) { return sessions_[index]; }
  /// The first stream that is sent to that address and port.
  std::optional<Owner> FindEsgSessionByAddress(const Endpoint& destination) const;

 private:
  std::string FreeFolderName(std::string_view provider_name, uint32_t provider_id) const;

  size_t provider_count_ = 0;
  std::deque<EsgSessionRecord> sessions_;
};

}  // namespace zvmp::esg
