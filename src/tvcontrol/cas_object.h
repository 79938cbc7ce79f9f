// Where a control keeps the state of its source's conditional-access system for the host to read.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "zvmp/com_object.h"
#include "zvmp/conditional_access.h"

namespace zvmp {

/// The control's side of `ICAStatus`. A text setter copies up to the terminator, and at most `length` characters;
/// E_INVALIDARG for a null text or a length beyond the field.
struct ICAStatusSetup : IUnknown {
  static constexpr GUID kIid = MakeGuid("F6701FBA-FD40-4F12-B843-7D0242433586");

  virtual HRESULT SetText1(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT SetText2(const char16_t* text, uint32_t length) = 0;
  /// `changed`, which may be null, gets 1 when the code is not the one before, else 0.
  virtual HRESULT SetStatus(uint32_t code, uint32_t* changed) = 0;
};

struct ICAStatusExSetup : ICAStatusSetup {
  static constexpr GUID kIid = MakeGuid("4012DBBD-B363-4D7C-A5D8-A4D17D4123F6");

  virtual HRESULT SetShortText1(const char16_t* text, uint32_t length) = 0;
  virtual HRESULT SetShortText2(const char16_t* text, uint32_t length) = 0;
};

/// Any thread may call it. Only an extended object answers the two `Ex` interfaces.
class CCasObject final : public ComObject<ICAStatusEx, ICAStatusExSetup> {
 public:
  static constexpr uint32_t kShortTextLength = 20;

  explicit CCasObject(bool extended = false) : ComExtension(u"Zelvan CAS object"), extended_(extended) {}

  HRESULT GetText1(const char16_t** out) override { return Lend(text1_, out); }
  HRESULT GetText2(const char16_t** out) override { return Lend(text2_, out); }
  HRESULT GetStatus(uint32_t* code, char16_t* name, uint32_t size) override;
  HRESULT GetShortText1(const char16_t** out) override { return Lend(short_text1_, out); }
  HRESULT GetShortText2(const char16_t** out) override { return Lend(short_text2_, out); }

  HRESULT SetText1(const char16_t* text, uint32_t length) override { return Store(text1_, text, length); }
  HRESULT SetText2(const char16_t* text, uint32_t length) override { return Store(text2_, text, length); }
  HRESULT SetStatus(uint32_t code, uint32_t* changed) override;
  HRESULT SetShortText1(const char16_t* text, uint32_t length) override {
    return Store(short_text1_, text, length);
  }
  HRESULT SetShortText2(const char16_t* text, uint32_t length) override {
    return Store(short_text2_, text, length);
  }

 private:
  struct Field {
    uint32_t longest_given;
    uint32_t longest_kept;
    std::u16string text;
  };

  void* FindInterface(const GUID& iid) override;
  HRESULT Lend(const Field& field, const char16_t** out);
  HRESULT Store(Field& field, const char16_t* text, uint32_t length);

  const bool extended_;
  std::atomic<uint32_t> status_ = CA_STATUS_OK;
  std::mutex mutex_;
  Field text1_ = {kMaxPath, kMaxPath - 1};
  Field text2_ = {kMaxPath, kMaxPath - 1};
  Field short_text1_ = {kShortTextLength, kShortTextLength};
  Field short_text2_ = {kShortTextLength, kShortTextLength};
  std::set<std::u16string> lent_texts_;  // The host may be reading one while the control stores the next.
};

/// An extended object for the id of either `Ex` interface, and a plain one for any other.
HRESULT CreateCasObject(const GUID& iid, ICAStatus** out);

}  // namespace zvmp
