// The object base. The library's classes are built on it, and so can a host's sinks and a module's objects be.
#pragma once

#include <atomic>
#include <new>
#include <tuple>
#include <utility>

#include "zvmp/unknown.h"

namespace zvmp {

/// The reference count and the answer to queries. Classes derive from `ComObject`, not from this.
class CUnknown {
 public:
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  /// Names the class, for someone with a debugger; may be null.
  const char16_t* ClassDescription() const { return description_; }

  /// Adds a reference unless the object is already being destroyed. See `TryRetain`.
  bool TryAddRef() {
    int32_t count = count_.load(std::memory_order_relaxed);
    while (count > 0 && !count_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
    }
    return count > 0;
  }

 protected:
  explicit CUnknown(const char16_t* description = nullptr) : description_(description) {}
  virtual ~CUnknown() = default;

  /// The interface for `iid`, or null. A class overrides this to answer a second id, or an interface in some states
  /// only.
  virtual void* FindInterface(const GUID&) { return nullptr; }

  HRESULT NonDelegatingQueryInterface(const GUID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    void* found = FindInterface(iid);
    if (found == nullptr) return E_NOINTERFACE;
    NonDelegatingAddRef();
    *out = found;
    return S_OK;
  }

  uint32_t NonDelegatingAddRef() {
    return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1);
  }

  uint32_t NonDelegatingRelease() {
    const int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) Destroy();
    return count > 0 ? static_cast<uint32_t>(count) : 0;
  }

 private:
  // A destructor that takes and drops a reference to its own object must not bring the count to 0 a second time.
  static constexpr int32_t kBeingDestroyed = INT32_MIN / 2;

  // Not inlined: the compiler cannot follow the count, and would warn of every use after a release.
  __attribute__((noinline)) void Destroy() {
    count_.store(kBeingDestroyed, std::memory_order_relaxed);
    delete this;
  }

  const char16_t* description_;
  std::atomic<int32_t> count_ = 1;
};

/// The base of a class that adds `Interfaces` to those of the object class `Base`, whose constructors it inherits.
/// Each interface is answered for its `kIid`; one without a `kIid` of its own is never answered.
template <typename Base, typename... Interfaces>
class ComExtension : public Base, public Interfaces... {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    return this->NonDelegatingQueryInterface(iid, out);
  }
  uint32_t AddRef() override { return this->NonDelegatingAddRef(); }
  uint32_t Release() override { return this->NonDelegatingRelease(); }

 protected:
  using Base::Base;

  void* FindInterface(const GUID& iid) override {
    void* found = Base::FindInterface(iid);
    if (found == nullptr && iid == IID_IUnknown) {
      return static_cast<IUnknown*>(static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*>(this));
    }
    ((found = found == nullptr && iid == Interfaces::kIid ? static_cast<Interfaces*>(this) : found), ...);
    return found;
  }
};

/// The base of an object with `Interfaces`. Its constructor takes the class description, if the class has one.
template <typename... Interfaces>
using ComObject = ComExtension<CUnknown, Interfaces...>;

/// A new object, whose only reference the result holds.
template <typename T, typename... Args>
ComPtr<T> MakeObject(Args&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

/// A reference for a thread that the object owns, or null once the object is being destroyed. The thread holds it
/// while it calls out, since the callee may release the last other one.
template <typename T>
ComPtr<T> TryRetain(T* object) {
  return object->TryAddRef() ? ComPtr<T>::Adopt(object) : nullptr;
}

/// Runs `operation` and answers its result, or a failure in place of an exception, which must not cross an
/// interface.
template <typename Operation>
HRESULT Guarded(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

/// The body of a factory: makes a `T` and asks it for `iid`. After a failure `*out` is null and nothing is left.
template <typename T, typename... Args>
HRESULT CreateInstance(const GUID& iid, void** out, Args&&... args) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return Guarded([&] { return MakeObject<T>(std::forward<Args>(args)...)->QueryInterface(iid, out); });
}

}  // namespace zvmp
