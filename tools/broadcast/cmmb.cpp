/*
 * Serialises a multiplex as a run of records, each a kind byte, a 32-bit length and a body. Encode
 * writes the multiplex first, then each service followed by its frames and its programs, and last
 * the alerts. One `body` writer serves all the records in turn, so it must be empty whenever a new
 * one begins.
 */
#include "broadcast/cmmb.h"

namespace zvmp::broadcast {
namespace {

Bytes TimeFields(Time time) {
  const auto midnight = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(midnight);
  const std::chrono::hh_mm_ss clock(time - midnight);
  BitWriter out;
  out.U16(static_cast<int>(date.year()))
      .U8(static_cast<unsigned>(date.month()))
      .U8(static_cast<unsigned>(date.day()));
  return out.U8(clock.hours().count()).U8(clock.minutes().count()).U8(clock.seconds().count()).Take();
}

/// What programs and alerts end with.
Bytes Listing(Time start, Duration duration, const std::string& text) {
  return BitWriter().Append(TimeFields(start)).U32(duration.count()).Sized(16, Text(text)).Take();
}

}  // namespace

Bytes CmmbMultiplex::Encode() const {
  BitWriter file;
  // Take empties `body`, which makes it ready for the next record.
  const auto record = [&](char kind, BitWriter& body) { file.U8(kind).Sized(32, body.Take()); };
  BitWriter body;
  record('M', body.U32(0).U16(network_id).U16(id).Append(TimeFields(time)));
  for (const CmmbService& service : services) {
    body.U16(service.id).U16(network_id).U16(id).U8(service.service_class).U8(service.frame_id).U8(service.access);
    record('S', body.Sized(16, Text(service.name)).Sized(16, Text(provider)));
    for (const Bytes& frame : service.frames) record('F', body.U16(service.id).Append(frame));
    // The check comes before anything is put in `body`; a leftover id would otherwise lead the
    // next record.
    if (service.programs.empty()) continue;
    body.U16(service.id);
    for (const CmmbProgram& program : service.programs)
      body.U32(program.id).Append(Listing(program.start, program.duration, program.title));
    record('G', body);
  }
  // All alerts share one record, and without alerts there is none.
  for (const CmmbAlert& alert : alerts)
    body.U32(alert.id).U32(alert.type).U8(alert.level).Append(Listing(alert.start, alert.duration, alert.text));
  if (!alerts.empty()) record('E', body);
  return file.Take();
}

Bytes CmmbFrame(uint8_t frame_id, uint16_t number, size_t size) {
  // Nine bytes, so a smaller `size` still gives nine. The id has six bits below two ones: 1
  // becomes 0xC1, and 64 throws.
  Bytes frame = BitWriter().U32(1).U16(0).Reserved(2).Bits(6, frame_id).U16(number).Take();
  while (frame.size() < size) frame.push_back(static_cast<uint8_t>(frame.size() % 251 + number));
  return frame;
}

}  // namespace zvmp::broadcast
