/*
 * Turns a tuner's capability bits into source descriptions, and a description back into a device
 * object, both by walking constant tables. DescribeDevice gives one description for each rule that
 * matches, and joins delivery bits and a source kind into its type. MakeSourceDevice later takes
 * the kind back out of that type and uses the first class entry that fits. The capabilities travel
 * inside the description, because HTTP and MMS share one kind and the choice between their classes
 * needs them. Nothing here keeps state between calls.
 */
#include "source/context_rules.h"

#include "platform/format.h"
#include "source/ip_source_device.h"
#include "source/network_source_device.h"
#include "source/ts_source_device.h"
#include "zvmp/source.h"

namespace zvmp::source {
namespace {

// The middle value leaves the choice to the device: its blocks count as repeatable only if it has
// kCapCanWait.
enum class Repeats { kNever, kIfItCanWait, kAlways };

struct ContextRule {
  // All bits of `needs` must be present and all bits of `excludes` absent. Other capabilities of
  // the device don't matter.
  SourceCaps needs;
  SourceCaps excludes;
  uint32_t type;
  const char16_t* standard;
  const char16_t* prefix;
  Repeats repeats;
};

using enum Repeats;

// A device may match several rows, and their order becomes the order of its contexts. An ISDB-T
// device with full segment and storage gives an ISDBT context first and a 1-Seg context later.
// FindSourceContext takes the first free match, so moving a row can change which context a client
// gets.
constexpr ContextRule kContextRules[] = {
    {kCapDvbt, 0, SOURCE_TYPE_DVBT, u"DVB-T", u"[DVBT] ", kIfItCanWait},
    {kCapIsdbt | kCapFullSegment, 0, SOURCE_TYPE_ISDBT, u"ISDB-T", u"[ISDBT] ", kIfItCanWait},
    {kCapIsdbt, kCapFullSegment, SOURCE_TYPE_ISDBT_1SEG, u"ISDB-T", u"[ISDBT] ", kIfItCanWait},
    {kCapAtsc, 0, SOURCE_TYPE_ATSC, u"ATSC", u"[ATSC] ", kIfItCanWait},
    {kCapDvbh, 0, SOURCE_TYPE_DVBH, u"DVB-H", u"[DVBH] ", kNever},
    {kCapAtscMh, 0, SOURCE_TYPE_ATSC_MH, u"ATSC-MH", u"[ATSCMH] ", kNever},
    {kCapTdmb, 0, SOURCE_TYPE_TDMB, u"TDMB", u"[TDMB] ", kIfItCanWait},
    {kCapIsdbt | kCapFullSegment | kCapStored, 0, SOURCE_TYPE_ISDBT_1SEG, u"ISDB-T", u"[ISDBT 1-Seg] ",
     kIfItCanWait},
    {kCapDvbt | kCapCanWait | kCapStored, 0, SOURCE_TYPE_GENERIC_TS, u"TS", u"Generic TS ", kAlways},
    {kCapHttp, 0, SOURCE_TYPE_NETWORK, u"HTTP", u"[PMP] ", kAlways},
    {kCapMms, 0, SOURCE_TYPE_NETWORK, u"MMS", u"[PMP] ", kNever},
    {kCapCttb, 0, SOURCE_TYPE_CTTB, u"CTTB", u"[CTTB] ", kNever},
    {kCapDab | kCapDabPlus, 0, SOURCE_TYPE_DAB_PLUS, u"DAB", u"[DAB] ", kIfItCanWait},
    {kCapDab, kCapDabPlus, SOURCE_TYPE_DAB, u"DAB", u"[DAB] ", kIfItCanWait},
};

constexpr struct {
  SourceCaps capability;
  uint32_t delivery;
} kDeliveries[] = {
    {kCapStored, SOURCE_DELIVERY_STORED}, {kCapNetwork, SOURCE_DELIVERY_NETWORK}, {kCapLive, SOURCE_DELIVERY_LIVE}};

// Gives the constructors of different classes one signature, so that the table below can hold them
// as plain function pointers.
template <typename Device>
ComPtr<ISourceDevice> Make(const SourceDescription& source, TunerStandard standard) {
  return MakeObject<Device>(source, standard);
}

constexpr struct {
  uint32_t type;
  TunerStandard standard;
  ComPtr<ISourceDevice> (*make)(const SourceDescription&, TunerStandard);
} kDeviceClasses[] = {
    {SOURCE_TYPE_ATSC, TunerStandard::kAtsc, Make<CATSCSourceDevice>},
    {SOURCE_TYPE_ATSC_MH, TunerStandard::kAtscMh, Make<CATSCMHSourceDevice>},
    {SOURCE_TYPE_DVBH, TunerStandard::kDvbh, Make<CDVBHSourceDevice>},
    {SOURCE_TYPE_DVBT, TunerStandard::kDvbt, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_GENERIC_TS, TunerStandard::kDvbt, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_ISDBT, TunerStandard::kIsdbt, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_ISDBT_1SEG, TunerStandard::kIsdbt, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_CTTB, TunerStandard::kCttb, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_TDMB, TunerStandard::kTdmb, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_DAB, TunerStandard::kDab, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_DAB_PLUS, TunerStandard::kDab, Make<CTSBroadcastSourceDevice>},
    {SOURCE_TYPE_NETWORK, TunerStandard::kHttp, Make<CHTTPSourceDevice>},
    {SOURCE_TYPE_NETWORK, TunerStandard::kMms, Make<CMMSSourceDevice>},
};

// Collects a delivery bit for each matching capability, so a device can be both stored and live.
uint32_t DeliveryOf(SourceCaps capabilities) {
  uint32_t deliveries = 0;
  for (const auto& [capability, delivery] : kDeliveries)
    deliveries |= (capabilities & capability) != 0 ? delivery : 0;
  // Without this fallback the type would have no delivery bit, and CanPlay would refuse the source
  // for every locator.
  return deliveries != 0 ? deliveries : SOURCE_DELIVERY_LIVE;
}

}  // namespace

std::vector<SourceDescription> DescribeDevice(const TunerDeviceInfo& device) {
  const SourceCaps capabilities = device.capabilities;
  std::vector<SourceDescription> described;
  for (const ContextRule& rule : kContextRules) {
    // One comparison tests both conditions. With kCapIsdbt alone, the full-segment rule masks out
    // kCapIsdbt, which is less than it needs, and is skipped; the 1-Seg rule finds exactly what it
    // needs. With kCapFullSegment added, the first rule fits and the second sees an excluded bit.
    if ((capabilities & (rule.needs | rule.excludes)) != rule.needs) continue;
    const bool repeats =
        rule.repeats == kAlways || (rule.repeats == kIfItCanWait && (capabilities & kCapCanWait) != 0);
    described.push_back({.name = ToUtf16(FieldText(device.path)),
                         .friendly_name = rule.prefix + ToUtf16(FieldText(device.name)),
                         .standard = rule.standard,
                         .type = DeliveryOf(capabilities) | rule.type,
                         .flags = repeats ? kContextRepeatsBlocks : 0,
                         .capabilities = capabilities});
  }
  return described;
}

// Stands for media that needs no tuner. Its stored delivery and its standard make it match name
// locators with the scheme "pmp", in either case.
SourceDescription DescribeLocalMedia() {
  return {.name = u"ZvmpPmpSource 0",
          .friendly_name = u"[PMP] ZvmpPmpSource",
          .standard = u"PMP",
          .type = SOURCE_DELIVERY_STORED | SOURCE_TYPE_NETWORK,
          .flags = kContextRepeatsBlocks};
}

HRESULT MakeSourceDevice(const SourceDescription& source, ComPtr<ISourceDevice>& device) {
  const uint32_t kind = SourceKindOf(source.type);
  const bool is_network = kind == SOURCE_TYPE_NETWORK;
  for (const auto& [type, standard, make] : kDeviceClasses) {
    // The kind alone settles every class but the network ones. Those have two rows of the same
    // kind, so the row's standard must also be among the source's capabilities.
    if (type != kind || (is_network && (source.capabilities & CapOf(standard)) == 0)) continue;
    device = make(source, standard);
    return S_OK;
  }
  return is_network ? E_NOINTERFACE : E_NOTIMPL;
}

}  // namespace zvmp::source
