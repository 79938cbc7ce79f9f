// Real broadcasts, against what independent decoders read in them.
#include <set>

#include <gmock/gmock.h>

#include "broadcast/values.h"
#include "si/demux_client.h"
#include "si/sidecoder/atsc_tables.h"
#include "si/sidecoder/crc32.h"
#include "si/sidecoder/dvb_descriptors.h"
#include "si/sidecoder/tables.h"
#include "si/text/si_text.h"
#include "support/captures.h"

namespace zvmp::si {
namespace {

// The result ends at the first zero in the buffer. The buffer starts out zeroed, so a conversion
// that writes nothing gives an empty string.
std::u16string Decode(const Bytes& coded, uint32_t language) {
  char16_t text[512] = {};
  ConvertSiText(coded, text, false, language);
  return text;
}

// The captures' ATSC texts are all uncompressed Latin-1.
std::u16string FirstString(const SiMultipleString& strings) {
  std::u16string text;
  for (const SiStringSegment& segment : strings.at(0).segments)
    text.append(segment.bytes.begin(), segment.bytes.end());
  return text;
}

// What the decoders make of a capture, in the terms of its expected values.
class Reading {
 public:
  Reading(const Bytes& stream, uint32_t language) : language_(language) {
    DemuxClient client;
    // Tables may sit on any PID, so each one gets a filter. Pieces of 4000 bytes are no multiple
    // of 188 and cut through packets: 21 whole ones take 3948 bytes and leave 52 of the next.
    for (uint32_t pid = 0; pid < kPidCount; ++pid) client.Add({.type = kDemuxFilterSection, .pid = pid});
    client.Push(stream, 4000);
    std::set<std::pair<uint32_t, Bytes>> seen;
    for (const Delivery& delivery : client.deliveries) {
      const Bytes& section = delivery.payload;
      // The CRC of a section that includes its own CRC field comes to 0 when nothing is damaged. A
      // TDT has no such field, so it is accepted by its table id and PID 0x14 instead.
      const bool intact = SiCrc32(section) == 0 || (section[0] == kTableIdTdt && delivery.pid == 0x14);
      // Tables are repeated in a broadcast; a set of PID and bytes lets each distinct section
      // through once, as the expected counts need. Damaged ones are not entered.
      if (intact && seen.emplace(delivery.pid, section).second) Take(section);
    }
    // Counted after the last section because an ATSC event finds its service through the VCT,
    // which may arrive later than the EIT.
    for (const auto& [key, event] : events) ++services[ServiceOf(event)].distinct_events;
  }

  test::Capture capture;
  std::map<uint32_t, test::CapturedService> services;
  std::map<std::pair<uint32_t, uint32_t>, test::CapturedEvent> events;  // By service or source, and event_id.
  std::map<std::pair<uint32_t, uint32_t>, std::u16string> extended_texts;

 private:
  // `Mask` is deduced from the parser: a third parameter makes the pack expand to the descriptor
  // mask, and without one it is empty. A failed parse is reported, but the section still counts
  // under `name`, which must be a key of the capture's expected counts.
  template <typename Record, typename... Mask>
  Record Parse(const char* name, int (*parse)(ByteSpan, Record&, Mask...), ByteSpan section) {
    Record record;
    EXPECT_GE(parse(section, record, Mask{kDvbAndIsdbDescriptors}...), 0) << name;
    ++capture.distinct_sections[name];
    return record;
  }

  // The type of the parsed record picks the overload that stores it. Tables about other streams,
  // those of time and the MGT are parsed and counted without being stored.
  void Take(ByteSpan section) {
    switch (section[0]) {
      case kTableIdPat: return Take(Parse("PAT", SiParsePAT, section));
      case kTableIdPmt: return Take(Parse("PMT", SiParsePMT, section));
      case kTableIdNitActual: return Take(Parse("NIT actual", SiParseNIT, section));
      case kTableIdSdtActual: return Take(Parse("SDT actual", SiParseSDT, section));
      case kTableIdEitActual: return Take(Parse("EIT p/f actual", SiParseEIT, section));
      case kTableIdTvct: return Take(Parse("TVCT", SiParseAtscVCT, section));
      case kTableIdAtscEit: return Take(Parse("EIT", SiParseAtscEIT, section));
      case kTableIdEtt: return Take(Parse("ETT", SiParseAtscETT, section));
      case kTableIdSdtOther: Parse("SDT other", SiParseSDT, section); break;
      case kTableIdEitOther: Parse("EIT p/f other", SiParseEIT, section); break;
      case kTableIdTdt: Parse("TDT", SiParseTDT, section); break;
      case kTableIdTot: Parse("TOT", SiParseTOT, section); break;
      case kTableIdMgt: Parse("MGT", SiParseAtscMGT, section); break;
      case kTableIdStt: Parse("STT", SiParseAtscSTT, section); break;
      default:
        if (section[0] >= kTableIdEitScheduleFirst && section[0] <= kTableIdEitScheduleLast) {
          Take(Parse("EIT schedule actual", SiParseEIT, section));
        }
    }
  }

