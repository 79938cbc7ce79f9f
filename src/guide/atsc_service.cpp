/*
 * Fills the fields that are particular to an ATSC service from its locator and its channel number,
 * and shows the two parts of that number as text.
 */
#include "guide/atsc_service.h"

#include "platform/format.h"

namespace zvmp {

std::u16string CATSCTVService::ChannelText() const {
  return Format(u"%u.%u", major_number_.load(), minor_number_.load());
}

void CATSCTVService::OnFilled(const si::CSiTableSession&, const si::EpgServiceInfo&,
                              const std::optional<TuneLocator>& locator) {
  if (locator && (locator->kind == LocatorKind::kFrequency || locator->kind == LocatorKind::kChannel))
    locator_value_ = locator->Word(0);
  SplitChannelNumber();
}

void CATSCTVService::SplitChannelNumber() {
  constexpr uint32_t kMinorsPerMajor = 1000;
  // 7001 gives major 7 and minor 1, shown as "7.1".
  major_number_ = ChannelNumber() / kMinorsPerMajor;
  minor_number_ = ChannelNumber() % kMinorsPerMajor;
}

}  // namespace zvmp
