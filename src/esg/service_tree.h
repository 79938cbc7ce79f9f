// The guide as the DVB-H control reads it: providers, their services, and each service's schedule. A tree is a
// snapshot that borrows nothing from the receiver.
#pragma once

#include <string>
#include <vector>

#include "esg/sdp/sdp_streams.h"
#include "framework/language.h"
#include "zvmp/types.h"

namespace zvmp::esg {

/// The terms of urn:dvb:ipdc:esg:cs:ServiceTypeCS.
enum class EsgServiceType : int32_t {
  kUnknown = 200,
  kTelevision,        ///< 1.1
  kRadio,             ///< 1.2
  kDownload,          ///< 1.3
  kDownloadTerm131,   ///< 1.3.1
  kDownloadTerm1311,  ///< 1.3.1.1
  kDownloadTerm1312,  ///< 1.3.1.2
  kDownloadTerm132,   ///< 1.3.2
};

/// Here and below, a text has at most 259 characters and the language "N/A". A missing one has neither.
struct EsgScheduleInfo {
  LangString title;
  LangString synopsis;
  /// UTC, without the weekday. What could not be read is 0.
  SYSTEMTIME start;
  SYSTEMTIME end;
  /// The guide gives neither; always 0.
  SYSTEMTIME duration;
  uint32_t id = 0;

  bool operator==(const EsgScheduleInfo&) const = default;
};

struct EsgScheduleNode {
  uint32_t index = 0;
  EsgScheduleInfo info;

  bool operator==(const EsgScheduleNode&) const = default;
};

struct EsgServiceInfo {
  LangString name;
  EsgServiceType service_type = EsgServiceType::kUnknown;
  /// Always 0.
  uint32_t number = 0;
  std::string service_id;
  /// Below the storage folder, beginning with a slash; the session's folder when there is no logo.
  std::u16string logo_path;
  /// The SDP, and the streams that it describes.
  std::string acquisition_text;
  std::vector<SdpStreamDescriptor> streams;
  bool free_to_air = false;
  bool clear_to_air = false;

  bool operator==(const EsgServiceInfo&) const = default;
};

struct EsgServiceNode {
  /// Among the provider's Service fragments, of which those without an Acquisition get no node.
  uint32_t index = 0;
  EsgServiceInfo info;
  std::vector<EsgScheduleNode> schedules;

  bool operator==(const EsgServiceNode&) const = default;
};

struct EsgProviderInfo {
  LangString name;

  bool operator==(const EsgProviderInfo&) const = default;
};

struct EsgProviderNode {
  uint32_t index = 0;
  EsgProviderInfo info;
  std::vector<EsgServiceNode> services;

  bool operator==(const EsgProviderNode&) const = default;
};

struct EsgServiceTree {
  /// Those of which a container was decoded, in the order of the provider discovery.
  std::vector<EsgProviderNode> providers;

  bool operator==(const EsgServiceTree&) const = default;
};

}  // namespace zvmp::esg
