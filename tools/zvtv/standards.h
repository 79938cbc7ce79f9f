#pragma once

#include <span>
#include <string_view>

#include "support.h"
#include "zvmp/tv_control.h"

namespace zvtv {

struct Options;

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
  /// Whether the library reports a multiplex's programs complete (`ZVMP_EV_PGD_ProgramsComplete`) as a rule. It
  /// does so once every service has its present and following events and its schedule, which DVB services send.
  bool reports_programs_complete = false;
  /// Whether the library keeps a time-shift buffer for it, which its transport-stream controls do for DVB-T, CTTB,
  /// ATSC and one-segment ISDB-T, and the CMMB control for CMMB.
  bool time_shift = false;
};

std::span<const Standard> Standards();

/// The names of those with time shift, as "dvb-t, cttb and cmmb".
std::string TimeShiftStandards();

}  // namespace zvtv
