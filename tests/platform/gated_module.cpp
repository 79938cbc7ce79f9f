// A module whose load goes on only when its test lets it. As it starts, it writes a byte into the pipe whose end is
// the first number of ZVMP_TEST_MODULE_GATE, and then waits for one from that of the second.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool AwaitGate() {
  const char* ends = std::getenv("ZVMP_TEST_MODULE_GATE");
  int started = -1, gate = -1;
  if (ends == nullptr || std::sscanf(ends, "%d %d", &started, &gate) != 2) return false;
  char byte = 0;
  return write(started, &byte, 1) == 1 && read(gate, &byte, 1) == 1;
}

[[maybe_unused]] const bool passed_gate = AwaitGate();

}  // namespace
