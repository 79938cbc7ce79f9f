// An interface that a member of an object implements.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

/// Shares its owner's count and identity, and so lives as long as the owner does. No query gives it.
template <typename Interface>
class ComPart : public Interface {
 public:
  explicit ComPart(IUnknown& owner) : owner_(owner) {}

  HRESULT QueryInterface(const GUID& iid, void** out) override { return owner_.QueryInterface(iid, out); }
  uint32_t AddRef() override { return owner_.AddRef(); }
  uint32_t Release() override { return owner_.Release(); }

 protected:
  ~ComPart() = default;

 private:
  IUnknown& owner_;
};

}  // namespace zvmp
