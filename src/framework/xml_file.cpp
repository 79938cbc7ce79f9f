#include "framework/xml_file.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "framework/containers.h"
#include "platform/file.h"
#include "platform/log.h"
#include "zvmp/types.h"

namespace zvmp {
namespace {

constexpr size_t kLargestXmlFile = 16 << 20;
constexpr size_t kLargestGenericMessage = 512;

std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// libxml2 prints to the standard error what it cannot give to a parser context, such as the errors of an
// encoding that it cannot convert, even when told not to. For one parse on this thread (its handlers are the
// thread's), its messages go to the debug log instead; the handlers that were there before come back afterwards.
class XmlMessagesToLog {
 public:
  explicit XmlMessagesToLog(std::u16string_view path)
      : path_(ToUtf8(path)),
        structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(this, OnError);
    xmlSetGenericErrorFunc(this, OnGenericMessage);
  }
  ~XmlMessagesToLog() {
    xmlSetStructuredErrorFunc(structured_context_, structured_);
    xmlSetGenericErrorFunc(generic_context_, generic_);
  }
  XmlMessagesToLog(const XmlMessagesToLog&) = delete;
  XmlMessagesToLog& operator=(const XmlMessagesToLog&) = delete;

 private:
  static void OnError(void* context, xmlErrorPtr error) {
    if (error == nullptr) return;
    DebugLog("XML %s, line %d: %s", static_cast<XmlMessagesToLog*>(context)->path_.c_str(), error->line,
             std::string(WithoutLineEnd(error->message != nullptr ? error->message : "")).c_str());
  }
  static void OnGenericMessage(void* context, const char* format, ...) {
    char message[kLargestGenericMessage];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    DebugLog("XML %s: %s", static_cast<XmlMessagesToLog*>(context)->path_.c_str(),
             std::string(WithoutLineEnd(message)).c_str());
  }

  const std::string path_;
  const xmlStructuredErrorFunc structured_;
  void* const structured_context_;
  const xmlGenericErrorFunc generic_;
  void* const generic_context_;
};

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
  const XmlMessagesToLog messages(path);
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlReadMemory(AsText(*content).data(), static_cast<int>(content->size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  return root != nullptr ? std::optional(CopyElement(*root)) : std::nullopt;
}

std::u16string Utf8ToWide(std::string_view utf8) { return ToUtf16(utf8).substr(0, kMaxPath - 1); }

}  // namespace zvmp