  void Take(const SiPatSection& pat) {
    capture.transport_stream_id = pat.transport_stream_id;
    // `operator[]` creates the service when it is new, so PAT, PMT and SDT may come in any order
    // and fill in the same entry.
    for (const auto& [number, pid] : pat.programs) services[number].pmt_pid = pid;
  }

  void Take(const SiPmtSection& pmt) {
    test::CapturedService& service = services[pmt.program_number];
    service.pcr_pid = pmt.pcr_pid;
    for (const SiPmtStream& stream : pmt.streams)
      service.streams.push_back({stream.elementary_pid, stream.stream_type});
  }

  void Take(const SiNitSection& nit) {
    capture.network_id = nit.network_id;
    if (const Bytes* name = FindDescriptor(nit.descriptors, dvb::kNetworkName))
      capture.network_name = Decode(*name, language_);
  }

  void Take(const SiSdtSection& sdt) {
    capture.original_network_id = sdt.original_network_id;
    for (const SiSdtService& entry : sdt.services) {
      const dvb::Service* described = FindDescriptor(entry.descriptors, dvb::kService);
      // Leaves this overload when the descriptor is absent, before the null pointer is used; the
      // section's later services are then not read.
      ASSERT_TRUE(described);
      test::CapturedService& service = services[entry.service_id];
      service.name = Decode(described->service_name, language_);
      service.provider = Decode(described->provider_name, language_);
      service.service_type = described->service_type;
    }
  }

  void Take(const SiEitSection& eit) {
    using namespace std::chrono;
    // Six packed decimal digits, two each for hours, minutes and seconds: 0x012345 is 1 h 23 min
    // 45 s.
    const auto from_bcd = [](uint32_t bcd) {
      const auto digits = [&](int shift) { return (bcd >> (shift + 4) & 15) * 10 + (bcd >> shift & 15); };
      return hours(digits(16)) + minutes(digits(8)) + seconds(digits(0));
    };
    capture.transport_stream_id = eit.transport_stream_id;
    capture.original_network_id = eit.original_network_id;
    for (const SiEitEvent& entry : eit.events) {
      // An event in both a present/following and a schedule table lands in one entry, so it counts
      // once.
      test::CapturedEvent& event = events[{eit.service_id, entry.event_id}];
      event.service_id = eit.service_id;
      BitReader start(entry.start_time);
      // The first 16 bits count days from 17 November 1858 and the next 24 are the time of day: C9
      // 58 12 30 00 is day 51544, 1 January 2000, at 12:30:00. The two reads are in separate
      // statements because the operands of one sum may be evaluated in either order.
      event.start = sys_days(1858y / 11 / 17) + days(start.U16());
      event.start += from_bcd(start.U24());
      event.duration = from_bcd(entry.duration);
      if (const auto* title = FindDescriptor(entry.descriptors, dvb::kShortEvent))
        event.title = Decode(title->name, title->language);
    }
  }

  void Take(const SiVctSection& vct) {
    capture.transport_stream_id = vct.transport_stream_id;
    for (const SiVctChannel& channel : vct.channels) {
      test::CapturedService& service = services[channel.program_number];
      // The name is a fixed field padded with zeros. Without a zero, `find` gives the end and the
      // whole field is the name.
      service.name.emplace(channel.short_name.begin(), std::ranges::find(channel.short_name, 0));
      service.service_type = channel.service_type;
      service.source_id = channel.source_id;
      service.major = channel.major_channel_number;
      service.minor = channel.minor_channel_number;
    }
  }

  void Take(const SiAtscEitSection& eit) {
    for (const SiAtscEitEvent& entry : eit.events) {
      // Seconds since 6 January 1980 without leap seconds taken out, so these times run ahead of
      // UTC by the broadcast's `gps_utc_offset`.
      events[{eit.source_id, entry.event_id}] = {
          .source_id = eit.source_id,
          .start = broadcast::MakeTime(1980, 1, 6) + std::chrono::seconds(entry.start_time),
          .duration = std::chrono::seconds(entry.length_in_seconds),
          .title = FirstString(entry.title)};
    }
  }

  void Take(const SiEttSection& ett) {
    extended_texts[{ett.source_id, ett.event_id}] = FirstString(ett.extended_text_message);
  }

  // Only events with a source id need the search through the channels. A DVB event, and one whose
  // source no channel has, gives its own `service_id`.
  uint32_t ServiceOf(const test::CapturedEvent& event) const {
    for (const auto& [id, service] : services) {
      if (event.source_id != 0 && service.source_id == event.source_id) return id;
    }
    return event.service_id;
  }

