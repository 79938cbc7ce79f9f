// An alert's message in one language.
#pragma once

#include <atomic>

#include "framework/lock.h"
#include "platform/bytes.h"
#include "zvmp/alert.h"
#include "zvmp/com_object.h"

namespace zvmp {

// Keeps three texts of an alert, its encoding and a tag. The three text setters share Store and
// differ only in the slot they pass, so a change to how text is taken in belongs there. Each
// stored text carries an encoding of its own beside its bytes, apart from the current one in
// encoding_, and each reader names the encoding it wants.
class CEasLanguageDescriptor final : public ComObject<IEasLanguageDescriptor, IEasLanguageDescriptorSetup> {
 public:
  CEasLanguageDescriptor() : ComExtension(u"Zelvan EAS Language Descriptor Object") {}

  HRESULT GetLanguageCode(EasEncoding wanted, void* buffer, uint32_t* length) override;
  HRESULT GetText(EasEncoding wanted, void* buffer, uint32_t* length) override;

  HRESULT SetEncoding(EasEncoding encoding) override;
  HRESULT SetLanguageCode(const void* text, uint32_t length) override { return Store(language_, text, length); }
  HRESULT SetText(const void* text, uint32_t length) override { return Store(message_, text, length); }
  HRESULT SetText3(const void* text, uint32_t length) override { return Store(third_text_, text, length); }
  HRESULT GetText3(EasEncoding wanted, void* buffer, uint32_t* length) override;
  HRESULT SetTag(uint32_t tag) override;
  HRESULT GetTag(uint32_t* out) override;

  struct StoredText {
    EasEncoding encoding = EasEncoding::kUtf16;
    Bytes bytes;  ///< As long as the length given, and zero from the terminator on; empty when never set.
  };

 private:
  HRESULT Store(Shared<StoredText>& place, const void* text, uint32_t length);

  // Separate from the encoding inside each StoredText.
  std::atomic<EasEncoding> encoding_ = EasEncoding::kUtf16;
  Shared<StoredText> language_;
  Shared<StoredText> message_;
  Shared<StoredText> third_text_;
  // Starts at 0, and no flag beside it records whether SetTag was ever called.
  std::atomic<uint32_t> tag_ = 0;
};

}  // namespace zvmp
