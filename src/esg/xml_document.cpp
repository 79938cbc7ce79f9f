/*
 * Parses XML with Expat into flat arrays instead of linked nodes. Builder's handlers append
 * elements, attributes and characters to an XmlStorage and charge a budget, while a stack of open
 * elements marks where the text of each begins. A fault or a spent budget ends the document early,
 * with an error recorded and the elements read so far kept. An XmlParser can serve one document
 * after another, lending its Expat parser and its spare storage.
 */
#include "esg/xml_document.h"

#include <exception>
#include <new>
#include <utility>

#include <expat.h>

#include "esg/ascii.h"
#include "platform/random.h"

namespace zvmp::esg {

void XmlStorage::Clear() {
  characters.clear();
  elements.clear();
  attributes.clear();
  open.clear();
  gathered.clear();
}

XmlParser::~XmlParser() {
  if (parser_) XML_ParserFree(parser_);
}

XML_Parser XmlParser::Start() {
  if (!parser_) {
    // A new parser draws its own salt on its first document.
    parser_ = XML_ParserCreate(nullptr);
    if (!parser_) throw std::bad_alloc();
    return parser_;
  }
  // After a reset, Expat would draw one again unless given one.
  if (!XML_ParserReset(parser_, nullptr)) throw std::bad_alloc();
  // Drawn once and kept for later documents. It has to be set after the reset and before parsing
  // starts; without a random word, Expat draws its own.
  if (!salt_) salt_ = platform::RandomWord();
  if (salt_) XML_SetHashSalt(parser_, static_cast<unsigned long>(*salt_));
  return parser_;
}

class XmlDocument::Builder {
 public:
  Builder(XmlStorage& storage, std::optional<Error>& error, Budget& budget, XML_Parser parser)
      : storage_(storage), error_(error), budget_(budget), parser_(parser) {
    // No handler for external entities: a broadcast must not make us open anything.
    XML_SetUserData(parser_, this);
    // Set for each document, because a reset clears Expat's handlers and the user data is this
    // Builder.
    XML_SetElementHandler(parser_, Handler<&Builder::Open, const char*, const char**>,
                          Handler<&Builder::Close, const char*>);
    XML_SetCharacterDataHandler(parser_, Handler<&Builder::Gather, const char*, int>);
  }

