// The library's XML configuration files, read through libxml2 into plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvmp {

/// An element with its attributes and child elements. The configuration files have no character data.
struct XmlElement {
  struct NamedValue {
    std::string name;
    std::string value;
  };

  std::string name;
  std::vector<NamedValue> attributes;
  std::vector<XmlElement> children;

  /// In UTF-8; null when the element has no such attribute.
  const std::string* Attribute(std::string_view attribute_name) const;
  /// Through `Utf8ToWide`.
  std::optional<std::u16string> WideAttribute(std::string_view attribute_name) const;
};

/// The root element; nothing when the file cannot be read or is not well-formed.
std::optional<XmlElement> ParseXmlFile(std::u16string_view path);

/// At most `kMaxPath` - 1 characters.
std::u16string Utf8ToWide(std::string_view utf8);

}  // namespace zvmp
