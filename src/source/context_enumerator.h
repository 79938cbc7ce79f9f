// Walks the manager's contexts.
#pragma once

#include "source/device_manager.h"

namespace zvmp::source {

/// Each operation reads the list as it is at one moment, and tells by its edition whether the position still
/// holds.
class CEnumSourceContext final : public ComObject<IEnumSourceContext> {
 public:
  CEnumSourceContext(ComPtr<CSourceDeviceManager> manager, uint32_t mask);

  HRESULT Clone(IEnumSourceContext** out) override;
  HRESULT Next(uint32_t count, ISourceContext** contexts, uint32_t* fetched) override;
  HRESULT Reset() override;
  HRESULT Skip(uint32_t count) override;
  HRESULT GetCount(uint32_t* count) override;

 private:
  struct Place {
    uint32_t edition = 0;
    size_t size = 0;
    size_t position = 0;
  };

  static Place StartOf(const ContextList& list) { return {list.edition, list.contexts.size(), 0}; }
  bool Matches(const CSourceContext& context) const { return (context.Description().type & mask_) == mask_; }

  const ComPtr<CSourceDeviceManager> manager_;
  const uint32_t mask_;
  Place place_;
};

}  // namespace zvmp::source
