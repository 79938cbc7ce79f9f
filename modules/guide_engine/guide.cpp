/*
 * Turns the guide's text into a `Guide`, and its services and programs into the records and the
 * SDP text that describe them. `ParseGuide` cuts the text into lines and each line into fields
 * with the same small reader, and hands stream and program lines to helpers that add to the
 * service read last. Order in the text therefore matters: a multiplex comes before its services,
 * and a service before its streams and programs. The conversions at the end read a parsed service
 * or program and change nothing in it.
 */
#include "guide_engine/guide.h"

#include <charconv>

#include "platform/calendar.h"
#include "platform/format.h"

namespace zvmp::guide_engine {
namespace {

constexpr uint16_t kMinutesPerHour = 60;

/// Takes fields off the front of a line, and remembers when one would not do.
class Fields {
 public:
  explicit Fields(std::string_view text) : rest_(text) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return rest_.empty(); }

  // Without an `end` the whole rest is the field, and the clamp keeps the removal within the text.
  // The separator itself is dropped.
  std::string_view Text(char end = ' ') {
    const std::string_view field = rest_.substr(0, rest_.find(end));
    rest_.remove_prefix(std::min(field.size() + 1, rest_.size()));
    return field;
  }
  // Stops at a carriage return, so lines that end in CR LF leave none in the text.
  std::string Rest() { return std::string(Text('\r')); }

