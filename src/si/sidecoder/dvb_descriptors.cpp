/*
 * Turns the bodies of DVB descriptors into typed records. Small readers take a bit reader and
 * consume one layout each; larger ones are built from them, and the registry at the end ties each
 * reader to its descriptor kind for the general parser to find by tag. Most records are filled in
 * braces, which C++ evaluates left to right, so the initializers are also the order of the bits
 * and cannot be rearranged freely. Where a field decides whether later ones are present, it is
 * read before them. The last functions bypass the registry and read one known kind straight from
 * its bytes, the event texts as views.
 */
#include "si/sidecoder/dvb_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace dvb {
namespace {

ServiceReference ReadNetworkFirstReference(BitReader& in) {
  return {.original_network_id = in.U16(), .transport_stream_id = in.U16(), .service_id = in.U16()};
}

ServiceReference ReadStreamFirstReference(BitReader& in) {
  // Read ahead of the braces because the record declares the network first while this layout sends
  // the stream first. Reading both inside the braces would swap the two ids.
  const uint16_t transport_stream_id = in.U16();
  return {.original_network_id = in.U16(), .transport_stream_id = transport_stream_id, .service_id = in.U16()};
}

LanguageText ReadLanguageText(BitReader& in) { return {.language = in.U24(), .text = ReadBlock(in)}; }

// Delivery systems.

SatelliteDeliverySystem ReadSatelliteDeliverySystem(BitReader& in) {
  // The fields make up 11 bytes: four of frequency, two of orbital position, one of flags and
  // modulation, and four that hold a 28-bit symbol rate with the 4-bit FEC code.
  SatelliteDeliverySystem system{.frequency = in.U32(),
                                 .orbital_position = in.U16(),
                                 .west_east_flag = in.Flag(),
                                 .polarization = in.Bits<uint8_t>(2),
                                 .roll_off = in.Bits<uint8_t>(2),
                                 .modulation_system = in.Flag(),
                                 .modulation_type = in.Bits<uint8_t>(2),
                                 .symbol_rate = in.Bits(28),
                                 .fec_inner = in.Bits<uint8_t>(4)};
  // The roll-off bits have a meaning only with the second-generation system, but they come before
  // the bit that tells which system it is, so they are cleared afterwards. A flag byte of 0x19 has
  // roll-off bits 3 and system bit 0, and ends with roll_off 0.
  if (!system.modulation_system) system.roll_off = 0;
  return system;
}

S2SatelliteDeliverySystem ReadS2SatelliteDeliverySystem(BitReader& in) {
  // These two flags only tell which parts follow, so they stay local. With both set the body has 5
  // bytes: one of flags, three for the scrambling index with its six skipped bits, and one for the
  // stream identifier. With only the second set, the identifier comes right after the flags.
  const bool scrambling_sequence_selector = in.Flag();
  const bool multiple_input_stream_flag = in.Flag();
  S2SatelliteDeliverySystem system{.backwards_compatibility_indicator = in.Flag()};
  in.Skip(5);
  if (scrambling_sequence_selector) system.scrambling_sequence_index = in.Skip(6).Bits(18);
  if (multiple_input_stream_flag) system.input_stream_identifier = in.U8();
  return system;
}

CableDeliverySystem ReadCableDeliverySystem(BitReader& in) {
  // Twelve skipped bits and the outer FEC code fill the two bytes after the frequency, which puts
  // the modulation on a byte boundary.
  return {.frequency = in.U32(),
          .fec_outer = in.Skip(12).Bits<uint8_t>(4),
          .modulation = in.U8(),
          .symbol_rate = in.Bits(28),
          .fec_inner = in.Bits<uint8_t>(4)};
}

TerrestrialDeliverySystem ReadTerrestrialDeliverySystem(BitReader& in) {
  const TerrestrialDeliverySystem system{.centre_frequency = in.U32(),
                                         .bandwidth = in.Bits<uint8_t>(3),
                                         .priority = in.Flag(),
                                         .time_slicing_indicator = in.Flag(),
                                         .mpe_fec_indicator = in.Flag(),
                                         .constellation = in.Skip(2).Bits<uint8_t>(2),
                                         .hierarchy_information = in.Bits<uint8_t>(3),
                                         .code_rate_hp_stream = in.Bits<uint8_t>(3),
                                         .code_rate_lp_stream = in.Bits<uint8_t>(3),
                                         .guard_interval = in.Bits<uint8_t>(2),
                                         .transmission_mode = in.Bits<uint8_t>(2),
                                         .other_frequency_flag = in.Flag()};
  // Four bytes that the record does not keep. With them the layout comes to 11 bytes: four of
  // frequency, three of packed fields and these.
  in.Skip(32);
  return system;
}

FrequencyList ReadFrequencyList(BitReader& in) {
  return {.coding_type = in.Skip(6).Bits<uint8_t>(2),
          .centre_frequencies = ReadLoop(in, ReadU32, sizeof(uint32_t))};
}

Cell::Area ReadArea(BitReader& in) {
  // An area takes 7 bytes. The two 12-bit extents share the last three, so the reader is back on a
  // byte boundary only after both.
  return {.latitude = in.U16(),
          .longitude = in.U16(),
          .extent_of_latitude = in.Bits<uint16_t>(12),
          .extent_of_longitude = in.Bits<uint16_t>(12)};
}

Cell::Subcell ReadSubcell(BitReader& in) { return {.cell_id_extension = in.U8(), .area = ReadArea(in)}; }

Cell ReadCell(BitReader& in) {
  // The number handed to ReadInnerLoop is a length in bytes, not a count of entries. A subcell
  // takes 8 bytes, its extension and an area, so a length of 16 means two subcells.
  return {.cell_id = in.U16(), .area = ReadArea(in), .subcells = ReadInnerLoop(in, in.U8(), ReadSubcell)};
}

CellFrequencyLink::Subcell ReadSubcellFrequency(BitReader& in) {
  return {.cell_id_extension = in.U8(), .transposer_frequency = in.U32()};
}

CellFrequencyLink ReadCellFrequencyLink(BitReader& in) {
  // Each subcell here takes 5 bytes, so a length byte of 10 means two of them.
  return {.cell_id = in.U16(), .frequency = in.U32(), .subcells = ReadInnerLoop(in, in.U8(), ReadSubcellFrequency)};
}

TimeSliceFecIdentifier ReadTimeSliceFecIdentifier(BitReader& in) {
  return {.time_slicing = in.Flag(),
          .mpe_fec = in.Bits<uint8_t>(2),
          .frame_size = in.Skip(2).Bits<uint8_t>(3),
          .max_burst_duration = in.U8(),
          .max_average_rate = in.Bits<uint8_t>(4),
          .time_slice_fec_id = in.Bits<uint8_t>(4)};
}

// Networks and bouquets.

constexpr size_t kServiceListEntrySize = 3;

ServiceListEntry ReadServiceListEntry(BitReader& in) { return {.service_id = in.U16(), .service_type = in.U8()}; }

Linkage::HandOver ReadHandOver(BitReader& in) {
  constexpr uint8_t kToIdenticalService = 1, kToAssociatedService = 3;
  // Both values are taken out before the record is built because they decide which ids follow. The
  // byte 0x1E is type 1 with origin bit 0, so a network id and then an initial service id come
  // next. The byte 0x2F is type 2 with origin bit 1, and only the network id follows.
  const auto type = in.Bits<uint8_t>(4);
  const bool from_sdt = in.Skip(3).Flag();
  return {.hand_over_type = type,
          .origin_type = from_sdt,
          .network_id = ReadIf(type >= kToIdenticalService && type <= kToAssociatedService, in, ReadU16),
          .initial_service_id = ReadIf(!from_sdt, in, ReadU16)};
}

Linkage::Oui ReadOui(BitReader& in) { return {.oui = in.U24(), .selector = ReadBlock(in)}; }

Linkage::Platform ReadLinkedPlatform(BitReader& in) {
  return {.platform_id = in.U24(), .names = ReadInnerLoop(in, in.U8(), ReadLanguageText)};
}

// The types for software updates are in TS 102 006, 6.1, and those for IP/MAC notification in EN 301 192, 8.2.
Linkage ReadLinkage(BitReader& in) {
  constexpr uint8_t kBouquetTable = 2;
  // The service and the type are common to all linkages; the switch then consumes what belongs to
  // the type.
  Linkage linkage{.service = ReadStreamFirstReference(in), .linkage_type = in.U8()};
  switch (linkage.linkage_type) {
    case Linkage::kMobileHandOver: linkage.hand_over = ReadHandOver(in); break;
    case Linkage::kSoftwareUpdate: linkage.ouis = ReadInnerLoop(in, in.U8(), ReadOui); break;
    case Linkage::kSoftwareUpdateTable: linkage.table_type = in.U8(); break;
    case Linkage::kIpMacNotification: linkage.platforms = ReadInnerLoop(in, in.U8(), ReadLinkedPlatform); break;
    case Linkage::kIpMacNotificationTable:
      linkage.table_type = in.U8();
      // The bouquet id is there only when the table type just read is 2. Reading it for another
      // type would take two bytes from the private data.
      linkage.bouquet_id = ReadIf(linkage.table_type == kBouquetTable, in, ReadU16);
      break;
    default: break;
  }
  // Private data is whatever the switch left, so this must come last. For a type without a case,
  // that is everything after linkage_type.
  linkage.private_data = in.Rest();
  return linkage;
}

LocalTimeOffset ReadLocalTimeOffset(BitReader& in) {
  // The offsets are BCD hours and minutes, so 0x0130 is an hour and a half. They carry no sign of
  // their own; that is in the polarity bit.
  return {.country_code = in.U24(),
          .country_region_id = in.Bits<uint8_t>(6),
          .polarity = in.Skip(1).Flag(),
          .local_time_offset = in.U16(),
          .time_of_change = ReadDateTime(in),
          .next_time_offset = in.U16()};
}

LogicalChannel ReadLogicalChannel(BitReader& in) {
  // An entry takes 4 bytes. If the last two are FC 05, the service is visible and has channel
  // number 5.
  return {.service_id = in.U16(),
          .visible_service_flag = in.Flag(),
          .logical_channel_number = in.Skip(5).Bits<uint16_t>(10)};
}

// Services.

Service ReadService(BitReader& in) {
  return {.service_type = in.U8(), .provider_name = ReadBlock(in), .service_name = ReadBlock(in)};
}

MultilingualServiceName ReadMultilingualServiceName(BitReader& in) {
  return {.language = in.U24(), .provider_name = ReadBlock(in), .service_name = ReadBlock(in)};
}

CountryAvailability ReadCountryAvailability(BitReader& in) {
  constexpr size_t kCountryCodeSize = 3;
  // The flag and the seven skipped bits fill one byte, so the loop of country codes starts on a
  // byte boundary.
  return {.available = in.Flag(), .country_codes = ReadLoop(in.Skip(7), ReadU24, kCountryCodeSize)};
}

ServiceAvailability ReadServiceAvailability(BitReader& in) {
  return {.available = in.Flag(), .cell_ids = ReadLoop(in.Skip(7), ReadU16, sizeof(uint16_t))};
}

uint8_t ReadElementaryCellId(BitReader& in) { return in.Skip(2).Bits<uint8_t>(6); }

Mosaic::LogicalCell ReadLogicalCell(BitReader& in) {
  // The values run from 1 to 4 without a gap, which lets the range test below cover a service,
  // another mosaic and an event together.
  enum CellLinkage { kToBouquet = 1, kToService, kToOtherMosaic, kToEvent };
  // Unlike the inner loops elsewhere, the elementary cells are preceded by their number, and each
  // takes one byte.
  Mosaic::LogicalCell cell{.logical_cell_id = in.Bits<uint8_t>(6),
                           .presentation_info = in.Skip(7).Bits<uint8_t>(3),
                           .elementary_cell_ids = ReadCounted(in, in.U8(), ReadElementaryCellId),
                           .cell_linkage_info = in.U8()};
  const uint8_t linkage = cell.cell_linkage_info;
  cell.bouquet_id = ReadIf(linkage == kToBouquet, in, ReadU16);
  // An event needs its service as well, so linkage 4 reads the three service ids here and the
  // event id after them, 8 bytes in all. Linkage 1 reads only a bouquet id, and values outside 1
  // to 4 read nothing more.
  cell.service = ReadIf(linkage >= kToService && linkage <= kToEvent, in, ReadNetworkFirstReference);
  cell.event_id = ReadIf(linkage == kToEvent, in, ReadU16);
  return cell;
}

Mosaic ReadMosaic(BitReader& in) {
  return {.mosaic_entry_point = in.Flag(),
          .number_of_horizontal_elementary_cells = in.Bits<uint8_t>(3),
          .number_of_vertical_elementary_cells = in.Skip(1).Bits<uint8_t>(3),
          .cells = ReadLoop(in, ReadLogicalCell)};
}

Telephone ReadTelephone(BitReader& in) {
  // The lengths of all five digit strings are packed into the first three bytes, ahead of the
  // digits. A reader of its own for those bytes lets each length be taken just before its string,
  // while the main reader moves through the digits. If the second and third bytes are C0 and B6,
  // the country prefix has 2 characters, the national area code 3 and the core number 6, and the
  // other two strings are empty.
  BitReader head = in.Sub(3);
  return {.foreign_availability = head.Skip(2).Flag(),
          .connection_type = head.Bits<uint8_t>(5),
          .country_prefix = in.Bytes(head.Skip(1).Bits(2)),
          .international_area_code = in.Bytes(head.Bits(3)),
          .operator_code = in.Bytes(head.Bits(2)),
          .national_area_code = in.Bytes(head.Skip(1).Bits(3)),
          .core_number = in.Bytes(head.Bits(4))};
}

AnnouncementSupport::Announcement ReadAnnouncement(BitReader& in) {
  constexpr uint8_t kInSeparateStream = 1, kInOtherTransportStream = 3;
  AnnouncementSupport::Announcement announcement{.announcement_type = in.Bits<uint8_t>(4),
                                                 .reference_type = in.Skip(1).Bits<uint8_t>(3)};
  // For reference types 1 to 3 a service reference and a component tag follow, so an entry takes 8
  // bytes; for the others it is 1 byte. The test has to match the broadcast layout, or the loop
  // loses its place for the entries after this one.
  if (announcement.reference_type >= kInSeparateStream && announcement.reference_type <= kInOtherTransportStream) {
    announcement.service = ReadNetworkFirstReference(in);
    announcement.component_tag = in.U8();
  }
  return announcement;
}

AnnouncementSupport ReadAnnouncementSupport(BitReader& in) {
  return {.announcement_support_indicator = in.U16(), .announcements = ReadLoop(in, ReadAnnouncement)};
}

// Events.

ShortEventText ReadShortEventText(BitReader& in) {
  // The name and text are spans over the bytes being read, not copies, so they hold only as long
  // as those bytes do.
  return {.language = in.U24(), .name = ReadBlockSpan(in), .text = ReadBlockSpan(in)};
}

ShortEvent ReadShortEvent(BitReader& in) {
  // Reads through the view form and then copies, so that the record can outlive the section and
  // both forms accept the same input.
  const ShortEventText sent = ReadShortEventText(in);
  return {.language = sent.language, .name = ToBytes(sent.name), .text = ToBytes(sent.text)};
}

ExtendedEvent::Item ReadEventItem(BitReader& in) { return {.description = ReadBlock(in), .item = ReadBlock(in)}; }

ExtendedEventText ReadExtendedEventText(BitReader& in) {
  ExtendedEventText sent{.descriptor_number = in.Bits<uint8_t>(4),
                         .last_descriptor_number = in.Bits<uint8_t>(4),
                         .language = in.U24(),
                         .items = ReadBlockSpan(in)};
  // Walks the pairs of description and item without keeping them. The view hands the items out as
  // one undivided span, so a pair that overruns it has to be noticed here.
  BitReader items(sent.items);
  while (!items.AtEnd()) ReadBlockSpan(items), ReadBlockSpan(items);
  // The items have a reader of their own, so its failure is passed on to the one that the caller
  // checks.
  if (!items.Ok()) in.Fail();
  sent.text = ReadBlockSpan(in);
  return sent;
}

ExtendedEvent ReadExtendedEvent(BitReader& in) {
  const ExtendedEventText sent = ReadExtendedEventText(in);
  // Goes over the same span a second time, now to store the pairs that the walk above has stepped
  // through.
  BitReader items(sent.items);
  return {.descriptor_number = sent.descriptor_number,
          .last_descriptor_number = sent.last_descriptor_number,
          .language = sent.language,
          .items = ReadLoop(items, ReadEventItem),
          .text = ToBytes(sent.text)};
}

Content ReadContent(BitReader& in) {
  // An entry takes two bytes. If the first is 0x14, level 1 is 1 and level 2 is 4.
  return {.content_nibble_level_1 = in.Bits<uint8_t>(4),
          .content_nibble_level_2 = in.Bits<uint8_t>(4),
          .user_byte = in.U8()};
}

ParentalRating ReadParentalRating(BitReader& in) { return {.country_code = in.U24(), .rating = in.U8()}; }

TimeShiftedEvent ReadTimeShiftedEvent(BitReader& in) {
  return {.reference_service_id = in.U16(), .reference_event_id = in.U16()};
}

ShortSmoothingBuffer ReadShortSmoothingBuffer(BitReader& in) {
  return {.size = in.Bits<uint8_t>(2), .leak_rate = in.Bits<uint8_t>(6), .reserved = in.Rest()};
}

// The label stays packed in its 20 bits: five of day, four of month, five of hour and six of
// minute. The bytes F7 B5 1E give 0x7B51E, which is 15 June, 20:30.
uint32_t ReadPdc(BitReader& in) { return in.Skip(4).Bits(20); }

// TV-Anytime.

TvaId ReadTvaId(BitReader& in) { return {.tva_id = in.U16(), .running_status = in.Skip(5).Bits<uint8_t>(3)}; }

ContentIdentifier ReadContentIdentifier(BitReader& in) {
  enum CridLocation { kHere, kInContentIdentifierTable };
  ContentIdentifier identifier{.crid_type = in.Bits<uint8_t>(6), .crid_location = in.Bits<uint8_t>(2)};
  // Location 0 has the identifier itself here and location 1 a 16-bit reference to it. For 2 and 3
  // neither is read, and the entry is a single byte.
  identifier.crid = ReadIf(identifier.crid_location == kHere, in, ReadBlock);
  identifier.crid_ref = ReadIf(identifier.crid_location == kInContentIdentifierTable, in, ReadU16);
  return identifier;
}

// Components.

Component ReadComponent(BitReader& in) {
  return {.stream_content = in.Skip(4).Bits<uint8_t>(4),
          .component_type = in.U8(),
          .component_tag = in.U8(),
          .language = in.U24(),
          .text = in.Rest()};
}

MultilingualComponent ReadMultilingualComponent(BitReader& in) {
  return {.component_tag = in.U8(), .texts = ReadLoop(in, ReadLanguageText)};
}

Teletext ReadTeletext(BitReader& in) {
  // Magazine 8 is sent as 0 in the three bits, and the record keeps it as 0.
  return {.language = in.U24(),
          .teletext_type = in.Bits<uint8_t>(5),
          .magazine_number = in.Bits<uint8_t>(3),
          .page_number = in.U8()};
}

VbiData::Line ReadVbiLine(BitReader& in) {
  return {.field_parity = in.Skip(2).Flag(), .line_offset = in.Bits<uint8_t>(5)};
}

VbiData ReadVbiData(BitReader& in) {
  // Teletext, inverted teletext, VPS, WSS, closed captions and monochrome samples.
  constexpr uint8_t kLineServices[] = {1, 2, 4, 5, 6, 7};
  const uint8_t id = in.U8();
  // A service that is not listed keeps its bytes undecoded. They still have to be consumed by
  // their length, so that the loop finds the next service.
  if (std::ranges::count(kLineServices, id) == 0) return {.data_service_id = id, .reserved = ReadBlock(in)};
  // The byte read here is sent as a length, but it serves as a count because a line takes exactly
  // one byte: two skipped bits, the parity and five bits of offset.
  return {.data_service_id = id, .lines = ReadCounted(in, in.U8(), ReadVbiLine)};
}

Subtitling ReadSubtitling(BitReader& in) {
  return {.language = in.U24(),
          .subtitling_type = in.U8(),
          .composition_page_id = in.U16(),
          .ancillary_page_id = in.U16()};
}

// Annex D. The enhanced descriptor gives a meaning to the four flags that the plain one reserves.
template <bool kEnhanced>
Ac3 ReadAc3(BitReader& in) {
  // Peek leaves the reader where it is, so the record keeps the whole flag byte and the next line
  // takes the same byte again as a reader of its own. The flags can then be read in turn with the
  // bytes they announce.
  Ac3 ac3{.flags = static_cast<uint8_t>(in.Peek(8))};
  BitReader flags = in.Sub(1);
  // The order of this list is both the order of the flags from the top bit down and the order of
  // the optional bytes. With the body C0 42 08, component_type is 0x42, bsid is 8, and the other
  // two are absent.
  for (auto* field : {&ac3.component_type, &ac3.bsid, &ac3.mainid, &ac3.asvc}) {
    *field = ReadIf(flags.Flag(), in, ReadU8);
  }
  if (kEnhanced) {
    // This flag announces no byte, unlike those around it. Enhanced flags of 0x8C therefore have
    // two bytes after them: component_type and the first substream.
    ac3.mixinfoexists = flags.Flag();
    for (auto& substream : ac3.substreams) substream = ReadIf(flags.Flag(), in, ReadU8);
  }
  ac3.additional_info = in.Rest();
  return ac3;
}

// Annex G.
Dts ReadDts(BitReader& in) {
  // The fields cross byte boundaries, but their widths add up to 40 bits, so additional_info
  // starts at the sixth byte. A change to one width would shift all that follow.
  return {.sample_rate_code = in.Bits<uint8_t>(4),
          .bit_rate_code = in.Bits<uint8_t>(6),
          .nblks = in.Bits<uint8_t>(7),
          .fsize = in.Bits<uint16_t>(14),
          .surround_mode = in.Bits<uint8_t>(6),
          .lfe_flag = in.Flag(),
          .extended_surround_flag = in.Bits<uint8_t>(2),
          .additional_info = in.Rest()};
}

// Annex H.
Aac ReadAac(BitReader& in) {
  const uint8_t profile_and_level = in.U8();
  // A body may end after the profile, hence the test for the end. Sub takes the whole flag byte
  // although only its top bit is used, so the type is read from the byte after it: 58 80 03 gives
  // type 3.
  const bool aac_type_flag = !in.AtEnd() && in.Sub(1).Flag();
  return {.profile_and_level = profile_and_level,
          .aac_type = ReadIf(aac_type_flag, in, ReadU8),
          .additional_info = in.Rest()};
}

// Data broadcasting.

DataBroadcast ReadDataBroadcast(BitReader& in) {
  return {.data_broadcast_id = in.U16(),
          .component_tag = in.U8(),
          .selector = ReadBlock(in),
          .language = in.U24(),
          .text = ReadBlock(in)};
}

DataBroadcastId::Platform ReadNotifiedPlatform(BitReader& in) {
  // A platform takes 5 bytes, the size that ReadDataBroadcastId passes to its loop.
  return {.platform_id = in.U24(),
          .action_type = in.U8(),
          .int_versioning_flag = in.Skip(2).Flag(),
          .int_version = in.Bits<uint8_t>(5)};
}

// EN 301 192, 8.3.1.
DataBroadcastId ReadDataBroadcastId(BitReader& in) {
  constexpr uint16_t kIpMacNotification = 0x000B;
  constexpr size_t kPlatformSize = 5;
  DataBroadcastId id{.data_broadcast_id = in.U16()};
  // Only this id has a platform loop in front of its selector; for another id, the first selector
  // byte would be mistaken for a length. The test for the end accepts a body that holds the id
  // alone.
  if (id.data_broadcast_id == kIpMacNotification && !in.AtEnd())
    id.platforms = ReadInnerLoop(in, in.U8(), ReadNotifiedPlatform, kPlatformSize);
  id.id_selector = in.Rest();
  return id;
}

ApplicationSignalling ReadApplicationSignalling(BitReader& in) {
  return {.application_type = in.U16(), .ait_version_number = in.Skip(3).Bits<uint8_t>(5)};
}

// Conditional access, and the stream as a whole.

EcmRepetitionRate ReadEcmRepetitionRate(BitReader& in) {
  return {.ca_system_id = in.U16(), .ecm_repetition_rate = in.U16(), .private_data = in.Rest()};
}

PartialTransportStream ReadPartialTransportStream(BitReader& in) {
  // Each field is preceded by two skipped bits, which makes the layout 3, 3 and 2 bytes.
  return {.peak_rate = in.Skip(2).Bits(22),
          .minimum_overall_smoothing_rate = in.Skip(2).Bits(22),
          .maximum_overall_smoothing_buffer = in.Skip(2).Bits<uint16_t>(14)};
}

// The extended tag is kept with its bytes undecoded, so telling the extensions apart is left to
// whoever uses the record.
Extension ReadExtension(BitReader& in) { return {.descriptor_tag_extension = in.U8(), .selector = in.Rest()}; }

}  // namespace
}  // namespace dvb

