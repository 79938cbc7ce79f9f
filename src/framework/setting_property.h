// The settings of the player and of the TV source controls: each a value and what constrains it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "zvmp/result.h"

namespace zvmp {

/// A setting knows neither its id nor a lock, and never applies itself: its owner's settings interface does all
/// that. An operation that does not fit the kind answers E_NOINTERFACE, and a refused value changes nothing.
class CSettingProperty {
 public:
  enum class Kind { kInteger = 1, kList = 2, kString = 3 };
  /// Makes the owner act on the present value.
  using ApplyFunction = std::function<HRESULT()>;

  virtual ~CSettingProperty() = default;

  Kind GetKind() const { return kind_; }
  bool CanApply() const { return apply_ != nullptr; }
  /// E_FAIL without an apply function.
  HRESULT Apply() const { return CanApply() ? apply_() : E_FAIL; }

  /// `size` is 4 for a number; for a text it counts characters, the terminator among them.
  virtual HRESULT GetValue(void* out, uint32_t size) const = 0;
  virtual HRESULT SetValue(const void* value, uint32_t size) = 0;
  virtual HRESULT GetRange(int32_t* /*minimum*/, int32_t* /*maximum*/, int32_t* /*fallback*/) const {
    return E_NOINTERFACE;
  }
  virtual HRESULT GetValueList(int32_t /*capacity*/, uint32_t* /*values*/, int32_t* /*count*/) const {
    return E_NOINTERFACE;
  }
  virtual HRESULT GetMaxLength(uint32_t* /*out*/) const { return E_NOINTERFACE; }

 protected:
  CSettingProperty(Kind kind, ApplyFunction apply) : kind_(kind), apply_(std::move(apply)) {}

 private:
  Kind kind_;
  ApplyFunction apply_;
};

/// What the two kinds that hold a number share.
class CNumberProperty : public CSettingProperty {
 public:
  int32_t Value() const { return value_; }

  HRESULT GetValue(void* out, uint32_t size) const override;
  /// E_FAIL for a value that is not allowed.
  HRESULT SetValue(const void* value, uint32_t size) override;

 protected:
  using CSettingProperty::CSettingProperty;
  virtual bool Allows(int32_t value) const = 0;

  int32_t value_ = 0;
  bool changed_ = false;
};

class CIntRangeProperty final : public CNumberProperty {
 public:
  explicit CIntRangeProperty(ApplyFunction apply = nullptr) : CNumberProperty(Kind::kInteger, std::move(apply)) {}

  /// A value that was set and still fits is kept; otherwise the value becomes the default, `fallback`.
  HRESULT SetRange(int32_t minimum, int32_t maximum, int32_t fallback);
  HRESULT GetRange(int32_t* minimum, int32_t* maximum, int32_t* fallback) const override;

 private:
  bool Allows(int32_t value) const override { return value >= minimum_ && value <= maximum_; }

  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  int32_t fallback_ = 0;
};

class CValueListProperty final : public CNumberProperty {
 public:
  explicit CValueListProperty(ApplyFunction apply = nullptr) : CNumberProperty(Kind::kList, std::move(apply)) {}

  /// `current` need not be one of the values.
  HRESULT SetValues(std::span<const uint32_t> values, uint32_t current);
  /// `*count` enters as the room in `values` and leaves as the list's length; S_FALSE when that is more.
  HRESULT GetValueList(int32_t capacity, uint32_t* values, int32_t* count) const override;

 private:
  bool Allows(int32_t value) const override;

  std::vector<uint32_t> values_;
};

class CStringProperty final : public CSettingProperty {
 public:
  explicit CStringProperty(ApplyFunction apply = nullptr) : CSettingProperty(Kind::kString, std::move(apply)) {}

  const std::u16string& Text() const { return text_; }

  /// Empties the text. Until this is called the value can be neither read nor set (E_FAIL).
  HRESULT SetMaxLength(uint32_t max_length);
  HRESULT GetMaxLength(uint32_t* out) const override;
  /// E_OUTOFMEMORY when the text and its terminator do not fit.
  HRESULT GetValue(void* out, uint32_t size) const override;
  /// E_FAIL when `size` is above the maximum length.
  HRESULT SetValue(const void* value, uint32_t size) override;

 private:
  std::u16string text_;
  uint32_t max_length_ = 0;
  bool usable_ = false;
};

}  // namespace zvmp
