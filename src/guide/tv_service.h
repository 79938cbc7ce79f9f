// What the services of all standards share.
#pragma once

#include <atomic>
#include <string_view>

#include "guide/component.h"
#include "guide/program.h"
#include "guide/service_bundle.h"
#include "guide/service_logo.h"

namespace zvmp {

/// The base of whatever a standard fills its services from. Each service class takes one kind.
class ServiceStore {
 public:
  virtual ~ServiceStore() = default;
};

/// What `SetServiceType` of a standard's service stores for a service class: 1 is TV and 2 is radio.
constexpr uint32_t ServiceTypeOfClass(uint32_t service_class) {
  return service_class == 1 ? kServiceTypeTv : service_class == 2 ? kServiceTypeRadio : kServiceTypeOther;
}

/// A service never calls its guide, and calls no other service while it holds its lock.
class CTVService : public ComObject<ITVService, ITVServiceSetup> {
 public:
  /// For `Query<CTVService>`, the checked way from an interface to this class inside the library.
  static constexpr GUID kIid = MakeGuid("AAF1E508-D904-4D9F-A3C9-E46BA73E3DF8");

  using Programs = ObjectList<ITVProgram>::Items;

  CTVService() : ComExtension(u"Zelvan CTVService Class") {}

  /// For where an `IUnknown*` is wanted, of which the object has several.
  ITVService* AsService() { return this; }
  uint32_t Id1() const { return id1_; }
  uint32_t Id2() const { return id2_; }
  uint32_t Id3() const { return id3_; }
  uint32_t Number() const { return number_; }
  uint32_t ServiceType() const { return service_type_; }
  uint32_t AccessState() const { return access_state_; }
  OptionalText Name() const;
  OptionalText Text2() const;
  std::optional<TuneLocator> FirstLocator() const { return LocatorAt(0); }
  std::optional<TuneLocator> LocatorAt(uint32_t index) const;
  uint32_t LocatorCount() const;
  std::vector<TuneLocator> Locators() const;
  /// Stores the first locator's trailing value; false when there is no locator.
  bool SetLocatorContext(uint32_t value);

  CComponents& ComponentList() { return *components_; }
  /// The components as they are now: all of them, or those of one category.
  std::vector<ComPtr<CComponent>> Components(std::optional<ComponentCategory> category = std::nullopt) const;
  Programs ProgramSnapshot() const { return programs_.Snapshot(); }
  /// In one step, so that no reader sees a list half built. The old programs are marked as changed.
  void ReplacePrograms(Programs programs);
  /// Bundles 1 and 2.
  std::vector<ComPtr<ITVService>> SegmentPartners() const { return BundleServices(bundle1_); }
  std::vector<ComPtr<ITVService>> SameContentServices() const { return BundleServices(bundle2_); }
  /// Takes a service out of both bundles.
  void ForgetPartner(ITVService* partner);

  HRESULT GetLocator(TuneLocator* out) override;
  HRESULT GetName(char16_t* buffer, uint32_t* length) override { return GetText(name_, buffer, length); }
  HRESULT GetText2(char16_t* buffer, uint32_t* length) override { return GetText(text2_, buffer, length); }
  HRESULT GetAccessState(uint32_t* out) override { return StoreOut(out, access_state_); }
  HRESULT EnumPrograms(IEnumTVPrograms** out) override;
  HRESULT GetNumber(uint32_t* out) override { return StoreOut(out, number_); }
  HRESULT GetServiceType(uint32_t* out) override { return StoreOut(out, service_type_); }
  HRESULT GetText3(char16_t* buffer, uint32_t* length) override { return GetText(text3_, buffer, length); }
  HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) override;
  HRESULT IsSameService(ITVService* other, uint32_t* same) override;
  HRESULT GetLogo(IServiceLogo** out) override;
  HRESULT GetBundle(IEnumTVServices** out) override;

  HRESULT SetLocatorText(const char16_t* text, uint32_t country_code, uint32_t key_id) override;
  HRESULT GetId1(uint32_t* out) override { return StoreOut(out, id1_); }
  HRESULT SetId1(uint32_t id) override { return Assign(id1_, id); }
  HRESULT GetId2(uint32_t* out) override { return StoreOut(out, id2_); }
  HRESULT SetId2(uint32_t id) override { return Assign(id2_, id); }
  HRESULT GetId3(uint32_t* out) override { return StoreOut(out, id3_); }
  HRESULT SetId3(uint32_t id) override { return Assign(id3_, id); }
  HRESULT SetText3(const char16_t* text, uint32_t length) override;
  uint32_t GetProgramStamp() override { return 0; }
  int32_t GetProgramCount() override { return programs_.Count(); }
  ITVProgram* GetProgram(uint32_t index) override { return programs_.At(index).Detach(); }
  int32_t AddProgram(ITVProgram* program, ITVProgram* position) override {
    return programs_.Insert(program, position);
  }
  int32_t RemoveProgram(ITVProgram* program) override { return programs_.Remove(program).count; }
  void RemoveAllPrograms() override { ReplacePrograms({}); }
  void RemoveAllLocators() override;
  HRESULT MarkDefaultComponents() override;