using namespace dvb;

// Rows may stand in any order, since the registry stores each decoder under the low byte of its
// key; of two rows with the same tag, the later would win. Loop is for kinds whose body is a bare
// run of entries. ExactLoop makes the service list all or nothing: 7 bytes are not a multiple of
// 3, so they give an empty list. The definition stands outside the dvb namespace because the
// registry is declared in the enclosing one.
constinit const SiDescriptorRegistry kDvbRegistry = {
    Row<ReadRest>(kNetworkName),
    Row<ExactLoop<ReadServiceListEntry, kServiceListEntrySize>>(kServiceList),
    Row<ReadRest>(kStuffing),
    Row<ReadSatelliteDeliverySystem>(kSatelliteDeliverySystem),
    Row<ReadCableDeliverySystem>(kCableDeliverySystem),
    Row<Loop<ReadVbiData>>(kVbiData),
    Row<Loop<ReadTeletext>>(kVbiTeletext),
    Row<ReadRest>(kBouquetName),
    Row<ReadService>(kService),
    Row<ReadCountryAvailability>(kCountryAvailability),
    Row<ReadLinkage>(kLinkage),
    Row<Loop<ReadStreamFirstReference>>(kNvodReference),
    Row<ReadU16>(kTimeShiftedService),
    Row<ReadShortEvent>(kShortEvent),
    Row<ReadExtendedEvent>(kExtendedEvent),
    Row<ReadTimeShiftedEvent>(kTimeShiftedEvent),
    Row<ReadComponent>(kComponent),
    Row<ReadMosaic>(kMosaic),
    Row<ReadU8>(kStreamIdentifier),
    Row<Loop<ReadU16, sizeof(uint16_t)>>(kCaIdentifier),
    Row<Loop<ReadContent>>(kContent),
    Row<Loop<ReadParentalRating>>(kParentalRating),
    Row<Loop<ReadTeletext>>(kTeletext),
    Row<ReadTelephone>(kTelephone),
    Row<Loop<ReadLocalTimeOffset>>(kLocalTimeOffset),
    Row<Loop<ReadSubtitling>>(kSubtitling),
    Row<ReadTerrestrialDeliverySystem>(kTerrestrialDeliverySystem),
    Row<Loop<ReadLanguageText>>(kMultilingualNetworkName),
    Row<Loop<ReadLanguageText>>(kMultilingualBouquetName),
    Row<Loop<ReadMultilingualServiceName>>(kMultilingualServiceName),
    Row<ReadMultilingualComponent>(kMultilingualComponent),
    Row<ReadU32>(kPrivateDataSpecifier),
    Row<ReadNetworkFirstReference>(kServiceMove),
    Row<ReadShortSmoothingBuffer>(kShortSmoothingBuffer),
    Row<ReadFrequencyList>(kFrequencyList),
    Row<ReadPartialTransportStream>(kPartialTransportStream),
    Row<ReadDataBroadcast>(kDataBroadcast),
    Row<ReadU8>(kScrambling),
    Row<ReadDataBroadcastId>(kDataBroadcastId),
    Row<ReadRest>(kTransportStream),
    Row<ReadRest>(kDsng),
    Row<ReadPdc>(kPdc),
    Row<ReadAc3<false>>(kAc3),
    Row<ReadU8>(kAncillaryData),
    Row<Loop<ReadCell>>(kCellList),
    Row<Loop<ReadCellFrequencyLink>>(kCellFrequencyLink),
    Row<ReadAnnouncementSupport>(kAnnouncementSupport),
    Row<Loop<ReadApplicationSignalling>>(kApplicationSignalling),
    Row<ReadU8>(kAdaptationFieldData),
    Row<ReadNothing>(kServiceIdentifier),
    Row<ReadServiceAvailability>(kServiceAvailability),
    Row<ReadRest>(kDefaultAuthority),
    Row<ReadNothing>(kRelatedContent),
    Row<Loop<ReadTvaId>>(kTvaId),
    Row<Loop<ReadContentIdentifier>>(kContentIdentifier),
    Row<ReadTimeSliceFecIdentifier>(kTimeSliceFecIdentifier),
    Row<ReadEcmRepetitionRate>(kEcmRepetitionRate),
    Row<ReadS2SatelliteDeliverySystem>(kS2SatelliteDeliverySystem),
    Row<ReadAc3<true>>(kEnhancedAc3),
    Row<ReadDts>(kDts),
    Row<ReadAac>(kAac),
    Row<ReadExtension>(kExtension),
    Row<Loop<ReadLogicalChannel>>(kLogicalChannel),
};

namespace dvb {

std::optional<ShortEventText> ViewShortEvent(ByteSpan bytes) {
  // The registry's reader for this kind yields owned bytes; naming the view reader here avoids
  // those copies. The result points into `bytes`, which the caller must keep alive.
  return ReadDescriptorAs<ReadShortEventText>(bytes, kShortEvent);
}

std::optional<ExtendedEventText> ViewExtendedEvent(ByteSpan bytes) {
  // The items come back as one span of pairs already walked to its end, for the caller to split.
  return ReadDescriptorAs<ReadExtendedEventText>(bytes, kExtendedEvent);
}

std::optional<std::vector<Content>> ReadContentDescriptor(ByteSpan bytes) {
  // An empty vector is a descriptor of length 0, while no value at all means another tag or a
  // malformed body.
  return ReadDescriptorAs<Loop<ReadContent>>(bytes, kContent);
}

std::optional<std::vector<ParentalRating>> ReadParentalRatingDescriptor(ByteSpan bytes) {
  return ReadDescriptorAs<Loop<ReadParentalRating>>(bytes, kParentalRating);
}

}  // namespace dvb
}  // namespace zvmp::si
