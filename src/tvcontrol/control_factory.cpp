/*
 * Chooses the control class for a source type from a table, creates the control and adds its
 * settings.
 */
#include "tvcontrol/atsc/atsc_control.h"
#include "tvcontrol/atscmh/atscmh_control.h"
#include "tvcontrol/cmmb/cmmb_control.h"
#include "tvcontrol/dvbh/dvbh_control.h"
#include "tvcontrol/dvbt/dvbt_control.h"
#include "tvcontrol/generic_ts/generic_ts_control.h"
#include "tvcontrol/isdbt/isdbt_control.h"
#include "tvcontrol/net_stream/net_stream_control.h"
#include "tvcontrol/source_control.h"
#include "tvcontrol/tdmb/tdmb_control.h"

namespace zvmp {
namespace {

// Gives the control classes functions of one signature, whose addresses the constant table can
// hold.
template <typename Control>
ComPtr<DigitalTVControl> Make(const ControlSetup& setup) {
  return MakeObject<Control>(setup);
}

struct ControlRule {
  /// `SourceKindOf`, or `SourceFamilyOf` for a control that takes every kind of its family.
  uint32_t (*significant)(uint32_t source_type);
  uint32_t source_type;
  ComPtr<DigitalTVControl> (*make)(const ControlSetup& setup);
};

// The first row that matches wins, so a row for a single kind has to stand before one for its
// whole family.
constexpr ControlRule kControlRules[] = {
    {SourceKindOf, SOURCE_TYPE_GENERIC_TS, Make<CGenericTSControl>},
    {SourceKindOf, SOURCE_TYPE_NETWORK, Make<CNetStreamControl>},
    {SourceFamilyOf, SOURCE_TYPE_TDMB, Make<CTDMBControl>},
    {SourceKindOf, SOURCE_TYPE_ATSC, Make<CATSCControl>},
    {SourceKindOf, SOURCE_TYPE_ATSC_MH, MakeAtscMhControl},
    {SourceKindOf, SOURCE_TYPE_DVBH, Make<CDVBHControl>},
    {SourceKindOf, SOURCE_TYPE_DVBT, Make<CDVBTControl>},
    {SourceFamilyOf, SOURCE_TYPE_CMMB, Make<CCMMBControl>},
    {SourceFamilyOf, SOURCE_TYPE_ISDBT, Make<CIsdbtControl>},
    {SourceKindOf, SOURCE_TYPE_CTTB, Make<CDVBTControl>},
};

}  // namespace

ComPtr<ISourceControl> CreateSourceControl(const ControlSetup& setup) {
  ComPtr<DigitalTVControl> control;
  const auto* rule = std::ranges::find_if(kControlRules, [&](const ControlRule& row) {
    // Both types pass through the row's own function, so whatever it drops plays no part in the
    // match.
    return row.significant(row.source_type) == row.significant(setup.source_type);
  });
  // The context is checked before a control is made, because the constructor of DigitalTVControl
  // dereferences it.
  if (setup.context == nullptr || rule == std::end(kControlRules)) return nullptr;
  const HRESULT result = Guarded([&] {
    control = rule->make(setup);
    // If this throws, the failure keeps a control without its full settings from being handed out.
    control->CreateSettings();
    return S_OK;
  });
  return Succeeded(result) ? control : nullptr;
}

}  // namespace zvmp