  void Parse(std::string_view text) {
    text = text.substr(0, kMaxContainerBytes);
    storage_.Clear();
    storage_.characters.reserve(std::min(text.size(), kUsualBytes));
    storage_.elements.reserve(kUsualElements);
    storage_.attributes.reserve(kUsualElements);
    storage_.open.reserve(kUsualElements);
    // Element 0 is the document itself and has no name; its entry stays at the bottom of the stack
    // until the end.
    storage_.elements.emplace_back();
    storage_.open.emplace_back();
    // Stopping from a handler also makes XML_Parse fail, so a spent budget is recorded as an error
    // too.
    if (XML_Parse(parser_, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
      error_ =
          Error{XML_ErrorString(XML_GetErrorCode(parser_)), static_cast<int>(XML_GetCurrentLineNumber(parser_))};
    }
    // Thrown on only here, once Expat's own frames have returned. Otherwise the loop closes
    // element 0 and whatever an early end left open, so that these also get their end and their
    // text.
    if (exception_) std::rethrow_exception(exception_);
    while (!storage_.open.empty()) Close(nullptr);
  }

 private:
  static constexpr size_t kUsualBytes = 4096;
  static constexpr size_t kUsualElements = 24;

  /// Calls a step, which answers whether to go on. Nothing may be thrown through Expat, and Expat may still call
  /// after it was told to stop.
  template <auto Step, typename... Arguments>
  static void Handler(void* user_data, Arguments... arguments) {
    Builder& self = *static_cast<Builder*>(user_data);
    // Matters for an empty element that Open refused: Expat may still report its end, and Close
    // would then pop the parent's entry.
    if (self.stopped_) return;
    try {
      if ((self.*Step)(arguments...)) return;
    } catch (...) {
      self.exception_ = std::current_exception();
    }
    self.stopped_ = true;
    XML_StopParser(self.parser_, XML_FALSE);
  }

  bool Open(const char* name, const char** attributes) {
    auto& [characters, elements, attribute_entries, open, gathered] = storage_;
    const auto index = static_cast<uint32_t>(elements.size());
    XmlStorage::ElementEntry& element = elements.emplace_back();
    element.first_attribute = static_cast<uint32_t>(attribute_entries.size());
    bool taken = budget_.TakeNode() && Take(name, element.name);
    for (; taken && *attributes; attributes += 2, ++element.attribute_count) {
      XmlStorage::AttributeEntry& attribute = attribute_entries.emplace_back();
      taken = Take(attributes[0], attribute.name) && Take(attributes[1], attribute.value);
    }
    if (!taken) {
      // The document ends before this element.
      attribute_entries.resize(element.first_attribute);
      elements.pop_back();
      return false;
    }
    open.push_back({index, gathered.size()});
    return true;
  }

  bool Gather(const char* piece, int size) {
    // Expat may deliver one text in several pieces, so they are joined here and stored when the
    // element closes. Blank pieces are charged too.
    if (!budget_.TakeBytes(static_cast<size_t>(size))) return false;
    storage_.gathered.append(piece, static_cast<size_t>(size));
    return true;
  }

  // A child's text is cut from `gathered` when the child closes, so the parent's pieces join up:
  // for "x", a child holding "y", then "z", the child keeps "y" and the parent "xz". `end` is one
  // past the index of the last descendant.
  bool Close(const char* /*name*/) {
    const auto [index, text_start] = storage_.open.back();
    XmlStorage::ElementEntry& element = storage_.elements[index];
    element.end = static_cast<uint32_t>(storage_.elements.size());
    const std::string_view text = std::string_view(storage_.gathered).substr(text_start);
    if (!TrimFront(text).empty()) element.text = Keep(text);
    storage_.gathered.resize(text_start);
    storage_.open.pop_back();
    return true;
  }

  bool Take(std::string_view text, XmlStorage::Piece& piece) {
    if (!budget_.TakeBytes(text.size())) return false;
    piece = Keep(text);
    return true;
  }

  // Positions are kept rather than pointers, since `characters` may move as it grows.
  XmlStorage::Piece Keep(std::string_view text) {
    const XmlStorage::Piece piece{static_cast<uint32_t>(storage_.characters.size()),
                                  static_cast<uint32_t>(text.size())};
    storage_.characters += text;
    return piece;
  }

  XmlStorage& storage_;
  std::optional<Error>& error_;
  Budget& budget_;
  XML_Parser parser_;
  bool stopped_ = false;
  std::exception_ptr exception_;
};

XmlDocument::XmlDocument(std::string_view text, Budget& budget) {
  XmlParser parser;
  Builder(storage_, error_, budget, parser.Start()).Parse(text);
}

// Takes over the parser's spare storage, which the destructor hands back for the next document;
// the parser must therefore outlive this one.
XmlDocument::XmlDocument(std::string_view text, Budget& budget, XmlParser& parser)
    : parser_(&parser), storage_(std::move(parser.spare_)) {
  Builder(storage_, error_, budget, parser.Start()).Parse(text);
}

XmlDocument::~XmlDocument() {
  if (parser_) parser_->spare_ = std::move(storage_);
}

std::string_view XmlElement::Text() const { return Trim(RawText()); }

// A missing attribute gives nothing, while one with an empty value gives an empty view. The view
// points into the document's storage.
std::optional<std::string_view> XmlElement::Attribute(std::string_view name) const {
  const auto& element = document_->Element(index_);
  for (uint32_t i = 0; i < element.attribute_count; ++i) {
    const auto& attribute = document_->AttributeOf(index_, i);
    if (document_->View(attribute.name) == name) return document_->View(attribute.value);
  }
  return std::nullopt;
}

}  // namespace zvmp::esg
