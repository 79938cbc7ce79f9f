// The measurements of a signal test.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

inline constexpr GUID IID_IValueItem = MakeGuid("47D36463-FC9D-4A9D-A43F-E7D0C955B4EC");
inline constexpr GUID IID_IValueItemAlias = MakeGuid("3B927B34-669C-4600-99C9-B8CFD82D858E");
inline constexpr GUID IID_IItemCollection = MakeGuid("CBAE7C2E-470C-43F6-A0F5-D23445EECD57");
inline constexpr GUID IID_IItemCollectionAlias = MakeGuid("CF7825DC-5B9D-40AE-B44A-D260B4AEFF49");

/// Values 0 and 1 of an item that no measurement was put into; values 2 and 3 are then 0.
inline constexpr uint32_t kValueNotMeasured = 100000000;

/// Four values, whose meaning is the tuner driver's. A getter answers E_INVALIDARG for a null `out`.
struct IValueItem : IUnknown {
  static constexpr GUID kIid = IID_IValueItem;

  virtual HRESULT Get0(uint32_t* out) = 0;
  virtual HRESULT Get1(uint32_t* out) = 0;
  virtual HRESULT Get2(uint32_t* out) = 0;
  virtual HRESULT Get3(uint32_t* out) = 0;
  virtual HRESULT Set0(uint32_t value) = 0;
  virtual HRESULT Set1(uint32_t value) = 0;
  virtual HRESULT Set2(uint32_t value) = 0;
  virtual HRESULT Set3(uint32_t value) = 0;
};

/// Items in the order they were added. A null argument or an index out of range gives E_INVALIDARG.
struct IItemCollection : IUnknown {
  static constexpr GUID kIid = IID_IItemCollection;

  virtual HRESULT GetCount(uint32_t* out) = 0;
  /// `*out` is null after a failure; E_NOINTERFACE when the item is no value item.
  virtual HRESULT GetItem(uint32_t index, IValueItem** out) = 0;
  /// Keeps the item.
  virtual HRESULT Add(IUnknown* item) = 0;
};

}  // namespace zvmp
