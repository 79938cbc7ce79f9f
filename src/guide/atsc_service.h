// The virtual channel of ATSC.
#pragma once

#include "guide/ts_service.h"

namespace zvmp {

// Holds a locator value and a channel number in two parts, each atomic and read or written on its
// own without a lock. They are kNoId until they are set or filled in.
class CATSCTVService final : public TsStandardService<IATSCTVService, IATSCTVServiceSetup> {
 public:
  std::u16string ChannelText() const override;

  HRESULT GetLocatorValue(uint32_t* out) override { return StoreOut(out, locator_value_); }
  HRESULT GetMajorNumber(uint32_t* out) override { return StoreOut(out, major_number_); }
  HRESULT GetMinorNumber(uint32_t* out) override { return StoreOut(out, minor_number_); }
  HRESULT SetLocatorValue(uint32_t value) override { return Assign(locator_value_, value); }
  // Lasts until the next fill or refresh of the channel number, which splits that number again and
  // overwrites both parts.
  HRESULT SetMajorNumber(uint32_t number) override { return Assign(major_number_, number); }
  HRESULT SetMinorNumber(uint32_t number) override { return Assign(minor_number_, number); }

 private:
  void OnFilled(const si::CSiTableSession& session, const si::EpgServiceInfo& info,
                const std::optional<TuneLocator>& locator) override;
  void OnChannelNumberRefreshed() override { SplitChannelNumber(); }
  void SplitChannelNumber();

  std::atomic<uint32_t> locator_value_ = kNoId;
  std::atomic<uint32_t> major_number_ = kNoId;
  std::atomic<uint32_t> minor_number_ = kNoId;
};

}  // namespace zvmp
