#pragma once

#include <bitset>
#include <functional>

#include "si/demux/ts_demux.h"
#include "si/epg/epg_types.h"

namespace zvmp::si {

/// A demultiplexer that delivers the sections of a growing set of PIDs.
class SectionFilters {
 public:
  using Deliver = std::function<void(ByteSpan section, uint32_t pid)>;

  SectionFilters(PidSpan pids, Deliver deliver);
  SectionFilters(const SectionFilters&) = delete;
  SectionFilters& operator=(const SectionFilters&) = delete;

  /// Allowed during a delivery.
  void AddPidFilters(PidSpan pids);
  /// Ignored during a delivery.
  void Push(ByteSpan bytes);

 private:
  static int32_t OnSection(void* context, uint32_t pid, uint32_t flags, const uint8_t* packet,
                           const uint8_t* payload, int32_t length, const void* extra, uint32_t extra_length);

  const Deliver deliver_;
  const TsDemuxPtr demux_ = CreateTsDemux();
  std::bitset<kPidCount> filtered_;
  bool pushing_ = false;
};

}  // namespace zvmp::si
