// Reading the guide's schema types from XML elements.
//
// Each type has a `Read(element, node)`, which names its attributes and its children. A child is found however
// deep it lies below its parent, so elements that we do not know hide nothing.
#pragma once

#include <concepts>

#include "esg/ascii.h"
#include "esg/fragment/records.h"
#include "esg/xml_document.h"

namespace zvmp::esg {

/// What a second element does to a child that its parent holds only once.
enum class Repeated { kReplaces, kAddsTo };

/// The points in which the fragment kinds read the same types differently.
struct XmlDialect {
  XmlName term_name = "tva:Name";
  XmlName term_definition = "Definition";
  XmlName minimum_age = "mpeg7:MinimumAge";
  XmlName media_uri = "mpeg7:MediaUri";
  XmlName title_image = {"mpeg7:TitleImage", "TitleImage"};
  XmlName title_video = {"mpeg7:TitleVideo", "TitleVideo"};
  XmlName title_audio = {"mpeg7:TitleAudio", "TitleAudio"};
  /// Shorter inline data is taken for a placeholder.
  size_t min_inline_data = 5;
  Repeated how_related_and_logo = Repeated::kAddsTo;
  Repeated rating_and_locator = Repeated::kAddsTo;
  bool first_text_wins = false;
  bool how_related_has_lists = false;
  bool term_preferred_in_any_case = false;
};

/// xsd:boolean; nothing for any other word.
std::optional<bool> ParseBoolean(std::string_view text);

inline void Convert(std::string_view text, std::string& value) { value = text; }
/// An unknown word leaves the value as it is.
inline void Convert(std::string_view text, bool& value) { value = ParseBoolean(text).value_or(value); }
template <std::integral Number>
void Convert(std::string_view text, Number& value) {
  value = NumberIn<Number>(text);
}
void Convert(std::string_view text, float& value);
void Convert(std::string_view text, EsgPhoneticAlphabetCode& value);
void Convert(std::string_view text, EsgTitleTypeCode& value);
void Convert(std::string_view text, EsgLanguageTypeCode& value);
void Convert(std::string_view text, EsgLengthCode& value);
void Convert(std::string_view text, EsgNamespaceCode& value);
void Convert(std::string_view text, EsgNameTypeCode& value);
void Convert(std::string_view text, EsgTermRelationCode& value);

/// The node, which is made when there is none yet.
template <typename Node>
Node& Existing(std::optional<Node>& node) {
  return node ? *node : node.emplace();
}

/// An element with the dialect of its fragment.
class XmlReader : public XmlElement {
 public:
  /// The default way to read a child: the `Read` of its type.
  struct ByType {
    template <typename Node>
    void operator()(const XmlReader& in, Node& node) const {
      Read(in, node);
    }
  };

  XmlReader(XmlElement element, const XmlDialect& dialect) : XmlElement(element), dialect_(dialect) {}

  const XmlDialect& Dialect() const { return dialect_; }
  XmlReader At(XmlElement element) const { return {element, dialect_}; }

  /// Where either of two spellings may stand, the one written last holds.
  template <typename Value>
  void FromAttribute(XmlName names, Value& value) const {
    for (size_t i = 0; i < AttributeCount(); ++i) {
      if (names.Matches(AttributeName(i))) Convert(AttributeValue(i), value);
    }
  }

  /// A blank text is no text.
  template <typename Value>
  void FromText(Value& value) const {
    if constexpr (std::same_as<Value, std::string>) {
      if (dialect_.first_text_wins && !value.empty()) return;
    }
    if (!RawText().empty()) Convert(Text(), value);
  }

  /// Every such child goes into the same value.
  template <typename Value, typename How = ByType>
  void Field(XmlName name, Value& value, How read = {}) const {
    ForEach(name, [&](XmlElement child) { read(At(child), value); });
  }

  /// Every such child makes a node.
  template <typename Node, typename How = ByType>
  void List(XmlName name, std::vector<Node>& nodes, How read = {}) const {
    ForEach(name, [&](XmlElement child) { read(At(child), nodes.emplace_back()); });
  }

  template <typename Node, typename How = ByType>
  void Single(XmlName name, Repeated repeated, std::optional<Node>& node, How read = {}) const {
    ForEach(name, [&](XmlElement child) {
      read(At(child), repeated == Repeated::kAddsTo ? Existing(node) : node.emplace());
    });
  }

 private:
  const XmlDialect& dialect_;
};

template <typename Value>
  requires std::same_as<Value, std::string> || std::is_arithmetic_v<Value>
void Read(const XmlReader& in, Value& value) {
  in.FromText(value);
}

void Read(const XmlReader& in, EsgTextNode& node);
void Read(const XmlReader& in, EsgDescriptionNode& node);
void Read(const XmlReader& in, EsgTitle& title);
void Read(const XmlReader& in, EsgRatingName& name);
void Read(const XmlReader& in, EsgTermName& name);
void Read(const XmlReader& in, EsgControlledTerm& term);
void Read(const XmlReader& in, EsgGenre& genre);
void Read(const XmlReader& in, EsgParentalGuidance& guidance);
void Read(const XmlReader& in, EsgLanguage& language);
void Read(const XmlReader& in, EsgSignLanguage& language);
void Read(const XmlReader& in, EsgTitleMedia& media);
void Read(const XmlReader& in, EsgFragmentRef& ref);
void Read(const XmlReader& in, EsgIdRef& ref);
void Read(const XmlReader& in, EsgProvider& provider);
void Read(const XmlReader& in, EsgRelatedMaterial& material);
void Read(const XmlReader& in, EsgPrivateData& data);

}  // namespace zvmp::esg