  uint32_t language_;
};

struct Broadcast {
  const char* file;
  char language[4];
  // How far the start times read from the stream are ahead of the expected ones; zero except for
  // ATSC.
  std::chrono::seconds gps_utc_offset{};
};
// googletest finds this by argument-dependent lookup and names the file in a failure, where it
// would otherwise print the struct's bytes.
void PrintTo(const Broadcast& broadcast, std::ostream* out) { *out << broadcast.file; }

class TransportStreamCapture : public testing::TestWithParam<Broadcast> {};

TEST_P(TransportStreamCapture, ReadsAsOtherDecodersDo) {
  test::Capture expected = test::ReadCapture(GetParam().file);
  Reading read(expected.bytes, SiLanguageCode(GetParam().language));

  expected.distinct_sections.erase("CAT");  // There is no parser for it.
  // The tuples hold references, so both captures must outlive the comparison.
  const auto multiplex = [](const test::Capture& c) {
    return std::tie(c.distinct_sections, c.transport_stream_id, c.original_network_id, c.network_id,
                    c.network_name);
  };
  EXPECT_EQ(multiplex(read.capture), multiplex(expected));

  const auto fields = [](const test::CapturedService& s) {
    return std::tie(s.name, s.provider, s.service_type, s.pmt_pid, s.pcr_pid, s.streams, s.distinct_events,
                    s.source_id, s.major, s.minor);
  };
  // A service that was not read becomes an empty entry here and fails the comparison. Services
  // beyond the expected ones are not checked.
  for (const auto& service : expected.services)
    EXPECT_EQ(fields(read.services[service.service_id]), fields(service));

  for (const test::CapturedEvent& sample : expected.sample_events) {
    const std::pair key(sample.source_id != 0 ? sample.source_id : sample.service_id, sample.event_id);
    const test::CapturedEvent& event = read.events[key];
    EXPECT_EQ(event.title, sample.title);
    EXPECT_EQ((event.start - sample.start).count(), GetParam().gps_utc_offset.count());
    EXPECT_EQ(event.duration.count(), sample.duration.count());
    // An event without a long text compares as empty on both sides.
    EXPECT_EQ(read.extended_texts[key], sample.extended_text.value_or(u""));
  }
}

INSTANTIATE_TEST_SUITE_P(, TransportStreamCapture,
                         testing::ValuesIn<Broadcast>({{"dvbt-czech.ts", "cze"},
                                                       {"dvbt-france.ts", "fre"},
                                                       {"dvbt-hungary-eit.ts", "hun"},
                                                       {"dvbt-italy.ts", "ita"},
                                                       {"dvbt-taiwan.ts", "chi"},
                                                       {"isdbt-japan.ts", "jpn"},
                                                       {"isdbtb-brazil.ts", "por"},
                                                       {"atsc-us-kulx.ts", "eng", std::chrono::seconds(18)},
                                                       {"atsc-us-wgbh.ts", "eng", std::chrono::seconds(14)}}));

// A partial stream has only a SIT, which is not parsed; its sections and its texts can still be checked.
TEST(PartialStreamCapture, HasTheExpectedSectionsAndTexts) {
  const test::Capture capture = test::ReadCapture("isdbt-japan-sit.ts");
  DemuxClient client;
  client.Add({.type = kDemuxFilterSection, .pid = 0x1F});
  client.Push(capture.bytes);
  std::set<Bytes> sections;
  for (const Bytes& section : client.Payloads()) {
    if (SiCrc32(section) == 0) sections.insert(section);
  }
  EXPECT_EQ(sections.size(), capture.distinct_sections.at("SIT"));
  // An empty list would let the loop below pass without checking a text.
  ASSERT_FALSE(capture.arib_strings.empty());
  for (const auto& [coded, text] : capture.arib_strings) EXPECT_EQ(Decode(coded, SiLanguageCode("jpn")), text);
}

TEST(ProgramStreamCapture, HasTheExpectedPackets) {
  for (const char* file : {"ps-mpeg1.mpg", "ps-mpeg2.mpg"}) {
    const test::Capture capture = test::ReadCapture(file);
    ASSERT_FALSE(capture.pes_streams.empty());
    for (const test::CapturedPesStream& stream : capture.pes_streams) {
      DemuxClient client(kDemuxProgramStream);
      // A program stream filter takes the stream id, the low byte of the start code, as its PID:
      // 0x1E0 gives 0xE0.
      client.Add({.type = kDemuxFilterPayload, .pid = stream.start_code & 0xFF});
      client.Push(capture.bytes, 333);
      const std::vector<Delivery> units = client.Units();
      size_t payload_bytes = 0;
      std::vector<uint64_t> times;
      for (const Delivery& unit : units) {
        payload_bytes += unit.payload.size();
        if (unit.pes->flags & kPesHasPts) times.push_back(unit.pes->pts);
      }
      // `front`, `back` and `units[0]` need at least one unit with a time stamp.
      ASSERT_FALSE(times.empty());
      // `FieldsAre` matches in the order of declaration and wants a matcher for each field, so
      // `start_code` is compared with itself.
      EXPECT_THAT(stream, testing::FieldsAre(stream.start_code, units.size(), payload_bytes,
                                             units[0].payload.size(), times.front(), times.back()));
    }
  }
}

}  // namespace
}  // namespace zvmp::si
