/*
 * Builds the service list that a client sees from the tables as they stand. Export walks the
 * programs of the PAT, joins each with its service record if there is one, and sorts the nodes at
 * the end. Event lists are the costly part, so they are cached by service and shared with the
 * exported nodes; a change of style empties that cache.
 */
#include "si/epg/list_export.h"

#include "framework/containers.h"
#include "platform/format.h"

namespace zvmp::si {
namespace {

// Stands in the exported stream until the tables hold a stream record with the real id.
constexpr uint32_t kNoNetworkId = 0xFFFF;

struct RemoteKey {
  uint32_t transport_stream_id;
  uint32_t remote_control_key_id;
};
/// For the time before the NIT has given the key.
constexpr RemoteKey IsdbRemoteKeyTable[] = {{0x7FE0, 1}, {0x7FE1, 2}, {0x7FE2, 4}, {0x7FE3, 6}};

// Answers 0 for a stream that is not in the table, the same value that stands for a key not given.
uint32_t LookupRemoteKeyId(uint32_t transport_stream_id) {
  const RemoteKey* row = FindRow(IsdbRemoteKeyTable, &RemoteKey::transport_stream_id, transport_stream_id);
  return row != nullptr ? row->remote_control_key_id : 0;
}

EpgServiceClass ClassOfServiceType(uint8_t service_type) {
  switch (service_type) {
    case kServiceTypeUnknown: return EpgServiceClass::kUnknown;
    case kServiceTypeTv: return EpgServiceClass::kTv;
    case kServiceTypeRadio: return EpgServiceClass::kRadio;
    default: return EpgServiceClass::kOther;
  }
}

void SortServices(std::vector<EpgServiceNode>& services, EpgServiceOrder order) {
  // The keys are signed and 64 bits wide, so that negating a number turns the order round without
  // wrapping. By channel, equal channels go by rising program number in both directions: channels
  // 5, 5 and 7 with programs 2, 1 and 3 come out descending as 7/3, 5/1, 5/2.
  const auto sort_key = [order](const EpgServiceNode& node) -> std::pair<int64_t, int64_t> {
    const int64_t program = node.info.program_number, channel = node.info.channel_number;
    switch (order) {
      case EpgServiceOrder::kDefault:
      case EpgServiceOrder::kByProgram: return {program, 0};
      case EpgServiceOrder::kByProgramDescending: return {-program, 0};
      case EpgServiceOrder::kByChannel: return {channel, program};
      case EpgServiceOrder::kByChannelDescending: return {-channel, program};
    }
    return {};
  };
  // Being stable, the sort leaves services with equal keys in the order of the PAT's programs.
  std::ranges::stable_sort(services, {}, sort_key);
}

}  // namespace

EpgServiceList ListExporter::Export(const ExportStyle& style, EpgServiceOrder order) {
  if (!tables_.pat) return {};
  // Takes over the new style and compares the old one in a single step. The cached lists were made
  // with the old style, so all of them go when it differs.
  if (std::exchange(style_, style) != style) events_.clear();
  EpgServiceList list{.transport_stream = DescribeStream()};
  for (const uint16_t number : tables_.pat->programs) {
    // Each program of the PAT must have its record in the tables, as at() throws for a missing
    // one.
    const EpgProgramRecord& program = tables_.programs.at(number);
    if (program.sections.IsStarted()) list.services.push_back(MakeServiceNode(number, program));
  }
  SortServices(list.services, order);
  return list;
}

// Export calls it only when there is a PAT; the transport stream id must be set by then, since it
// is read without a test. Until a stream name is known, the id in decimal serves as the name.
EpgTsInfo ListExporter::DescribeStream() const {
  const uint32_t id = *tables_.transport_stream_id;
  EpgTsInfo info{.name = {Format(u"%d", id)}, .transport_stream_id = id, .original_network_id = kNoNetworkId};
  if (!tables_.stream) return info;
  const EpgTsRecord& stream = *tables_.stream;
  if (!stream.name.empty()) info.name = style_.texts.MakeLangString(stream.name);
  info.original_network_id = stream.original_network_id;
  info.remote_control_key_id = stream.remote_control_key_id;
  // The built-in table is asked only when no key was given and both ids are equal. Stream 0x7FE2
  // in network 0x7FE2 then gets key 4.
  if (info.remote_control_key_id == 0 && id == stream.original_network_id)
    info.remote_control_key_id = LookupRemoteKeyId(id);
  info.frequencies_khz = stream.frequencies_khz;
  return info;
}

EpgServiceNode ListExporter::MakeServiceNode(uint16_t program_number, const EpgProgramRecord& program) {
  EpgServiceInfo info{.key = MakeServiceKey(*tables_.transport_stream_id, program_number),
                      .program_number = program_number,
                      .pmt_pid = program.pmt_pid,
                      .pcr_pid = program.map.pcr_pid,
                      .scrambled = program.map.ca_pid.has_value(),
                      .ca_pid = program.map.ca_pid.value_or(0),
                      .ratings = program.map.ratings,
                      .streams = program.map.streams};
  EpgServiceRecord* service = tables_.ServiceOf(program);
  // A program without a service record still gets an event list, though an empty one, so the
  // pointer in a node is never null.
  if (service == nullptr) return {std::move(info), std::make_shared<EpgEventList>()};

  DescribeService(*program.service_id, *service, info);
  std::shared_ptr<const EpgEventList>& events = events_[*program.service_id];
  // The flag is asked first so that it is taken on the first export as well, when there is no list
  // yet. A change makes a new list and leaves the old one alone, because nodes exported earlier
  // may still share it.
  if (service->events.TakeExportFlag() || !events) {
    events = std::make_shared<EpgEventList>(ExportEvents(service->events, style_));
  }
  return {std::move(info), events};
}

void ListExporter::DescribeService(uint16_t id, const EpgServiceRecord& service, EpgServiceInfo& info) const {
  // A name in coded bytes is decoded in the current style, one that is already text is copied
  // without a language, and with neither the names stay empty.
  if (const auto* coded = std::get_if<Bytes>(&service.name)) info.names = {style_.texts.MakeLangString(*coded)};
  if (const auto* text = std::get_if<std::u16string>(&service.name)) info.names = {{*text, kLanguageNotGiven}};
  info.service_type = service.service_type;
  info.service_class = ClassOfServiceType(service.service_type);
  const auto& logical_channels = tables_.stream->logical_channels;
  // A logical channel number from the stream goes before the service's own virtual channel, even
  // if it is 0.
  info.channel_number = logical_channels.contains(id) ? logical_channels.at(id) : service.virtual_channel;
  info.logo = CopyLogo(service.logo);
}

EpgLogo ListExporter::CopyLogo(const isdb::LogoTransmission& logo) const {
  using Logo = isdb::LogoTransmission;
  if (logo.logo_transmission_type == Logo::kSimple) {
    LangString characters = style_.texts.MakeLangString(logo.logo_char);
    return characters.text.empty() ? EpgLogo{} : EpgLogo{EpgLogoKind::kCharacters, std::move(characters)};
  }
  // A direct logo names its download by id, an indirect one by logo_id. A match without a large
  // image is passed over and the search goes on, as another download may carry the same logo_id.
  for (const auto& [id, download] : tables_.downloads) {
    const bool named = (logo.logo_transmission_type == Logo::kDirect && id == logo.download_data_id) ||
                       (logo.logo_transmission_type == Logo::kIndirect && download.logo_id == logo.logo_id);
    if (named && !download.large_logo.empty())
      return {.kind = EpgLogoKind::kPngImage, .image = download.large_logo};
  }
  return {};
}

}  // namespace zvmp::si
