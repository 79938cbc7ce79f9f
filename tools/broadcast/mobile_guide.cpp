/*
 * Writes the guide as lines of text, each opening with a keyword, and cuts such text into numbered
 * datagrams. The two stream operators format one audio or video stream and one program for
 * MobileGuideText.
 */
#include "broadcast/mobile_guide.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace zvmp::broadcast {
namespace {

std::ostream& operator<<(std::ostream& out, const MobileStream& stream) {
  return out << HostText(stream.address) << ' ' << stream.address.port << ' ' << stream.clock_rate << ' '
             << stream.configuration;
}

std::ostream& operator<<(std::ostream& out, const EsgProgram& program) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(program.start);
  std::tm start = {};
  const auto length = std::chrono::duration_cast<std::chrono::minutes>(program.end - program.start);
  // The start is in UTC and the length in whole minutes, with any remainder dropped. The title may
  // hold spaces, as it ends only at the bar.
  return out << std::put_time(gmtime_r(&seconds, &start), "%F %R ") << length.count() << ' ' << program.title << '|'
             << program.synopsis;
}

}  // namespace

std::string MobileGuideText(unsigned channel, unsigned frequency_khz, const std::vector<MobileService>& services) {
  std::ostringstream out;
  out << "multiplex " << channel << ' ' << frequency_khz << '\n';
  for (const MobileService& service : services) {
    out << "service " << service.major << ' ' << service.minor << ' ' << service.name << '\n';
    out << "video " << service.video << "\naudio " << service.audio << '\n';
    for (const EsgProgram& program : service.programs) out << "program " << program << '\n';
  }
  return out.str();
}

std::vector<Datagram> MobileGuideDatagrams(std::string_view text, size_t part_size, uint8_t version) {
  // Rounds up: 2500 bytes in parts of 1024 make three, the last of 452. Empty text gives no
  // datagrams, and `part_size` must not be 0.
  const size_t count = (text.size() + part_size - 1) / part_size;
  std::vector<Datagram> datagrams;
  for (size_t number = 0; number < count; ++number) {
    BitWriter out;
    // Number and count have one byte each, which limits a text to 255 parts.
    out.Append("ZVSG").U8(version).U8(number).U8(count).Append(text.substr(number * part_size, part_size));
    datagrams.push_back({kMobileGuideAddress, out.Take(), std::chrono::milliseconds(number)});
  }
  return datagrams;
}

}  // namespace zvmp::broadcast