  // An empty field, a sign, an overflow of `T` or trailing characters clear `ok_`, which stays
  // cleared, so callers can read several numbers and ask `Ok` once. A carriage return after the
  // digits is accepted, for a number that ends its line.
  template <typename T>
  T Number(char end = ' ') {
    const std::string_view field = Text(end);
    T number = 0;
    const auto [stop, error] = std::from_chars(field.begin(), field.end(), number);
    ok_ = ok_ && error == std::errc() && (stop == field.end() || *stop == '\r');
    return number;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

void ReadStream(Fields& in, ServiceGuideCodec codec, Service& service) {
  // Braces evaluate their elements from left to right, which keeps the reads in the order of the
  // line's fields.
  Stream stream = {codec, std::string(in.Text()), in.Number<uint16_t>(), in.Number<uint32_t>(), in.Rest()};
  // `RecordOf` relies on this limit, as it fills the record's array without a check of its own.
  if (in.Ok() && service.streams.size() < ServiceGuideRecord::kMaxStreams)
    service.streams.push_back(std::move(stream));
}

void ReadProgram(Fields& in, Service& service) {
  const auto start = platform::SystemTimeToFileTime({.year = in.Number<uint16_t>('-'),
                                                     .month = in.Number<uint16_t>('-'),
                                                     .day = in.Number<uint16_t>(),
                                                     .hour = in.Number<uint16_t>(':'),
                                                     .minute = in.Number<uint16_t>()});
  const auto minutes = in.Number<uint16_t>();
  if (!in.Ok() || !start) return;
  // Adding in file time carries over midnight: 90 minutes from 23:30 end at 01:00 on the next day.
  const auto after = [&](uint16_t offset) {
    const FILETIME time = platform::AddToFileTime(*start, std::chrono::minutes(offset));
    return platform::FileTimeToSystemTime(time).value_or(SYSTEMTIME{});
  };
  // 90 minutes become hour 1, minute 30. Hours are not carried into days.
  const SYSTEMTIME duration = {.hour = static_cast<uint16_t>(minutes / kMinutesPerHour),
                               .minute = static_cast<uint16_t>(minutes % kMinutesPerHour)};
  // The title may contain spaces, as it runs to the `|`. Without one, all of the text is the title
  // and the description is empty.
  Fields texts(in.Text('\r'));
  service.programs.push_back({after(0), after(minutes), duration, std::string(texts.Text('|')), texts.Rest()});
}

// Two digits make a byte, so "1210" gives 0x12, 0x10 and a size of 2. An odd last digit is left
// out, as is what exceeds the array.
void CopyHex(std::string_view digits, ServiceGuideStream& to) {
  for (; digits.size() >= 2 && to.configuration_size < sizeof to.configuration; digits.remove_prefix(2))
    std::from_chars(digits.data(), digits.data() + 2, to.configuration[to.configuration_size++], 16);
}

}  // namespace

// The first match wins. The pointer leads into `services`, and holds until that vector changes or
// goes away.
const Service* Guide::Find(uint32_t first_id, uint32_t second_id) const {
  const auto found = std::ranges::find_if(services, [&](const Service& service) {
    return service.first_id == first_id && service.second_id == second_id;
  });
  return found != services.end() ? &*found : nullptr;
}

Guide ParseGuide(std::string_view text) {
  Guide guide;
  Service* service = nullptr;
  for (Fields lines(text); !lines.AtEnd();) {
    Fields in(lines.Text('\n'));
    const std::string_view keyword = in.Text();
    if (keyword == "multiplex") {
      const Multiplex multiplex = {in.Number<uint32_t>(), in.Number<uint32_t>()};
      if (in.Ok()) guide.multiplexes.push_back(multiplex);
    } else if (keyword == "service") {
      Service next = {in.Number<uint16_t>(), in.Number<uint16_t>(), in.Rest()};
      // Taken from the last multiplex that could be read, or left at 0 when there is none yet.
      if (!guide.multiplexes.empty()) next.frequency_khz = guide.multiplexes.back().frequency_khz;
      // Growing the vector may move its services, so the pointer is renewed with each one. Null
      // makes the lines below a service that cannot be read pass unused.
      service = in.Ok() ? &guide.services.emplace_back(std::move(next)) : nullptr;
    } else if (service != nullptr) {
      if (keyword == "video") ReadStream(in, ServiceGuideCodec::kH264, *service);
      if (keyword == "audio") ReadStream(in, ServiceGuideCodec::kAac, *service);
      if (keyword == "program") ReadProgram(in, *service);
    }
  }
  return guide;
}

ServiceGuideRecord RecordOf(const Service& service, uint32_t platform_id) {
  ServiceGuideRecord record = {.first_id = service.first_id,
                               .second_id = service.second_id,
                               .platform_id = static_cast<uint16_t>(platform_id)};
  CopyText(service.name, record.name);
  for (const Stream& stream : service.streams) {
    ServiceGuideStream& entry = record.streams[record.stream_count++];
    entry = {.port = stream.port, .codec = stream.codec, .clock_rate = stream.clock_rate};
    CopyText(stream.address, entry.address);
    // H.264 parameter sets are in base 64, not hexadecimal, and go out through `SdpOf`.
    if (stream.codec == ServiceGuideCodec::kAac) CopyHex(stream.configuration, entry);
  }
  return record;
}

ServiceGuideScheduleEntry EntryOf(const Program& program) {
  ServiceGuideScheduleEntry entry = {.start = program.start, .end = program.end, .duration = program.duration};
  CopyText(program.title, entry.title);
  CopyText(program.description, entry.description);
  return entry;
}

// RFC 4566, with the payload formats of RFC 6184 and RFC 3640.
std::string SdpOf(const Service& service) {
  std::string sdp = Format("v=0\no=- %u %u IN IP4 0.0.0.0\ns=-\nt=0 0\na=x-frequency:%u\n", service.first_id,
                           service.second_id, service.frequency_khz);
  // The codec's number serves as the RTP payload type, which ties the `m=`, `rtpmap` and `fmtp`
  // lines together.
  for (const auto& [codec, address, port, clock_rate, configuration] : service.streams) {
    const bool is_video = codec == ServiceGuideCodec::kH264;
    sdp += Format("m=%s %u RTP/AVP %u\nc=IN IP4 %s/1\n", is_video ? "video" : "audio", port, codec, address);
    sdp += Format("a=rtpmap:%u %s/%u\n", codec, is_video ? "H264" : "mpeg4-generic", clock_rate);
    sdp += Format(is_video ? "a=fmtp:%u packetization-mode=1; sprop-parameter-sets=%s\n"
                           : "a=fmtp:%u streamtype=5; mode=AAC-hbr; config=%s\n",
                  codec, configuration);
  }
  return sdp;
}

}  // namespace zvmp::guide_engine
