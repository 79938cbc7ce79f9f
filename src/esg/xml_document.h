// The one XML parser of the guide receiver: Expat, kept within a budget, filling a flat list of elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "esg/budget.h"

struct XML_ParserStruct;

namespace zvmp::esg {

class XmlDocument;

/// The spellings of one element. Names are compared as written; namespaces are not resolved.
struct XmlName {
  constexpr XmlName(const char* only) : first(only) {}
  constexpr XmlName(const char* one, const char* other) : first(one), second(other) {}
  constexpr bool Matches(std::string_view name) const { return name == first || name == second; }

  std::string_view first;
  std::string_view second;
};

/// What a document's elements take. A parser keeps it from one document to the next, so that its room is kept too.
struct XmlStorage {
  struct Piece {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct AttributeEntry {
    Piece name;
    Piece value;
  };
  struct ElementEntry {
    Piece name;
    Piece text;
    uint32_t first_attribute = 0;
    uint32_t attribute_count = 0;
    /// The first element that is not inside this one.
    uint32_t end = 0;
  };
  struct OpenElement {
    uint32_t index = 0;
    /// Where its character data begins in `gathered`.
    size_t text_start = 0;
  };

  void Clear();

  std::string characters;
  std::vector<ElementEntry> elements;
  std::vector<AttributeEntry> attributes;
  /// While parsing: the open elements, and their character data, outermost first.
  std::vector<OpenElement> open;
  std::string gathered;
};

/// An Expat parser for one document after another. Making a parser and drawing the salt of its hash tables from
/// the system cost more than half of what a small fragment of the guide takes to parse, so a parser is reset
/// between documents and keeps one salt, drawn for it from the system. Each document starts with Expat's own
/// limits, on entities among them, as a new parser would.
class XmlParser {
 public:
  XmlParser() = default;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;
  ~XmlParser();

 private:
  friend class XmlDocument;

  /// The parser, ready for a new document.
  XML_ParserStruct* Start();

  /// Made for the first document.
  XML_ParserStruct* parser_ = nullptr;
  std::optional<uint64_t> salt_;
  XmlStorage spare_;
};

/// An element of a document, which must outlive it.
class XmlElement {
 public:
  XmlElement(const XmlDocument& document, uint32_t index) : document_(&document), index_(index) {}

  std::string_view Name() const;
  /// All the character data directly inside the element; empty when that is only white space.
  std::string_view RawText() const;
  /// The same without its outer white space.
  std::string_view Text() const;

  size_t AttributeCount() const;
  std::string_view AttributeName(size_t position) const;
  std::string_view AttributeValue(size_t position) const;
  std::optional<std::string_view> Attribute(std::string_view name) const;

  /// Visits the elements below this one in document order; `visit` answers whether to look inside each.
  template <typename Visit>
  void Walk(Visit visit) const {
    for (uint32_t index = index_ + 1, end = End(); index < end;) {
      const XmlElement element(*document_, index);
      index = visit(element) ? index + 1 : element.End();
    }
  }

  /// Visits the outermost elements of that name below this one, whatever else encloses them.
  template <typename Visit>
  void ForEach(XmlName name, Visit visit) const {
    Walk([&](XmlElement element) {
      if (!name.Matches(element.Name())) return true;
      visit(element);
      return false;
    });
  }

  template <typename Visit>
  void ForEachChild(Visit visit) const {
    Walk([&](XmlElement child) {
      visit(child);
      return false;
    });
  }

  bool Contains(XmlName name) const {
    bool found = false;
    ForEach(name, [&](XmlElement) { found = true; });
    return found;
  }

 private:
  uint32_t End() const;

  const XmlDocument* document_;
  uint32_t index_;
};

/// A parsed text. Where the text is malformed or the budget runs out, the document holds what came before.
class XmlDocument {
 public:
  struct Error {
    const char* text;
    int line;
  };

  /// Each element takes a node from `budget`; its name, attributes and character data take their bytes.
  XmlDocument(std::string_view text, Budget& budget);
  /// The same with `parser` and its storage, which the document holds until its end. The parser serves one
  /// document at a time and outlives it.
  XmlDocument(std::string_view text, Budget& budget, XmlParser& parser);
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  ~XmlDocument();

  /// A nameless element around the whole document.
  XmlElement Top() const { return {*this, 0}; }
  const std::optional<Error>& ParseError() const { return error_; }

 private:
  friend class XmlElement;
  class Builder;

  std::string_view View(XmlStorage::Piece piece) const {
    return {storage_.characters.data() + piece.offset, piece.size};
  }
  const XmlStorage::ElementEntry& Element(uint32_t index) const { return storage_.elements[index]; }
  const XmlStorage::AttributeEntry& AttributeOf(uint32_t element, size_t position) const {
    return storage_.attributes[storage_.elements[element].first_attribute + position];
  }

  XmlParser* parser_ = nullptr;
  XmlStorage storage_;
  std::optional<Error> error_;
};

inline std::string_view XmlElement::Name() const { return document_->View(document_->Element(index_).name); }
inline std::string_view XmlElement::RawText() const { return document_->View(document_->Element(index_).text); }
inline size_t XmlElement::AttributeCount() const { return document_->Element(index_).attribute_count; }
inline uint32_t XmlElement::End() const { return document_->Element(index_).end; }
inline std::string_view XmlElement::AttributeName(size_t position) const {
  return document_->View(document_->AttributeOf(index_, position).name);
}
inline std::string_view XmlElement::AttributeValue(size_t position) const {
  return document_->View(document_->AttributeOf(index_, position).value);
}

}  // namespace zvmp::esg
