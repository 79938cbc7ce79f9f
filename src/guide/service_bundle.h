// A list of services that is its own enumerator.
#pragma once

#include "guide/enumerator.h"

namespace zvmp {

class CServiceBundle final : public ComObject<IEnumTVServices> {
 public:
  /// Each by any of its interfaces.
  using Services = std::vector<ComPtr<IUnknown>>;

  explicit CServiceBundle(Services services = {}, uint32_t position = 0);

  HRESULT Clone(IEnumTVServices** out) override;
  HRESULT Next(uint32_t wanted, ITVService** items, uint32_t* fetched) override;
  HRESULT Reset() override;
  HRESULT Skip(uint32_t count) override;
  HRESULT GetCount(uint32_t* out) override;

  HRESULT Add(IUnknown* service, int32_t* index);
  /// Leaves the position where it is.
  HRESULT Remove(int32_t index);

 private:
  CriticalSection lock_;
  Services services_;
  ListCursor cursor_;
};

}  // namespace zvmp
