#include "support/captures.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zvmp::test {
namespace {

using Json = nlohmann::json;

// Null when there is no such member.
const Json& Member(const Json& object, const char* name) {
  static const Json kNull;
  return object.contains(name) ? object[name] : kNull;
}

std::optional<uint32_t> Number(const Json& object, const char* name) {
  const Json& value = Member(object, name);
  return value.is_null() ? std::nullopt : std::optional(value.get<uint32_t>());
}

std::optional<std::u16string> Text(const Json& object, const char* name) {
  // Unicode has these ARIB symbols outside its basic plane; see docs/broadcast-text.md.
  constexpr std::pair<std::u16string_view, char16_t> kSymbols[] = {
      {u"🈑", 0xE0FE}, {u"🈔", 0xE102}, {u"🈕", 0xE103}, {u"🈖", 0xE104}};
  if (Member(object, name).is_null()) return std::nullopt;
  const std::string utf8 = object[name];
  std::u16string text = std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).u16string();
  for (const auto& [symbol, code] : kSymbols) {
    for (size_t at; (at = text.find(symbol)) != text.npos;) text.replace(at, symbol.size(), 1, code);
  }
  return text;
}

Bytes FromHex(const std::string& digits) {
  Bytes bytes;
  for (size_t at = 0; at < digits.size(); at += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

std::chrono::sys_seconds FromIsoTime(const std::string& text) {
  std::tm fields{};
  strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
  return std::chrono::sys_seconds(std::chrono::seconds(timegm(&fields)));
}

CapturedService ReadService(const Json& json) {
  CapturedService service{.service_id = json["service_id"],
                          .name = Text(json, "name"),
                          .provider = Text(json, "provider"),
                          .service_type = Number(json, "service_type"),
                          .pmt_pid = Number(json, "pmt_pid"),
                          .pcr_pid = Number(json, "pcr_pid"),
                          .distinct_events = json["distinct_events"],
                          .source_id = Number(json, "source_id").value_or(0),
                          .major = Number(json, "major").value_or(0),
                          .minor = Number(json, "minor").value_or(0)};
  for (const Json& stream : Member(json, "streams"))
    service.streams.push_back({stream["pid"], stream["stream_type"]});
  return service;
}

CapturedEvent ReadEvent(const Json& json) {
  return {.service_id = json["service_id"],
          .source_id = Number(json, "source_id").value_or(0),
          .event_id = Number(json, "event_id").value_or(0),
          .start = FromIsoTime(json["start"]),
          .duration = std::chrono::seconds(json["duration_s"].get<uint32_t>()),
          .language = json.value("language", ""),
          .title = Text(json, "title_tsduck").value_or(*Text(json, "title")),
          .extended_text = Text(json, "extended_text")};
}

}  // namespace

std::string ReadExpectedText(const std::string& name) {
  const std::string text(AsText(ReadFile(CapturePath(name).replace_extension(".expected.json"))));
  const size_t size = ReadFile(CapturePath(name)).size();
  // A missing capture fails the test that wants it: none of them is optional. A changed size is a checkout that
  // changed the line ends.
  if (text.empty() || size == 0) throw std::runtime_error("cannot read the capture " + name);
  if (Json::parse(text)["bytes"] != size) throw std::runtime_error("the capture " + name + " is not as recorded");
  return text;
}

Capture ReadCapture(const std::string& name) {
  const Json json = Json::parse(ReadExpectedText(name));
  Capture capture{.bytes = ReadFile(CapturePath(name)),
                  .transport_stream_id = Number(json, "transport_stream_id"),
                  .original_network_id = Number(json, "original_network_id"),
                  .network_id = Number(json, "network_id"),
                  .network_name = Text(json, "network_name")};
  for (const auto& table : Member(json, "distinct_sections").items()) {
    capture.distinct_sections[table.key()] = table.value();
  }
  for (const Json& service : Member(json, "services")) capture.services.push_back(ReadService(service));
  for (const Json& event : Member(json, "sample_events")) capture.sample_events.push_back(ReadEvent(event));
  for (const Json& text : Member(json, "arib_strings")) {
    capture.arib_strings.push_back({FromHex(text["hex"]), *Text(text, "tsduck")});
  }
  for (const Json& stream : Member(json, "streams")) {
    capture.pes_streams.push_back({stream["id"], stream["pes_packets"], stream["payload_bytes"],
                                   stream["first_payload_bytes"], stream["first_pts"], stream["last_pts"]});
  }
  return capture;
}

}  // namespace zvmp::test
