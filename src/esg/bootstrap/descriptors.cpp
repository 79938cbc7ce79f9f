/*
 * Reads the two bootstrap objects into records, one from packed binary fields and the other from
 * XML elements. Neither parser reports failure: damaged input shortens the result, down to an
 * empty vector.
 */
#include "esg/bootstrap/descriptors.h"

#include "esg/fragment/xml_reader.h"

namespace zvmp::esg {

constexpr XmlDialect kProviderDialect{.first_text_wins = true};
constexpr XmlDialect kLogoDialect{.media_uri = "MediaUri",
                                  .title_image = "TitleImage",
                                  .title_video = "TitleVideo",
                                  .title_audio = "TitleAudio",
                                  .min_inline_data = 0};

std::vector<EsgEntryRecord> ParseEsgAccessDescriptor(ByteSpan descriptor) {
  std::vector<EsgEntryRecord> entries;
  BitReader in(descriptor);
  // The count is read once, and nothing is reserved for it, so a large count over short data costs
  // no more than the entries present.
  for (const size_t count = in.U16(); entries.size() < count;) {
    EsgEntryRecord entry{.version = in.U8()};
    // With its flag the length fills one byte or two, so the fields after it start on a byte
    // boundary either way.
    in.Skip(in.Flag() ? 15 : 7);  // ESGEntryLength. The next entry follows the TSI, whatever this says.
    entry.multiple_stream_transport = in.Flag();
    const bool is_ipv6 = in.Flag();
    entry.provider_id = in.Skip(6).U16();
    // Braces evaluate from left to right, which is what reads the address before the 16 bits
    // behind it.
    entry.destination = {ReadDestination(in, is_ipv6), in.U16()};
    entry.tsi = in.U16();
    // Overruns are checked once per entry, before it is stored.
    if (!in.Ok()) break;
    entries.push_back(entry);
  }
  return entries;
}

static void Read(const XmlReader& in, EsgServiceProviderRecord& provider) {
  in.Field("ProviderURI", provider.provider_uri);
  in.Single("ProviderName", Repeated::kReplaces, provider.provider_name);
  // The logo's element names apply to this one call; the other fields keep the caller's dialect.
  XmlReader(in, kLogoDialect).Single("ProviderLogo", Repeated::kReplaces, provider.provider_logo);
  in.Field("ProviderID", provider.provider_id);
  in.Field("ProviderInformationURL", provider.provider_information_url);
  in.Field("PrivateAuxiliaryData", provider.private_auxiliary_data);
}

std::vector<EsgServiceProviderRecord> EsgParseProviderDiscoveryBuffer(std::string_view text) {
  Budget budget = Budget::ForFragment();
  const XmlDocument document(text, budget);
  std::vector<EsgServiceProviderRecord> providers;
  XmlReader(document.Top(), kProviderDialect).List("ServiceProvider", providers);
  return providers;
}

}  // namespace zvmp::esg
