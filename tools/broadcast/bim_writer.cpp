#include "broadcast/bim_writer.h"

#include <algorithm>
#include <bit>

namespace zvmp::broadcast {

BimWriter& BimWriter::Bits(unsigned count, uint64_t value) {
  body_.Bits(count, value);
  return *this;
}

BimWriter& BimWriter::Vluimsbf5(uint32_t value) {
  const unsigned nibbles = std::max(1u, (static_cast<unsigned>(std::bit_width(value)) + 3) / 4);
  body_.Reserved(nibbles - 1).Flag(false);
  return Bits(4 * nibbles, value);
}

BimWriter& BimWriter::String(std::string_view text) {
  strings_.insert(strings_.end(), text.begin(), text.end());
  strings_.push_back(0);
  return *this;
}

BimWriter& BimWriter::DateTime(std::optional<uint16_t> mjd, unsigned minutes) {
  Bits(2, 1);  // The codec for published times.
  mjd ? Present().Bits(16, *mjd) : Absent();
  return Bits(11, minutes);
}

BimWriter& BimWriter::DateTime(Time time) {
  using namespace std::chrono;
  const auto since_midnight = floor<minutes>(time) - floor<days>(time);
  return DateTime(static_cast<uint16_t>(MjdBcdTime(time) >> 24), static_cast<unsigned>(since_midnight.count()));
}

}  // namespace zvmp::broadcast
