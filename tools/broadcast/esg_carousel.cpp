/*
 * Lays out a DVB-H service guide as FLUTE channels. EsgChannels starts with the bootstrap channel,
 * whose two files name the providers and tell where their sessions are, then has AddSession append
 * the channels of each provider. The provider's id links its entries in the two files, so ids must
 * differ.
 */
#include "broadcast/esg_carousel.h"

namespace zvmp::broadcast {
namespace {

constexpr uint16_t kInitContainerId = 1;

// Appends the provider's own channel with the init container, then one empty channel for each
// stream. The code below counts back from the end of `channels`, so these must be the last ones in
// it.
void AddSession(const EsgProvider& provider, std::vector<FluteChannel>& channels) {
  std::vector<EsgStructure> init = {EsgInitMessage(provider.encoding)};
  if (!provider.streams.empty()) init.push_back(EsgSessionPartition(provider.streams));
  channels.push_back({provider.address, {EsgContainerFile(kInitContainerId, EsgContainer(init))}});
  for (const UdpAddress& stream : provider.streams) channels.push_back({stream});

  // Without streams, the service containers share the provider's own channel with the init
  // container.
  const size_t data_channels = provider.streams.empty() ? 1 : provider.streams.size();
  // Goes from the last service to the first while container ids rise: of three services, the last
  // gets id 2 and the first id 4. The init container keeps id 1.
  for (size_t i = provider.services.size(); i-- > 0;) {
    FluteFile file =
        EsgContainerFile(static_cast<uint16_t>(kInitContainerId + provider.services.size() - i),
                         EsgContainerBuilder(provider.encoding).AddService(provider.services[i]).Build());
    file.gzip = true;
    // Deals services out by index: with two streams, services 0 and 2 go to the first and service
    // 1 to the second.
    channels[channels.size() - data_channels + i % data_channels].files.push_back(std::move(file));
  }
}

}  // namespace

Bytes EsgAccessDescriptor(const std::vector<EsgProvider>& providers) {
  BitWriter out;
  out.U16(providers.size());
  for (const EsgProvider& provider : providers) {
    BitWriter entry;
    entry.Flag(!provider.streams.empty()).Flag(false).Reserved(6).U16(provider.id);
    entry.U32(0).Append(provider.address.host).U16(provider.address.port).U16(1);
    // The entry is built apart because its length is written before it.
    out.U8(1).Sized(8, entry.Take());
  }
  return out.Take();
}

std::string EsgProviderDiscovery(const std::vector<EsgProvider>& providers) {
  std::string text = "<ESGProviderDiscovery xmlns=\"urn:dvb:ipdc:esgbs:2005\">\n";
  for (const EsgProvider& provider : providers) {
    const std::string id = std::to_string(provider.id);
    text += "  <ServiceProvider>\n";
    text += "    <ProviderURI>http://example.com/" + id + "</ProviderURI>\n";
    text += "    <ProviderName>" + XmlEscaped(provider.name) + "</ProviderName>\n";
    text += "    <ProviderID>" + id + "</ProviderID>\n";
    text += "  </ServiceProvider>\n";
  }
  return text + "</ESGProviderDiscovery>\n";
}

FluteFile EsgContainerFile(uint16_t container_id, Bytes container, uint8_t version) {
  // The low 8 bits hold the version, which version_id_length has to match. Container 2 is object
  // 512 in version 0 and 513 in version 1, at the same location.
  return {.toi = uint32_t{container_id} << 8 | version,
          .location = "urn:dvb:ipdc:esg:cid:" + std::to_string(container_id),
          .content_type = "application/vnd.dvb.esgcontainer",
          .content = std::move(container),
          .version_id_length = 8};
}

std::vector<FluteChannel> EsgChannels(const std::vector<EsgProvider>& providers) {
  std::vector<FluteChannel> channels(1, {kEsgBootstrapAddress});
  channels[0].files = {
      {1, "ESGProviderDiscovery.xml", "text/xml", TextBytes(EsgProviderDiscovery(providers))},
      {2, "ESGAccessDescriptor.bin", "application/vnd.dvb.ipdcesgaccess", EsgAccessDescriptor(providers)}};
  for (const EsgProvider& provider : providers) AddSession(provider, channels);
  return channels;
}

}  // namespace zvmp::broadcast
