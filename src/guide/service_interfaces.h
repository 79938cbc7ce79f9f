// A standard's interfaces begin with operations that the service already has. These bases add such an interface to
// a service class and lead those operations to the class's own; what the derived class overrides then holds for
// every interface of the object.
#pragma once

#include "zvmp/com_object.h"
#include "zvmp/guide.h"

namespace zvmp {

/// For an interface derived from `ServiceReading`.
template <typename Base, typename Interface>
class WithServiceReading : public ComExtension<Base, Interface> {
 public:
  // The qualified call goes straight to the base's body. An unqualified one would be dispatched to
  // the final override, which may be this very function, and would then never end. One function
  // here overrides each inherited virtual function of its signature, whether it comes by way of
  // `Base` or of `Interface`.
  HRESULT GetLocator(TuneLocator* out) override { return Base::GetLocator(out); }
  HRESULT GetName(char16_t* buffer, uint32_t* length) override { return Base::GetName(buffer, length); }
  HRESULT GetText2(char16_t* buffer, uint32_t* length) override { return Base::GetText2(buffer, length); }
  HRESULT GetAccessState(uint32_t* out) override { return Base::GetAccessState(out); }
  HRESULT EnumPrograms(IEnumTVPrograms** out) override { return Base::EnumPrograms(out); }
  HRESULT GetNumber(uint32_t* out) override { return Base::GetNumber(out); }
  HRESULT GetServiceType(uint32_t* out) override { return Base::GetServiceType(out); }
  HRESULT GetText3(char16_t* buffer, uint32_t* length) override { return Base::GetText3(buffer, length); }
  // `Base::` finds the nearest body upwards, which may be another of these forwarders when several
  // interfaces are stacked; the call then passes through each in turn.
  HRESULT GetProperty(const GUID& id, void* value, uint32_t* size) override {
    return Base::GetProperty(id, value, size);
  }
  HRESULT IsSameService(ITVService* other, uint32_t* same) override { return Base::IsSameService(other, same); }
  HRESULT GetLogo(IServiceLogo** out) override { return Base::GetLogo(out); }
  HRESULT GetBundle(IEnumTVServices** out) override { return Base::GetBundle(out); }
};

/// For an interface derived from `ServiceSetup`.
template <typename Base, typename Interface>
class WithServiceSetup : public ComExtension<Base, Interface> {
 public:
  // `CTSTVService` overrides this and the refresh below. Its bodies then answer whichever
  // interface the caller holds.
  HRESULT FillFromStore(const char16_t* base_text, ServiceStore* store, int32_t index) override {
    return Base::FillFromStore(base_text, store, index);
  }
  HRESULT RefreshFromStore(ServiceStore* store, int32_t index, uint32_t* flags, uint32_t rebuild) override {
    return Base::RefreshFromStore(store, index, flags, rebuild);
  }
  // COM callers reach a function by its place in the interface's table, so the reserved operations
  // need a body as well; the base's answers.
  HRESULT Reserved1() override { return Base::Reserved1(); }
  HRESULT Reserved2() override { return Base::Reserved2(); }
  HRESULT Clone(ITVService** out) override { return Base::Clone(out); }
  HRESULT AddLocator(const TuneLocator* locator) override { return Base::AddLocator(locator); }
  HRESULT SetPrimaryLocator(const TuneLocator* locator) override { return Base::SetPrimaryLocator(locator); }
  // `CTSTVService` stores the transport stream's name here and the service's own name through
  // `SetText2`.
  HRESULT SetName(const char16_t* text, uint32_t length) override { return Base::SetName(text, length); }
  // `CTSTVService` finds its entry in a session by this number, so a change here also changes
  // which entry a refresh with `kOwnEntry` reads.
  HRESULT SetNumber(uint32_t number) override { return Base::SetNumber(number); }
  HRESULT SetServiceType(uint32_t type) override { return Base::SetServiceType(type); }
  HRESULT SetText2(const char16_t* text, uint32_t length) override { return Base::SetText2(text, length); }
  HRESULT SetAccessState(uint32_t state) override { return Base::SetAccessState(state); }
  HRESULT Reserved3() override { return Base::Reserved3(); }
  HRESULT EnumComponents(IEnumComponents** out) override { return Base::EnumComponents(out); }
  HRESULT GetLocatorContext(uint32_t* out) override { return Base::GetLocatorContext(out); }
  HRESULT GetComponents(IComponents** out) override { return Base::GetComponents(out); }
  // `CTSTVService::SetProperty` passes on to this what it does not take itself.
  HRESULT SetProperty(const GUID& id, const void* value, uint32_t size) override {
    return Base::SetProperty(id, value, size);
  }
  HRESULT AddToBundle1(IUnknown* service) override { return Base::AddToBundle1(service); }
  HRESULT DropBundle1() override { return Base::DropBundle1(); }
  HRESULT AddToBundle2(IUnknown* service) override { return Base::AddToBundle2(service); }
  HRESULT DropBundle2() override { return Base::DropBundle2(); }
};

/// For an interface derived from `TsServiceSetup`, all but `GetPidList`.
template <typename Base, typename Interface>
class WithTsServiceSetup : public WithServiceSetup<Base, Interface> {
 public:
  // `CTSTVService` keeps the transport stream id as id 1 and the original network id as id 2.
  // `GetPidList` is left to the deriving class, because a forwarder would not compile over a base
  // that lacks it.
  HRESULT GetId1(uint32_t* out) override { return Base::GetId1(out); }
  HRESULT SetId1(uint32_t id) override { return Base::SetId1(id); }
  HRESULT GetId2(uint32_t* out) override { return Base::GetId2(out); }
  HRESULT SetId2(uint32_t id) override { return Base::SetId2(id); }
  // Holds the PID of the PMT in `CTSTVService`. It is no part of the locator text, and each fill
  // or refresh sets it anew.
  HRESULT GetId3(uint32_t* out) override { return Base::GetId3(out); }
  HRESULT SetId3(uint32_t id) override { return Base::SetId3(id); }
};

}  // namespace zvmp
