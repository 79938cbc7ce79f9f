/*
 * Collects guide fragments and serializes them into one container. AddService turns a service into
 * linked fragments, writes each as both XML and BiM, and keeps the form that the builder's
 * encoding asks for. AddXml, AddBim and AddFile all end in Add, which grows the index entries and
 * the data together so that offsets match. Structures snapshots entries, strings and data, and
 * EsgContainer puts a directory before them.
 */
#include "broadcast/esg_container.h"

#include <ctime>
#include <stdexcept>

#define ZLIB_CONST
#include <zlib.h>

namespace zvmp::broadcast {
namespace {

// Stands for BiM fragments too, as AddBim passes the same value.
constexpr uint8_t kXmlFragment = 0;
constexpr uint8_t kAuxiliaryData = 1;
/// How each entry of the fragment management information is laid out: type, offset, version and id.
constexpr uint8_t kFragmentReferenceFormat = 0x21;
constexpr const char* kTelevision = "urn:dvb:ipdc:esg:cs:ServiceTypeCS:1.1";

// The text is in UTC, as its final Z claims, because gmtime_r ignores the local zone. strftime
// returns the length that the string is built with.
std::string XmlTime(Time time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts;
  char text[32];
  return {text, std::strftime(text, sizeof text, "%FT%TZ", gmtime_r(&seconds, &parts))};
}

// Neither the attributes nor the content are escaped here, so nested tags can be passed as content
// and callers must escape plain text themselves.
std::string Tag(const std::string& name, const std::string& attributes, const std::string& content = {}) {
  return '<' + name + attributes + '>' + content + "</" + name + '>';
}

// Brings its own leading space, so that calls can be joined with +. The value goes in unescaped;
// the callers here pass fixed text and numbered identifiers.
std::string Attribute(const std::string& name, const std::string& value) {
  return ' ' + name + "=\"" + value + '"';
}

std::string Root(const std::string& name, const std::string& attributes, const std::string& content) {
  return Tag(name, Attribute("xmlns", "urn:dvb:ipdc:esg:2005") + attributes, content);
}

}  // namespace

// Each character is looked at once and the output is not read again, so the ampersand of a new
// entity is not escaped twice.
std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
  }
  return escaped;
}