  HRESULT FillFromStore(const char16_t*, ServiceStore*, int32_t) override { return E_NOTIMPL; }
  HRESULT RefreshFromStore(ServiceStore*, int32_t, uint32_t*, uint32_t) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Clone(ITVService** out) override;
  HRESULT AddLocator(const TuneLocator* locator) override;
  HRESULT SetPrimaryLocator(const TuneLocator* locator) override;
  HRESULT SetName(const char16_t* text, uint32_t length) override { return SetText(name_, text, length); }
  HRESULT SetNumber(uint32_t number) override { return Assign(number_, number); }
  HRESULT SetServiceType(uint32_t type) override { return Assign(service_type_, type); }
  HRESULT SetText2(const char16_t* text, uint32_t length) override { return SetText(text2_, text, length); }
  HRESULT SetAccessState(uint32_t state) override { return Assign(access_state_, state); }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT EnumComponents(IEnumComponents** out) override { return components_->EnumComponents(out); }
  HRESULT GetLocatorContext(uint32_t* out) override;
  HRESULT GetComponents(IComponents** out) override { return StoreObject(out, components_); }
  HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) override;
  HRESULT AddToBundle1(IUnknown* service) override { return AddToBundle(bundle1_, service); }
  HRESULT DropBundle1() override { return DropBundle(bundle1_); }
  HRESULT AddToBundle2(IUnknown* service) override { return AddToBundle(bundle2_, service); }
  HRESULT DropBundle2() override { return DropBundle(bundle2_); }

 protected:
  ~CTVService() override { ReplacePrograms({}); }
  void* FindInterface(const GUID& iid) override { return iid == kIid ? this : ComExtension::FindInterface(iid); }

  /// Answers a property that is one word; false unless the caller's buffer is there and has exactly that size.
  static bool StoreWord(uint32_t word, void* value, const uint32_t* size);
  /// Sets a property that is one word, under the same condition.
  static bool TakeWord(std::atomic<uint32_t>& word, const void* value, uint32_t size);

  ObjectList<ITVProgram>& ProgramList() { return programs_; }
  /// Keeps the logo object, which the host may hold, and gives it the new content. False when it already had that.
  bool UpdateLogo(const ComPtr<CServiceLogo>& logo);
  /// Hands out bundle 1, or null when it is empty.
  HRESULT CopyBundle1(IEnumTVServices** out) const;

  /// Guards the texts, the locators, the logo and the bundles, and what derived classes add to them.
  mutable CriticalSection text_lock_;

 private:
  using Bundle = CServiceBundle::Services;

  HRESULT GetText(const OptionalText& field, char16_t* buffer, uint32_t* length) const;
  HRESULT SetText(OptionalText& field, const char16_t* text, uint32_t length);
  std::vector<TuneLocator>::iterator FindLocator(const TuneLocator& locator);
  std::vector<ComPtr<ITVService>> BundleServices(const Bundle& bundle) const;
  HRESULT AddToBundle(Bundle& bundle, IUnknown* service);
  HRESULT DropBundle(Bundle& bundle);

  std::atomic<uint32_t> id1_ = kNoId;
  std::atomic<uint32_t> id2_ = kNoId;
  std::atomic<uint32_t> id3_ = kNoId;
  std::atomic<uint32_t> number_ = kNoId;
  std::atomic<uint32_t> service_type_ = kServiceTypeOther;
  std::atomic<uint32_t> access_state_ = 0;
  std::atomic<uint32_t> status_ = 0;
  OptionalText name_;
  OptionalText text2_;
  OptionalText text3_;
  std::vector<TuneLocator> locators_;
  ComPtr<CServiceLogo> logo_;
  Bundle bundle1_;
  Bundle bundle2_;
  const ComPtr<CComponents> components_ = MakeObject<CComponents>();
  ObjectList<ITVProgram> programs_;
};

/// A one-word property of any service; nothing when it lacks it.
std::optional<uint32_t> WordProperty(ITVService& service, const GUID& id);

}  // namespace zvmp
