#include "platform/random.h"

#include <sys/random.h>

namespace zvmp::platform {

std::optional<uint64_t> RandomWord() {
  uint64_t word = 0;
  return getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word) ? std::optional(word)
                                                                                           : std::nullopt;
}

}  // namespace zvmp::platform
