// What the control for ISDB-T and 1-Seg has beyond tv_control.h. docs/isdb-t.md describes its behaviour.
#pragma once

#include "zvmp/tv_control.h"

namespace zvmp {

inline constexpr GUID IID_IIsdbtControlEx = MakeGuid("0CCBAF8E-1443-4BA4-ACE7-B816BC9CBA15");

/// `SegmentMode`. Setting it answers S_OK when it was so already or playback is being moved to the other form,
/// S_FALSE when there is nothing to move, E_UNEXPECTED without a current service, and E_ACCESSDENIED when a move is
/// due but no live service is playing. The new mode is kept in every case.
inline constexpr GUID DTVPROP_SegmentMode = MakeGuid("DCE6C132-90AE-4903-AE25-4C8EFBCF1E6D");

/// Which form of a service plays.
enum class SegmentMode : uint32_t {
  kAutomatic = 0,  ///< The one that the tuner's hints favour.
  kFullSegment = 1,
  kOneSegment = 2,
  kNotLive = 0xFFFFFFFF,  ///< Read from any source but a live one.
};

struct IIsdbtControlEx : ITVControlCommon {
  static constexpr GUID kIid = IID_IIsdbtControlEx;

  /// As the two subtitle operations, for superimposed text.
  virtual HRESULT SelectSuperimposeComponent(ITVService* service, IComponent* component) = 0;
  virtual HRESULT GetSuperimposeComponents(ITVService* service, IEnumComponents** out) = 0;

  /// As the scans of `IChannelScan`, but the services of the frequencies on which this scan finds nothing are back
  /// in the guide, after the new ones, before its last event. One that does not start leaves them all.
  virtual HRESULT AppendScanFromConfigTable(int32_t country, uint32_t region, uintptr_t cookie,
                                            IEventSink* sink) = 0;
  virtual HRESULT AppendScanRange(uint32_t start, uint32_t end, uint32_t step, uintptr_t cookie,
                                  IEventSink* sink) = 0;
};

}  // namespace zvmp
