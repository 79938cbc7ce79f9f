// The one XML parser of the guide receiver: Expat, kept within a budget, filling a flat list of elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "esg/budget.h"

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

  /// A nameless element around the whole document.
  XmlElement Top() const { return {*this, 0}; }
  const std::optional<Error>& ParseError() const { return error_; }

 private:
  friend class XmlElement;
  class Builder;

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

  std::string_view View(Piece piece) const { return {characters_.data() + piece.offset, piece.size}; }

  std::string characters_;
  std::vector<ElementEntry> elements_;
  std::vector<AttributeEntry> attributes_;
  std::optional<Error> error_;
};

inline std::string_view XmlElement::Name() const { return document_->View(document_->elements_[index_].name); }
inline std::string_view XmlElement::RawText() const { return document_->View(document_->elements_[index_].text); }
inline size_t XmlElement::AttributeCount() const { return document_->elements_[index_].attribute_count; }
inline uint32_t XmlElement::End() const { return document_->elements_[index_].end; }

}  // namespace zvmp::esg
