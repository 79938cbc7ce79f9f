// Reference counting and interface queries: the rules that hold for every object of the library.
//
// Ownership. A pointer that an operation stores through an out argument carries one reference, which the caller
// releases. An object that keeps a pointer it was given takes a reference of its own. ComPtr does both.
//
// Text. A getter takes (buffer, in/out length in characters, without the terminator) and sets the length to the
// text's. With a null buffer it does only that. A buffer that is too short gets what fits, terminated, and the
// answer is S_FALSE. A null length, or a text that the object does not have, gives E_POINTER.
#pragma once

#include <concepts>
#include <cstddef>
#include <utility>

#include "zvmp/types.h"

namespace zvmp {

inline constexpr GUID IID_IUnknown = MakeGuid("00000000-0000-0000-C000-000000000046");

/// The first three operations of every interface. Any thread may call them.
struct IUnknown {
  static constexpr GUID kIid = IID_IUnknown;

  /// E_POINTER for a null `out`; E_NOINTERFACE, with `out` untouched, for an interface that the object lacks.
  /// `IID_IUnknown` gives the same pointer through every interface of an object.
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  /// Both answer the new count. The release that brings it to 0 destroys the object, on the releasing thread.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

/// Holds one reference.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  /// Takes a reference of its own.
  ComPtr(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(other.Detach()) {}
  template <typename U>
    requires std::convertible_to<U*, T*>
  ComPtr(ComPtr<U> other) : object_(other.Detach()) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  /// Takes over a reference that the caller holds.
  static ComPtr Adopt(T* object) {
    ComPtr adopted;
    adopted.object_ = object;
    return adopted;
  }
  /// Hands the reference to the caller.
  [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }
  void Reset() {
    if (T* object = Detach()) object->Release();
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  friend bool operator==(const ComPtr& a, const T* b) { return a.object_ == b; }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.object_ == b.object_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

  /// Lets go, and gives the place for an out argument to fill: `guide->EnumServices(services.Put())`.
  T** Put() {
    Reset();
    return &object_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  /// The object's interface `U`; null when it has none.
  template <typename U>
  ComPtr<U> As() const {
    void* found = nullptr;
    if (object_ == nullptr || Failed(object_->QueryInterface(U::kIid, &found))) return nullptr;
    return ComPtr<U>::Adopt(static_cast<U*>(found));
  }

 private:
  T* object_ = nullptr;
};

/// The interface `U` of an object that may be null; null when it has none.
template <typename U, typename T>
ComPtr<U> Query(T* object) {
  return ComPtr<T>(object).template As<U>();
}

}  // namespace zvmp
