#include "framework/xml_file.h"

#include <memory>

#include <libxml/parser.h>

#include "framework/containers.h"
#include "platform/file.h"
#include "zvmp/types.h"

namespace zvmp {
namespace {

constexpr size_t kLargestXmlFile = 16 << 20;

std::string TextOf(const xmlChar* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

// libxml2 refuses documents nested deeper than 256, which bounds the recursion.
XmlElement CopyElement(const xmlNode& node) {
  XmlElement element = {.name = TextOf(node.name)};
  for (const xmlAttr* attribute = node.properties; attribute != nullptr; attribute = attribute->next) {
    const std::unique_ptr<xmlChar, xmlFreeFunc> value(xmlGetProp(&node, attribute->name), xmlFree);
    element.attributes.push_back({TextOf(attribute->name), TextOf(value.get())});
  }
  for (const xmlNode* child = node.children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) element.children.push_back(CopyElement(*child));
  }
  return element;
}

}  // namespace

const std::string* XmlElement::Attribute(std::string_view attribute_name) const {
  const NamedValue* attribute = FindRow(attributes, &NamedValue::name, attribute_name);
  return attribute != nullptr ? &attribute->value : nullptr;
}

std::optional<std::u16string> XmlElement::WideAttribute(std::string_view attribute_name) const {
  const std::string* value = Attribute(attribute_name);
  return value != nullptr ? std::optional(Utf8ToWide(*value)) : std::nullopt;
}

std::optional<XmlElement> ParseXmlFile(std::u16string_view path) {
  const std::optional<Bytes> content = platform::ReadWholeFile(path, kLargestXmlFile);
  if (!content) return std::nullopt;

  // Once, as libxml2 asks of threaded programs. It is never cleaned up: the host may be using it too.
  [[maybe_unused]] static const bool initialised = (xmlInitParser(), true);
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlReadMemory(AsText(*content).data(), static_cast<int>(content->size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  return root != nullptr ? std::optional(CopyElement(*root)) : std::nullopt;
}

std::u16string Utf8ToWide(std::string_view utf8) { return ToUtf16(utf8).substr(0, kMaxPath - 1); }

}  // namespace zvmp
