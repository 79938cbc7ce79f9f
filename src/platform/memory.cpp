#include "platform/memory.h"

#include <sys/sysinfo.h>

namespace zvmp::platform {

uint64_t FreePhysicalMemory() {
  struct sysinfo facts = {};
  return sysinfo(&facts) == 0 ? uint64_t{facts.freeram} * facts.mem_unit : 0;
}

}  // namespace zvmp::platform
