/*
 * Stores an alert's texts in the encoding they came in and converts them when they are read.
 * `Store` labels each text with the encoding set at that moment, so `SetEncoding` has to come
 * before the text it describes. A reader gets the text as stored or widened to UTF-16; other
 * conversions are not implemented.
 */
#include "tvcontrol/alerts/language_descriptor.h"

#include <cstring>

#include "framework/accessors.h"
#include "platform/text.h"

namespace zvmp {
namespace {

using StoredText = CEasLanguageDescriptor::StoredText;

size_t CharacterSize(EasEncoding encoding) {
  return encoding == EasEncoding::kUtf16 ? sizeof(char16_t) : sizeof(char);
}

// Lengths count the stored characters, including the closing zeros, unlike in `CopyWidened`. A
// null buffer only asks for the length.
HRESULT CopyAsStored(const StoredText& text, void* buffer, uint32_t room, uint32_t& length) {
  const auto characters = static_cast<uint32_t>(text.bytes.size() / CharacterSize(text.encoding));
  if (buffer != nullptr) {
    if (characters > room) return E_INVALIDARG;
    std::memcpy(buffer, text.bytes.data(), text.bytes.size());
  }
  length = characters;
  return S_OK;
}

HRESULT CopyWidened(const StoredText& text, char16_t* buffer, uint32_t room, uint32_t& length) {
  const CodePage page =
      text.encoding == EasEncoding::kSimplifiedChinese ? CodePage::kSimplifiedChinese : CodePage::kSystem;
  // Decoding gets only a pointer, so it relies on the zero that `Store` leaves at the end. A
  // failed conversion and an empty text both end in E_FAIL.
  const std::u16string wide = DecodeText(page, AsText(text.bytes).data()).value_or(u"");
  if (wide.empty() || (buffer != nullptr && wide.size() >= room)) return E_FAIL;
  if (buffer != nullptr) CopyText(wide, {buffer, room});
  length = static_cast<uint32_t>(wide.size());
  return S_OK;
}

HRESULT ConvertEasText(const StoredText& text, EasEncoding wanted, void* buffer, uint32_t* length) {
  if (length == nullptr) return E_INVALIDARG;
  // Cleared first, so a failure leaves the length at 0.
  const uint32_t room = std::exchange(*length, 0);
  if (text.bytes.empty()) return S_FALSE;
  if (wanted == text.encoding) return CopyAsStored(text, buffer, room, *length);
  if (wanted == EasEncoding::kUtf16) return CopyWidened(text, static_cast<char16_t*>(buffer), room, *length);
  return E_NOTIMPL;
}

}  // namespace

HRESULT CEasLanguageDescriptor::GetLanguageCode(EasEncoding wanted, void* buffer, uint32_t* length) {
  return Guarded([&] { return ConvertEasText(language_.Get(), wanted, buffer, length); });
}

HRESULT CEasLanguageDescriptor::GetText(EasEncoding wanted, void* buffer, uint32_t* length) {
  return Guarded([&] { return ConvertEasText(message_.Get(), wanted, buffer, length); });
}

HRESULT CEasLanguageDescriptor::GetText3(EasEncoding wanted, void* buffer, uint32_t* length) {
  return Guarded([&] { return ConvertEasText(third_text_.Get(), wanted, buffer, length); });
}

HRESULT CEasLanguageDescriptor::SetEncoding(EasEncoding encoding) {
  encoding_ = encoding;
  return S_OK;
}

HRESULT CEasLanguageDescriptor::SetTag(uint32_t tag) {
  tag_ = tag;
  return S_OK;
}

HRESULT CEasLanguageDescriptor::GetTag(uint32_t* out) { return StoreOut(out, tag_, E_INVALIDARG); }

HRESULT CEasLanguageDescriptor::Store(Shared<StoredText>& place, const void* text, uint32_t length) {
  if (text == nullptr || length == 0) return E_INVALIDARG;
  // Read once, so that the character size and the stored label agree even if the encoding is
  // changed meanwhile.
  const EasEncoding encoding = encoding_;
  const size_t step = CharacterSize(encoding);
  if (length > SIZE_MAX / step) return E_OUTOFMEMORY;
  return Guarded([&] {
    Bytes bytes(length * step);
    const auto* source = static_cast<const uint8_t*>(text);
    // Copying stops at the first zero character or one short of the end, so the last character
    // stays zero: "ABCD" with length 4 keeps "ABC". Both bytes of a UTF-16 character are tested,
    // as U+0100 has one zero byte.
    size_t used = 0;
    while (used + step < bytes.size() && (source[used] != 0 || source[used + step - 1] != 0)) used += step;
    std::memcpy(bytes.data(), source, used);
    place.Set({encoding, std::move(bytes)});
    return S_OK;
  });
}

}  // namespace zvmp
