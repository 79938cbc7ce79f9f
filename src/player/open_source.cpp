/*
 * Holds what the player knows of one open source, and works out from its type and path which
 * address the engine gets and whether a byte buffer feeds it. The type rules are a table by
 * family, with some kinds decided before it is consulted. The rest is state shared between threads
 * under two mutexes: one for the path, the other for a device move and the closing that may
 * interrupt it. Neither is held during a slow call into a device or the file system.
 */
#include "player/open_source.h"

#include "framework/containers.h"
#include "guide/values.h"
#include "platform/file.h"
#include "zvmp/modules/engine.h"

namespace zvmp {
namespace {

struct FamilyRule {
  uint32_t family;
  std::u16string_view engine_url;
  bool needs_buffer;
};

constexpr FamilyRule kFamilyRules[] = {
    {SourceFamilyOf(SOURCE_TYPE_ATSC), kEngineUrlTransportStream, true},
    {SourceFamilyOf(SOURCE_TYPE_DVBT), kEngineUrlTransportStream, true},
    {SourceFamilyOf(SOURCE_TYPE_ISDBT), kEngineUrlTransportStream, true},
    {SourceFamilyOf(SOURCE_TYPE_CTTB), kEngineUrlTransportStream, true},
    {SourceFamilyOf(SOURCE_TYPE_CMMB), kEngineUrlCmmb, false},
    {SourceFamilyOf(SOURCE_TYPE_TDMB), kEngineUrlTransportStream, true},
    {SourceFamilyOf(SOURCE_TYPE_DAB), kEngineUrlDab, true},
    {SourceFamilyOf(SOURCE_TYPE_GENERIC_TS), kEngineUrlTransportStream, true},
};

// What the engine takes for one of its own sources before it looks for an extension.
constexpr std::u16string_view kEngineSourceNames[] = {kEngineUrlTransportStream, kEngineUrlRtp, kEngineUrlCmmb,
                                                      kEngineUrlDab, kEngineUrlUnknown};

// Null for a family without a row; the callers then use no buffer and the unknown address.
const FamilyRule* RuleFor(uint32_t source_type) {
  return FindRow(kFamilyRules, &FamilyRule::family, SourceFamilyOf(source_type));
}

}  // namespace

// An extension that would make a stream one of the engine's own sources ("live.ts", "x.dab"), or a stream of known
// length when it has none, is left out.
std::u16string NetworkEngineUrl(const StreamPath& path) {
  const size_t dot = path.text.rfind(u'.');
  std::u16string extension = dot != std::u16string::npos ? path.text.substr(dot + 1) : u"";
  // What follows the last dot may be a long query and no extension at all, so anything over
  // `kMaxPath` is dropped.
  if (extension.size() > kMaxPath) extension.clear();
  const std::u16string_view prefix = path.length != 0 ? kEngineUrlStreamPrefix : u"";
  const std::u16string url = std::u16string(prefix) + extension;
  // The prefix test matters only when the length is unknown, since with a known length the address
  // starts with the prefix anyway.
  const bool misread =
      ContainsValue(kEngineSourceNames, url) || (prefix.empty() && url.starts_with(kEngineUrlStreamPrefix));
  // For "live.ts" of unknown length the prefix is empty, so if "ts" is one of the engine's names
  // the result is empty; with a known length it is the prefix alone.
  return misread ? std::u16string(prefix) : url;
}

// Network sources need a buffer only if their type has the network delivery bit. A family that is
// not in the table gets none.
bool NeedsMediaBuffer(uint32_t source_type) {
  if (SourceKindOf(source_type) == SOURCE_TYPE_DVBH) return false;
  if (SourceKindOf(source_type) == SOURCE_TYPE_NETWORK) return (source_type & SOURCE_DELIVERY_NETWORK) != 0;
  const FamilyRule* rule = RuleFor(source_type);
  return rule != nullptr && rule->needs_buffer;
}

// Announces the device before it moves it, so that `BeginClose` can find it and close it from
// another thread. A move that begins after closing has started fails without touching the device.
HRESULT OpenSource::MoveDevice(ISourceDevice& device, uint64_t offset) {
  {
    const std::lock_guard lock(move_mutex_);
    if (closing_) return E_FAIL;
    moving_ = &device;
  }
  // Made without the lock: `BeginClose` needs that lock to reach the device and end a move that
  // hangs.
  const HRESULT result = device.SetValue(DEVPROP_ByteOffset, offset);
  const std::lock_guard lock(move_mutex_);
  moving_ = nullptr;
  if (Succeeded(result)) moved_ = &device;
  return result;
}

// Hands over the device of the last successful move once; a second call gets null until another
// move succeeds.
ComPtr<ISourceDevice> OpenSource::TakeLastMove() {
  const std::lock_guard lock(move_mutex_);
  return std::exchange(moved_, nullptr);
}

void OpenSource::BeginClose() {
  // Keeps its own reference, because the move may end and clear `moving_` as soon as the lock is
  // free.
  ComPtr<ISourceDevice> moving;
  {
    const std::lock_guard lock(move_mutex_);
    // Set under the same lock that reads `moving_`, so a move either sees the flag and fails or is
    // seen here and cut short.
    closing_ = true;
    moving = moving_;
  }
  closing->Set();
  if (control) control->CutDiskWaits();
  // A closed tuner refuses to connect, and its close cuts short a connection under way, so none can slip past this.
  if (moving) moving->Close();
}

bool OpenSource::IsClosing() const {
  const std::lock_guard lock(move_mutex_);
  return closing_;
}

ComPtr<ISourceDevice> OpenSource::Device() const { return ObjectOf(*control, &IDigitalTVControl::GetSourceDevice); }

// Null when the control cannot scan channels or reports no current service.
ComPtr<ITVService> OpenSource::CurrentService() const {
  ComPtr<ITVService> service;
  if (const auto scan = control.As<IChannelScan>()) scan->GetCurrentService(nullptr, service.Put());
  return service;
}

bool OpenSource::HasServices() const {
  const auto guide = ObjectOf(*control, &IDigitalTVControl::GetProgramGuide);
  return guide && guide->GetCount() > 0;
}

// Returns a copy, so the caller's path does not change under a later `SetPath` or
// `SetStreamLength`.
StreamPath OpenSource::Path() const {
  const std::lock_guard lock(path_mutex_);
  return path_;
}

void OpenSource::SetPath(std::u16string text) {
  // The file is opened only as a test and closed at once. This comes before the lock, as opening
  // may be slow, and before `text` is moved away.
  const bool opens = static_cast<bool>(platform::File(text, platform::File::kRead));
  const std::lock_guard lock(path_mutex_);
  path_.text = std::move(text);
  path_.is_local_file = opens;
}

void OpenSource::SetStreamLength(uint64_t length) {
  const std::lock_guard lock(path_mutex_);
  path_.length = length;
}

// Stored media give the engine their path unchanged, network media only a hint of the format. Two
// broadcast kinds always use RTP and are tested before the table.
std::u16string OpenSource::EngineUrl() const {
  if (IsMedia()) return SourceDeliveryOf(type) == SOURCE_DELIVERY_NETWORK ? NetworkEngineUrl(Path()) : Path().text;
  if (SourceKindOf(type) == SOURCE_TYPE_ATSC_MH || SourceKindOf(type) == SOURCE_TYPE_DVBH) return kEngineUrlRtp;
  const FamilyRule* rule = RuleFor(type);
  return std::u16string(rule != nullptr ? rule->engine_url : kEngineUrlUnknown);
}

}  // namespace zvmp
