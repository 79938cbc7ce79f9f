#pragma once

#include <span>
#include <string_view>

#include "support.h"
#include "zvmp/tv_control.h"

namespace zvtv {

struct Options;

/// What the library's guide holds of a standard's programs, and so what `zvtv guide` waits for.
enum class Programs {
  kNone,              ///< None: the services alone.
  kPresentFollowing,  ///< The present and following ones, which a broadcast repeats every few seconds.
  kSchedule,          ///< A schedule too, which a capture has all of once it has played through.
  kReportedComplete,  ///< A schedule too, and `ZVMP_EV_PGD_ProgramsComplete` tells when the guide has it all.
};

/// All that zvtv does differently from one broadcast standard to the next.
struct Standard {
  std::string_view name;
  std::string_view description;  ///< For the help, with what is scanned.
  uint32_t source_type;
  /// What a single capture is called on the air: after a frequency that the scan visits.
  std::string_view capture_name;
  HRESULT (*start_scan)(IChannelScan& scan, const Options& options);
  /// False when our engine only takes the standard's data, and so `play` expects no frames.
  bool decoded = true;
  /// The path of the tuner to take, where it matters.
  std::string_view device;
  /// The library reports a multiplex's programs complete once every service has its present and following events
  /// and its schedule, which DVB services send. It reads only the present and following ones of CTTB and of the
  /// one segment, and none of T-DMB.
  Programs programs = Programs::kSchedule;
  /// Whether a scan can be given a country, by `--country`.
  bool by_country = false;
  /// Whether the library keeps a time-shift buffer for it, which its transport-stream controls do for DVB-T, CTTB,
  /// ATSC and one-segment ISDB-T, and the CMMB control for CMMB.
  bool time_shift = false;
};

std::span<const Standard> Standards();

/// The names of those that have the property, as "dvb-t, cttb and cmmb".
std::string StandardsWith(bool Standard::* property);

}  // namespace zvtv
