/*
 * Reads the tuner's service table into service objects for the guide. ReadServices asks for the
 * handles and has FillService fill one object for each; ParamReader fetches the parameters and
 * keeps the first failure. A service that can't be filled is left out, and the rest are still
 * read.
 */
#include "tvcontrol/cmmb/service_table.h"

#include "platform/text.h"

namespace zvmp {
namespace {

constexpr size_t kLongestText = 255;

/// Remembers a failure, so that there is one check.
class ParamReader {
 public:
  ParamReader(ICmmbServiceTable& table, uint32_t handle) : table_(table), handle_(handle) {}

  uint32_t Word(CmmbServiceParam id) {
    uint32_t word = 0;
    Read(id, &word, sizeof word);
    return word;
  }
  std::u16string Text(CmmbServiceParam id) {
    char16_t text[kLongestText + 1] = {};
    // The size is in bytes: 256 characters of two bytes make 512.
    Read(id, text, sizeof text);
    return std::u16string(FieldText(text).substr(0, kLongestText));
  }
  HRESULT Result() const { return result_; }

 private:
  void Read(CmmbServiceParam id, void* value, uint32_t size) {
    // After a failure the table is not asked again, so later words are 0 and later texts empty.
    // The size is this call's own copy, which the table may overwrite.
    if (Succeeded(result_)) result_ = table_.GetParam(handle_, id, value, &size);
  }

  ICmmbServiceTable& table_;
  const uint32_t handle_;
  HRESULT result_ = S_OK;
};

HRESULT FillService(CCMMBTVService& service, ICmmbServiceTable& table, ICmmbScanner& scanner, uint32_t handle) {
  using enum CmmbServiceParam;
  ParamReader in(table, handle);
  const uint32_t frame_id = in.Word(kFrameId);
  const std::u16string name = in.Text(kName);
  const uint32_t channel = in.Word(kChannel);
  const uint32_t service_class = in.Word(kClass);
  const uint32_t service_id = in.Word(kServiceId);
  const uint32_t access = in.Word(kAccess);
  const uint32_t multiplex_id = in.Word(kMultiplexId);
  const uint32_t network_id = in.Word(kNetworkId);
  const std::u16string provider = in.Text(kProvider);
  // Stands for all the reads above, and comes before the service is changed.
  if (Failed(in.Result())) return in.Result();
  uint32_t mhz = 0;
  if (const HRESULT result = scanner.ChannelToFrequency(channel, &mhz); Failed(result)) return result;

  // The scanner answers in MHz and the locator takes kHz: 658 MHz becomes 658000, with a bandwidth
  // of 8000.
  const TuneLocator locator = TuneLocator::FromFrequency(mhz * kKhzPerMhz, kCmmbBandwidthMhz * kKhzPerMhz);
  service.SetPrimaryLocator(&locator);
  service.SetName(name.c_str(), kLongestText);
  // The frequency above the service id keeps equal ids on two frequencies apart, as long as the id
  // fits below the shift.
  service.SetNumber((mhz << kCmmbUpperIdShift) + service_id);
  service.SetServiceType(service_class);
  service.SetText2(provider.c_str(), kLongestText);
  service.SetAccessState(AccessStateOf(access));
  service.SetId2(CmmbId2Of(network_id, multiplex_id));
  service.SetHandle(handle);
  service.SetFrameId(frame_id);
  return service.BuildComponents();
}

}  // namespace

ComPtr<ICmmbServiceTable> ServiceTableOf(const ComPtr<ICmmbTuner>& tuner) {
  return tuner ? ObjectOf(*tuner, &ICmmbTuner::GetServiceTable) : nullptr;
}

uint32_t AccessStateOf(uint32_t access) {
  constexpr uint32_t kStates[] = {kAccessFree, kAccessScrambled, kAccessEntitled};
  // The value is the index: 2 gives kAccessEntitled, while 3 and above give 0.
  return access < std::size(kStates) ? kStates[access] : 0;
}

std::vector<ComPtr<CCMMBTVService>> ReadServices(const ComPtr<ICmmbTuner>& tuner) {
  const auto table = ServiceTableOf(tuner);
  // A table is found only through a tuner, so the tuner can be dereferenced here.
  const auto scanner = table ? ObjectOf(*tuner, &ICmmbTuner::GetScanner) : nullptr;
  ComPtr<ICmmbServiceList> list;
  const uint32_t* handles = nullptr;
  uint32_t count = 0;
  // Other success codes than S_OK from GetList also count as no services.
  if (!scanner || table->GetList(kCmmbAllServices, list.Put()) != S_OK || !list ||
      Failed(list->GetHandles(&handles, &count)) || handles == nullptr) {
    return {};
  }
  std::vector<ComPtr<CCMMBTVService>> services;
  for (const uint32_t handle : std::span(handles, count)) {
    auto service = MakeObject<CCMMBTVService>();
    if (Succeeded(FillService(*service, *table, *scanner, handle))) services.push_back(std::move(service));
  }
  return services;
}

}  // namespace zvmp
