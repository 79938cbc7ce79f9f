/*
 * Derives file names from the FDT entries of delivered objects and sorts the objects into
 * bootstrap files, containers and archives of other formats. An object's name is built from the
 * last part of its location, then a version for containers, then the encoding. The declared
 * content type is trusted first where there is one; the words in a location decide otherwise.
 */
#include "esg/object_names.h"

#include "esg/ascii.h"
#include "esg/store_folder.h"

namespace zvmp::esg {
namespace {

constexpr std::string_view kContainerType = "application/vnd.dvb.esgcontainer";
constexpr std::string_view kAccessDescriptorType = "application/vnd.dvb.ipdcesgaccess";
constexpr std::string_view kProviderDiscoveryType = "text/xml";
constexpr std::string_view kAccessDescriptorName = "ESGAccessDescriptor.bin";

constexpr std::string_view kContainerNames[] = {"urn_dvb_ipdc_esg_cid", "urn_dvb_ipdc_cid_", "container_"};
// Each of these also contains one of the container names above, so an init container answers yes
// to both questions.
constexpr std::string_view kInitContainerNames[] = {
    "urn_esg_container_init_0", "urn_dvb_ipdc_esg_cid_0", "urn_dvb_ipdc_cid_0", "container_init_0",
    "urn_esg_container_init_1", "urn_dvb_ipdc_esg_cid_1", "urn_dvb_ipdc_cid_1", "container_init_1"};

std::string EncodingSuffix(const FdtFileRecord& file) { return file.content_encoding == "gzip" ? ".gz" : ""; }

// ETSI TS 102 471, 8.1.3: the low bits of a container's TOI are its version.
std::string VersionSuffix(const FdtFileRecord& file) {
  // A length of zero means that the TOI carries no version, so the name stays bare.
  if (file.content_type != kContainerType || file.version_id_length == 0) return "";
  // The cap of 32 keeps the shift within the 64-bit operand. With a length of 4 there are 16
  // versions, and TOI 77 gives "_v13".
  const uint64_t versions = uint64_t{1} << std::min<unsigned>(file.version_id_length, 32);
  return "_v" + std::to_string(file.toi % versions);
}

}  // namespace

std::optional<std::string> BuildObjectFileName(const FdtFileRecord& file) {
  if (file.content_location.empty()) return std::nullopt;
  // The version stands before the encoding, as in "name_v13.gz", so the name still ends in the
  // suffix that tells how it is packed. Two versions of a container at one location get different
  // names.
  return SafeFileName(FileNameOfUri(file.content_location) + VersionSuffix(file) + EncodingSuffix(file));
}

std::optional<BootstrapObject> AsBootstrapObject(const FdtFileRecord& file) {
  using enum BootstrapKind;
  const std::string& location = file.content_location;
  const auto named = [&](BootstrapKind kind, std::string_view uri) {
    return BootstrapObject{kind, FileNameOfUri(uri) + EncodingSuffix(file)};
  };
  // Without a type only the location can tell. The access words are tried first, so a location
  // with both "access" and "provider" counts as the access descriptor.
  if (file.content_type.empty()) {
    // Every name that head-ends are known to use has one of these words.
    if (Contains(location, "access")) return named(kAccessDescriptor, location);
    if (Contains(location, "discovery") || Contains(location, "provider"))
      return named(kProviderDiscovery, location);
    return std::nullopt;
  }
  if (file.content_type == kAccessDescriptorType) return named(kAccessDescriptor, location);
  if (file.content_type == kProviderDiscoveryType) return named(kProviderDiscovery, location);
  // The entry has some other type, but the location holds the well-known name. The constant is
  // used in place of the location, so whatever surrounds the name there is dropped.
  if (Contains(location, kAccessDescriptorName)) return named(kAccessDescriptor, kAccessDescriptorName);
  return std::nullopt;
}

bool IsContainerName(std::string_view name) {
  return std::ranges::any_of(kContainerNames, [&](std::string_view part) { return Contains(name, part); });
}

// The first listed part found in the name decides. A digit after it means a longer number:
// "container_init_0.gz" is an init container, but "urn_dvb_ipdc_cid_12" matches the part ending in
// 1 and is refused for the 2 that follows.
bool IsInitContainerName(std::string_view name) {
  for (const std::string_view part : kInitContainerNames) {
    const size_t place = name.find(part);
    if (place == name.npos) continue;
    const std::string_view rest = name.substr(place + part.size());
    return rest.empty() || !IsDigit(rest.front());
  }
  return false;
}

bool IsForeignArchiveName(std::string_view name) {
  // A name without a dot has no extension, so a file called just "zip" is not taken for an
  // archive.
  const std::string_view extension = Contains(name, ".") ? AfterLast(name, '.') : "";
  return EqualsNoCase(extension, "bz2") || EqualsNoCase(extension, "zip") || EqualsNoCase(extension, "rar");
}

}  // namespace zvmp::esg
