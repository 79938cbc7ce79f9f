// The service of ISDB-T, full-segment and one-segment.
#pragma once

#include "guide/ts_service.h"

namespace zvmp {

// Holds what ISDB-T adds to a transport-stream service: the numbers that follow from the
// service_id, the segment kind and an order value. Table data comes in through the protected hooks
// of the base class, locator texts and properties through the public setters, and the getters
// answer from the same fields. Each field is atomic on its own and no lock here joins them, so no
// reader may rely on two of them changing together.
class CIsdbtTVService final : public TsStandardService<IISDBTTVService, IISDBTTVServiceSetup> {
 public:
  /// For `Query<CIsdbtTVService>`, inside the library.
  static constexpr GUID kIid = MakeGuid("E7463125-D2DB-407F-93DF-6530436E8122");

  /// Never `kSegmentUnknown`: where the number does not tell, the PMT's PID does.
  uint32_t SegmentKind() const;
  /// A `kRelation` value.
  uint32_t RelationTo(ITVService& other);
  std::u16string ChannelText() const override;

  HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) override;
  HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) override;
  HRESULT SetLocatorText(const char16_t* text, uint32_t country_code, uint32_t key_id) override;

  HRESULT GetSegmentKind(uint32_t* out) override { return StoreOut(out, SegmentKind(), E_INVALIDARG); }
  HRESULT GetBundleCopy(IEnumTVServices** out) override { return CopyBundle1(out); }
  // Stays -1 until the Japanese rule has run; the Brazilian rule does not set it.
  HRESULT GetThreeDigitNumber(int32_t* out) override { return StoreOut(out, three_digit_number_); }

  HRESULT CompareService(uint32_t* relation, ITVService* other) override;
  HRESULT GetAreaCode(int32_t* out) override { return StoreOut(out, area_code_); }
  HRESULT GetServiceSubcode(int32_t* out) override { return StoreOut(out, service_subcode_); }
  HRESULT GetLocatorCount(uint32_t* out) override { return StoreOut(out, LocatorCount()); }
  HRESULT GetLocatorAt(uint32_t index, TuneLocator* out) override;

 private:
  static constexpr int32_t kNotSet = -1;

  // Answers the private IID with the address of the object itself, not of an interface. RelationTo
  // needs this to read the three-digit number of another service.
  void* FindInterface(const GUID& iid) override {
    return iid == kIid ? this : TsStandardService::FindInterface(iid);
  }
  void OnFilled(const si::CSiTableSession& session, const si::EpgServiceInfo& info,
                const std::optional<TuneLocator>& locator) override;
  // True once either country's rule has given the number.
  bool HasOwnChannelNumber() const override { return three_digit_number_ != kNotSet || numbered_in_brazil_; }
  std::vector<ComponentValues> ComponentsOf(const si::EpgServiceInfo& info) const override;
  void ExtendProgram(CTVProgram& program, const si::EpgEventInfo& event) const override;
  std::u16string_view VideoFormatName(uint32_t code) const override;
  std::vector<uint32_t> PidList() override;

  /// By the rule of the country with that language; other languages change nothing.
  void ApplyNumbering(const LanguageCode& language, uint32_t key_id);

  std::atomic<int32_t> three_digit_number_ = kNotSet;
  std::atomic<int32_t> area_code_ = kNotSet;
  std::atomic<int32_t> service_subcode_ = kNotSet;
  // Makes ChannelText split the number at 1000 instead of 100.
  std::atomic<bool> numbered_in_brazil_ = false;
  std::atomic<uint32_t> service_order_ = 0;
  std::atomic<uint32_t> segment_kind_ = kSegmentUnknown;
};

}  // namespace zvmp
