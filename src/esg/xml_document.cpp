#include "esg/xml_document.h"

#include <exception>
#include <memory>
#include <new>

#include <expat.h>

#include "esg/ascii.h"

namespace zvmp::esg {

class XmlDocument::Builder {
 public:
  Builder(XmlDocument& document, Budget& budget) : document_(document), budget_(budget) {
    if (!parser_) throw std::bad_alloc();
    // No handler for external entities: a broadcast must not make us open anything.
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), Handler<&Builder::Open, const char*, const char**>,
                          Handler<&Builder::Close, const char*>);
    XML_SetCharacterDataHandler(parser_.get(), Handler<&Builder::Gather, const char*, int>);
  }

  void Parse(std::string_view text) {
    text = text.substr(0, kMaxContainerBytes);
    document_.characters_.reserve(std::min(text.size(), kUsualBytes));
    document_.elements_.reserve(kUsualElements);
    document_.attributes_.reserve(kUsualElements);
    open_.reserve(kUsualElements);
    document_.elements_.emplace_back();
    open_.emplace_back();
    if (XML_Parse(parser_.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
      document_.error_ = Error{XML_ErrorString(XML_GetErrorCode(parser_.get())),
                               static_cast<int>(XML_GetCurrentLineNumber(parser_.get()))};
    }
    if (exception_) std::rethrow_exception(exception_);
    while (!open_.empty()) Close(nullptr);
  }

 private:
  static constexpr size_t kUsualBytes = 4096;
  static constexpr size_t kUsualElements = 24;

  struct OpenElement {
    uint32_t index = 0;
    /// Where its character data begins in `gathered_`.
    size_t text_start = 0;
  };

  /// Calls a step, which answers whether to go on. Nothing may be thrown through Expat, and Expat may still call
  /// after it was told to stop.
  template <auto Step, typename... Arguments>
  static void Handler(void* user_data, Arguments... arguments) {
    Builder& self = *static_cast<Builder*>(user_data);
    if (self.stopped_) return;
    try {
      if ((self.*Step)(arguments...)) return;
    } catch (...) {
      self.exception_ = std::current_exception();
    }
    self.stopped_ = true;
    XML_StopParser(self.parser_.get(), XML_FALSE);
  }

  bool Open(const char* name, const char** attributes) {
    ElementEntry element{.first_attribute = static_cast<uint32_t>(document_.attributes_.size())};
    if (!budget_.TakeNode() || !Take(name, element.name)) return false;
    for (; *attributes; attributes += 2, ++element.attribute_count) {
      AttributeEntry& attribute = document_.attributes_.emplace_back();
      if (!Take(attributes[0], attribute.name) || !Take(attributes[1], attribute.value)) return false;
    }
    open_.push_back({static_cast<uint32_t>(document_.elements_.size()), gathered_.size()});
    document_.elements_.push_back(element);
    return true;
  }

  bool Gather(const char* piece, int size) {
    if (!budget_.TakeBytes(static_cast<size_t>(size))) return false;
    gathered_.append(piece, static_cast<size_t>(size));
    return true;
  }

  bool Close(const char* /*name*/) {
    const auto [index, text_start] = open_.back();
    ElementEntry& element = document_.elements_[index];
    element.end = static_cast<uint32_t>(document_.elements_.size());
    const std::string_view text = std::string_view(gathered_).substr(text_start);
    if (!TrimFront(text).empty()) element.text = Keep(text);
    gathered_.resize(text_start);
    open_.pop_back();
    return true;
  }

  bool Take(std::string_view text, Piece& piece) {
    if (!budget_.TakeBytes(text.size())) return false;
    piece = Keep(text);
    return true;
  }

  Piece Keep(std::string_view text) {
    const Piece piece{static_cast<uint32_t>(document_.characters_.size()), static_cast<uint32_t>(text.size())};
    document_.characters_ += text;
    return piece;
  }

  XmlDocument& document_;
  Budget& budget_;
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser_{XML_ParserCreate(nullptr),
                                                                             XML_ParserFree};
  std::vector<OpenElement> open_;
  /// The character data of the open elements, outermost first.
  std::string gathered_;
  bool stopped_ = false;
  std::exception_ptr exception_;
};

XmlDocument::XmlDocument(std::string_view text, Budget& budget) { Builder(*this, budget).Parse(text); }

std::string_view XmlElement::Text() const { return Trim(RawText()); }

std::string_view XmlElement::AttributeName(size_t position) const {
  return document_->View(document_->attributes_[document_->elements_[index_].first_attribute + position].name);
}

std::string_view XmlElement::AttributeValue(size_t position) const {
  return document_->View(document_->attributes_[document_->elements_[index_].first_attribute + position].value);
}

std::optional<std::string_view> XmlElement::Attribute(std::string_view name) const {
  const auto& element = document_->elements_[index_];
  for (uint32_t i = 0; i < element.attribute_count; ++i) {
    const auto& attribute = document_->attributes_[element.first_attribute + i];
    if (document_->View(attribute.name) == name) return document_->View(attribute.value);
  }
  return std::nullopt;
}

}  // namespace zvmp::esg
