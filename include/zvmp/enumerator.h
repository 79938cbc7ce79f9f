// How the lists of the program guide are walked.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

/// A position in a list that the enumerator keeps alive but does not copy. It takes the list's length when it is
/// made and at `Reset`. One enumerator is for one thread at a time; its list may change meanwhile.
template <typename Self, typename ItemType>
struct IEnumerator : IUnknown {  // NOLINT(bugprone-crtp-constructor-accessibility): an interface
  using Item = ItemType;

  /// An independent enumerator at the same position.
  virtual HRESULT Clone(Self** out) = 0;
  /// Hands out up to `wanted` items, each with a reference; S_FALSE when there were fewer. `fetched` may be null
  /// when one item is wanted. E_FAIL, with nothing handed out, when the list has become shorter: `Reset` and start
  /// again.
  virtual HRESULT Next(uint32_t wanted, Item** items, uint32_t* fetched) = 0;
  virtual HRESULT Reset() = 0;
  /// S_FALSE, without moving, when fewer than `count` items are left.
  virtual HRESULT Skip(uint32_t count) = 0;
  virtual HRESULT GetCount(uint32_t* out) = 0;
};

}  // namespace zvmp