Bytes Gzip(ByteSpan data) {
  // Added to the window bits, this makes zlib write a gzip header and trailer instead of its own.
  constexpr int kGzipWrapper = 16;
  z_stream stream{.next_in = data.data(), .avail_in = static_cast<uInt>(data.size())};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS + kGzipWrapper, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  // The bound covers the worst case for this input, so one call with Z_FINISH completes the
  // stream, and total_out then gives the real size.
  Bytes packed(deflateBound(&stream, stream.avail_in));
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Seven bits to a byte, the highest first, with the top bit set on all but the last. 300 gives
// 0x82 0x2C, and 0 still gives one byte.
Bytes Vluimsbf8(size_t value) {
  Bytes bytes = {static_cast<uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<uint8_t>(value | 0x80));
  return bytes;
}

Bytes EsgContainer(const std::vector<EsgStructure>& structures) {
  BitWriter out;
  out.U8(structures.size());
  // Positions count from the start of the container: one byte for the count, then eight for each
  // entry (type, id, 24-bit position, 24-bit length). With three structures the first body begins
  // at 25.
  size_t position = 1 + 8 * structures.size();
  for (const auto& [type, id, bytes] : structures) {
    out.U8(type).U8(id).Bits(24, position).Bits(24, bytes.size());
    position += bytes.size();
  }
  // The bodies must follow in the order of the directory, since the positions were summed in that
  // order.
  for (const EsgStructure& structure : structures) out.Append(structure.bytes);
  return out.Take();
}

EsgStructure EsgInitMessage(EsgEncoding encoding) {
  constexpr uint8_t kUtf8 = 1;
  BitWriter out;
  out.U8(static_cast<uint8_t>(encoding)).Flag(false).Reserved(7).U8(5);
  // Plain and gzipped XML share the other branch, and their messages differ only in the encoding
  // byte.
  if (encoding == EsgEncoding::kBim) {
    out.U8(0).U8(kUtf8);                          // No buffer size and no position codes.
    out.U8(0).Bits(3, 0).Flag(true).Reserved(4);  // Profile and level, unit size, no advanced features.
    out.U8(1).Sized(8, TextBytes("urn:dvb:ipdc:esg:2005")).U8(0).U8(0);  // One schema without hint or codecs.
    out.U8(0);                                                           // No initial document.
  } else {
    out.U8(kUtf8).U8(0);
    // The length of 3 covers the byte and the 16-bit word after it, and must change if they do.
    out.U8(1).U8(3).U8(0).U16(0);  // Version and length, then neither prefixes nor fragment types.
  }
  return {kEsgInitMessage, 0, out.Take()};
}

EsgStructure EsgSessionPartition(const std::vector<UdpAddress>& streams) {
  BitWriter out;
  out.U8(1).Flag(false).Reserved(7).U16(0).U16(0x0101).U8(2);  // Partitioned by hours of validity.
  out.U8(streams.size()).Flag(false).Reserved(7);
  // Identifiers run from 1 and also set the last field: 24 for the first stream, 48 for the
  // second.
  for (unsigned id = 1; const UdpAddress& stream : streams) {
    out.U8(id).U32(0).Append(stream.host).U16(stream.port).U16(1).U16(24 * id);
    ++id;
  }
  return {kEsgSessionPartition, 0xFF, out.Take()};
}

EsgContainerBuilder& EsgContainerBuilder::AddXml(EsgFragment type, std::string_view text) {
  const Bytes plain = TextBytes(text);
  // The fragment type goes in as the header, outside the gzip data, so it can be read before
  // unpacking.
  return Add(kXmlFragment, BitWriter().U16(static_cast<uint16_t>(type)).Take(),
             encoding_ == EsgEncoding::kGzip ? Gzip(plain) : plain);
}

EsgContainerBuilder& EsgContainerBuilder::AddBim(EsgFragment type, const BimWriter& fragment) {
  // Taken before the strings are appended, so it is the offset at which this fragment's own begin.
  // In a new builder that is 1, after the encoding byte; if 40 bytes follow, the next fragment
  // gets 41. The offset has 16 bits.
  const Bytes header = BitWriter().U16(strings_.size()).Take();
  strings_.insert(strings_.end(), fragment.Strings().begin(), fragment.Strings().end());
  // Unlike in AddXml, the type is part of the data here and is counted in its length.
  return Add(kXmlFragment, header, BitWriter().U16(static_cast<uint16_t>(type)).Append(fragment.Body()).Take());
}

EsgContainerBuilder& EsgContainerBuilder::AddFile(std::string_view location, std::string_view content_type,
                                                  ByteSpan data) {
  // The old strings are written out first, so this appends. The file's data is stored as given,
  // even when the encoding is gzip.
  strings_ = BitWriter().Append(strings_).U8(0).Append(location).U8(0).Append(content_type).U8(0).Take();
  return Add(kAuxiliaryData, Bytes(3), data);
}

EsgContainerBuilder& EsgContainerBuilder::AddService(const EsgService& service) {
  // Both forms are built on each call and one is dropped, so a change to a fragment has to be made
  // in both.
  const auto add = [this](EsgFragment type, const std::string& xml, const BimWriter& bim) {
    encoding_ == EsgEncoding::kBim ? AddBim(type, bim) : AddXml(type, xml);
  };
  const std::string number = std::to_string(service.number);
  const std::string service_id = "dvbipdc://example.com/service/" + number;
  const std::string acquisition_id = "dvbipdc://example.com/acquisition/" + number;

  // The BiM calls name no elements; their order alone tells which value is which, and an absent
  // element still needs its call.
  BimWriter bim;
  bim.Absent().Present().Bits(1, true).String(service_id);    // Free to air.
  bim.OneOrMore(1).Absent(4).String(service.name).Absent(4);  // No number, logo, description or genre.
  bim.ZeroOrMore(1).Term(kTelevision).Absent(3);              // No guidance, language or provider.
  bim.ZeroOrMore(1).OptionalString(acquisition_id).Absent(3);
  add(EsgFragment::kService,
      Root("Service", Attribute("serviceID", service_id) + Attribute("freeToAir", "true"),
           Tag("ServiceName", "", XmlEscaped(service.name)) + Tag("ServiceType", Attribute("href", kTelevision)) +
               Tag("AcquisitionRef", Attribute("IDRef", acquisition_id))),
      bim);

  // Starts afresh, or the previous fragment's body and strings would be repeated in this one.
  bim = {};
  bim.String(acquisition_id).String("video/H264");
  // The XML form carries the SDP in a CDATA section without escaping, so it must not contain the
  // sequence that closes one.
  bim.OneOrMore(1).Absent().Present().Bits(1, 0).String(service.sdp).Absent(3);  // One component with an inline
                                                                                 // SDP.
  add(EsgFragment::kAcquisition,
      Root("Acquisition", Attribute("acquisitionID", acquisition_id) + Attribute("contentMimeType", "video/H264"),
           Tag("ComponentDescription", "",
               Tag("SessionDescription", Attribute("xsi:type", "InlinedSDPType"),
                   Tag("SDP", "", "<![CDATA[" + service.sdp + "]]>")))),
      bim);

  for (size_t index = 0; const EsgProgram& program : service.programs) {
    // Counts from 1 within the service: the second program of service 7 ends in 7-2. The event
    // refers to this identifier and the Content below bears it, which is what ties a time to a
    // title.
    const std::string content_id = "dvbipdc://example.com/content/" + number + '-' + std::to_string(++index);
    bim = {};
    bim.Absent(5).Present().DateTime(program.start).Present().DateTime(program.end).Reference(service_id);
    bim.OneOrMore(1).Present().Reference(content_id).OneOrMore(1).Absent(2);
    add(EsgFragment::kScheduleEvent,
        Root("ScheduleEvent", "",
             Tag("PublishedStartTime", "", XmlTime(program.start)) +
                 Tag("PublishedEndTime", "", XmlTime(program.end)) +
                 Tag("ServiceRef", Attribute("IDRef", service_id)) +
                 Tag("ContentFragmentRef", Attribute("IDRef", content_id))),
        bim);

    bim = {};
    bim.String(content_id).ZeroOrMore(1).Absent(4).String(program.title).Absent(2);
    bim.ZeroOrMore(1).Absent(3).String(program.synopsis).Absent(11);
    add(EsgFragment::kContent,
        Root("Content", Attribute("contentID", content_id),
             Tag("Title", "", XmlEscaped(program.title)) + Tag("Synopsis", "", XmlEscaped(program.synopsis))),
        bim);
  }
  return *this;
}

std::vector<EsgStructure> EsgContainerBuilder::Structures() const {
  // Take is called on copies of the writers, so the builder keeps its fragments and can be built
  // again or extended.
  const Bytes management =
      BitWriter().Reserved(8).U8(kFragmentReferenceFormat).Append(BitWriter(entries_).Take()).Take();
  return {{kEsgFragmentManagementInfo, 0, management},
          {kEsgStringRepository, 0, strings_},
          {kEsgDataRepository, 0, BitWriter(data_).Take()}};
}

Bytes EsgContainerBuilder::BuildWithInitMessage() const {
  std::vector<EsgStructure> structures = Structures();
  // May come last, since the directory gives the type and position of each structure.
  structures.push_back(EsgInitMessage(encoding_));
  return EsgContainer(structures);
}

EsgContainerBuilder& EsgContainerBuilder::Add(uint8_t fragment_type, ByteSpan header, ByteSpan data) {
  // The offset must be read before the data grows, as it points at this fragment's header.
  // Identifiers run from 1 across fragments and files.
  entries_.U8(fragment_type).Bits(24, data_.Size()).U8(1).Bits(24, ++fragment_count_);
  // The length counts the data without the header. An XML fragment of 300 bytes takes 2 + 2 + 300,
  // so the next one starts 304 further on.
  data_.Append(header).Append(Vluimsbf8(data.size())).Append(data);
  return *this;
}

}  // namespace zvmp::broadcast
