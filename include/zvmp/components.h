// The elementary streams of a service. Any thread may call these objects. A null pointer gives E_POINTER unless the
// operation says otherwise.
#pragma once

#include "zvmp/component_category.h"
#include "zvmp/enumerator.h"

namespace zvmp {

inline constexpr GUID IID_IComponentType = MakeGuid("ABE91EE0-E0C2-4ACF-B5E6-AEDF551F9E28");
inline constexpr GUID IID_IComponent = MakeGuid("9584C125-B609-46B9-AF62-400F4EA85E55");
inline constexpr GUID IID_IComponents = MakeGuid("1124C37B-C00F-4CB1-A5CF-DEE584A3500D");
inline constexpr GUID IID_IEnumComponents = MakeGuid("359CA6A3-258D-4AB9-83EC-D785F6DCFA43");

/// An id, a number or a PID that is not known.
inline constexpr uint32_t kNoId = 0xFFFFFFFF;

/// Values of a component's selection flag.
inline constexpr uint32_t kComponentSelected = 0;
inline constexpr uint32_t kComponentNotSelected = 1;
inline constexpr uint32_t kComponentSelectionUnset = 2;

/// A stream that was broadcast without a component tag has its PID with this bit as its tag.
inline constexpr uint32_t kTagFromPid = 0x80000000;

/// The data block of a caption or superimpose component is an `int32_t`: the chosen language, or at first this.
inline constexpr int32_t kCaptionNotChosen = -2;

/// The data block of a DVB subtitle component (EN 300 468, 6.2.41).
struct SubtitleComponentData {
  char language[4] = {};
  uint32_t type = 0;
  uint16_t composition_page = 0;
  uint16_t ancillary_page = 0;
};
static_assert(sizeof(SubtitleComponentData) == 12);

/// What a component carries. It is a value: components take and hand out copies.
struct IComponentType : IUnknown {
  static constexpr GUID kIid = IID_IComponentType;

  virtual HRESULT Clone(IComponentType** out) = 0;
  virtual HRESULT GetCategory(ComponentCategory* out) = 0;
  /// The library leaves these two zero.
  virtual HRESULT GetTypeGuid1(GUID* out) = 0;
  virtual HRESULT GetTypeGuid2(GUID* out) = 0;
  /// The codec, from media_subtypes.h; zero for none.
  virtual HRESULT GetSubtype(GUID* out) = 0;
  virtual HRESULT SetCategory(ComponentCategory category) = 0;
  virtual HRESULT SetTypeGuid1(const GUID* guid) = 0;
  virtual HRESULT SetTypeGuid2(const GUID* guid) = 0;
  virtual HRESULT SetSubtype(const GUID* guid) = 0;
};

/// One stream. When the broadcast changes it, the object stays the same and its values change.
struct IComponent : IUnknown {
  static constexpr GUID kIid = IID_IComponent;

  virtual HRESULT Clone(IComponent** out) = 0;
  /// A packed ISO 639 code, the first letter in the low byte.
  virtual HRESULT GetLanguage(uint32_t* out) = 0;
  /// Unlike other text getters it needs a buffer, and answers S_OK also when it cut the name or there is none.
  virtual HRESULT GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual HRESULT GetSelection(uint32_t* out) = 0;
  /// Sets the flag only; the TV source control is what switches streams.
  virtual HRESULT SetSelection(uint32_t selection) = 0;
  /// A copy; E_POINTER when the component has no type.
  virtual HRESULT GetType(IComponentType** out) = 0;
  virtual HRESULT GetPcrPid(uint32_t* out) = 0;
  virtual HRESULT GetPid(uint32_t* out) = 0;
  virtual HRESULT GetServiceKey(uint32_t* out) = 0;
  /// The component's own block, or null and 0. It stays valid and unchanged as long as the component lives.
  virtual HRESULT GetData(const uint8_t** data, int32_t* size) = 0;
  virtual HRESULT GetTag(uint32_t* out) = 0;
  virtual HRESULT SetLanguage(uint32_t language) = 0;
  /// Copies at most `length` characters; E_INVALIDARG for a length below 1.
  virtual HRESULT SetName(const char16_t* text, int32_t length) = 0;
  virtual HRESULT SetType(IComponentType* type) = 0;
  virtual HRESULT SetPcrPid(uint32_t pid) = 0;
  virtual HRESULT SetPid(uint32_t pid) = 0;
  virtual HRESULT SetServiceKey(uint32_t key) = 0;
  /// Copies the block; E_POINTER also for a size below 1.
  virtual HRESULT SetData(const void* data, int32_t size) = 0;
  virtual HRESULT SetTag(uint32_t tag) = 0;
  /// 1 when the tags, both PIDs, the service keys and the types are equal, else 0. E_INVALIDARG for null.
  virtual HRESULT IsEqual(IComponent* other, uint32_t* equal) = 0;
  /// E_INVALIDARG unless `source` is one of the library's components.
  virtual HRESULT CopyFrom(IComponent* source) = 0;
};

struct IEnumComponents : IEnumerator<IEnumComponents, IComponent> {
  static constexpr GUID kIid = IID_IEnumComponents;
};

/// An ordered list that keeps its components. An index out of range, or a category above `kData`, gives
/// E_INVALIDARG.
struct IComponents : IUnknown {
  static constexpr GUID kIid = IID_IComponents;

  virtual HRESULT Add(IComponent* component, int32_t* index) = 0;
  /// Another list of the same components.
  virtual HRESULT Clone(IComponents** out) = 0;
  virtual HRESULT EnumComponents(IEnumComponents** out) = 0;
  virtual HRESULT GetCount(int32_t* out) = 0;
  virtual HRESULT GetItem(int32_t index, IComponent** out) = 0;
  virtual HRESULT InsertAt(int32_t index, IComponent* component) = 0;
  virtual HRESULT RemoveAt(int32_t index) = 0;
  /// Walks those that now have the category, or no type; S_FALSE when there are none. E_INVALIDARG for null.
  virtual HRESULT EnumCategory(ComponentCategory category, IEnumComponents** out) = 0;
  /// The first with the tag; E_FAIL when there is none. E_INVALIDARG for null.
  virtual HRESULT FindByTag(uint32_t tag, IComponent** out, int32_t* index) = 0;
  virtual HRESULT RemoveCategory(ComponentCategory category) = 0;
};

}  // namespace zvmp
