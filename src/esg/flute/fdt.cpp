/*
 * Turns the XML text of a file delivery table into an FdtInstance. The walk reads the instance
 * element into a set of defaults, and each File element that has a TOI starts as a copy of them.
 * An attribute that is missing leaves its field alone, which is how a file inherits. So the
 * instance element has to be visited before its files.
 */
#include "esg/flute/fdt.h"

#include "esg/ascii.h"
#include "esg/xml_document.h"
#include "platform/log.h"

namespace zvmp::esg {
namespace {

constexpr size_t kMaxLocationBytes = 1024;
/// Longer than any type or encoding that we tell apart. Every file may get a copy, so they must be short.
constexpr size_t kMaxLabelBytes = 64;

template <typename Number>
void ReadNumber(XmlElement element, std::string_view name, Number& value) {
  if (const auto text = element.Attribute(name)) value = NumberIn<Number>(*text);
}

template <typename Number>
void ReadNumber(XmlElement element, std::string_view name, std::optional<Number>& value) {
  if (const auto text = element.Attribute(name)) value = NumberIn<Number>(*text);
}

void ReadLabel(XmlElement element, std::string_view name, std::string& value) {
  if (const auto text = element.Attribute(name)) value = text->substr(0, kMaxLabelBytes);
}

void ReadDefaults(XmlElement element, FdtDefaults& values) {
  ReadLabel(element, "Content-Type", values.content_type);
  ReadLabel(element, "Content-Encoding", values.content_encoding);
  ReadNumber(element, "FEC-OTI-FEC-Encoding-ID", values.fec.encoding_id);
  ReadNumber(element, "FEC-OTI-FEC-Instance-ID", values.fec.instance_id);
  ReadNumber(element, "FEC-OTI-Maximum-Source-Block-Length", values.fec.max_source_block_length);
  ReadNumber(element, "FEC-OTI-Encoding-Symbol-Length", values.fec.encoding_symbol_length);
  ReadNumber(element, "FEC-OTI-Max-Number-of-Encoding-Symbols", values.fec.max_encoding_symbols);
}

FdtFileRecord ReadFile(XmlElement element, const FdtDefaults& defaults) {
  FdtFileRecord file{defaults};
  ReadDefaults(element, file);
  ReadNumber(element, "TOI", file.toi);
  const std::string_view location = element.Attribute("Content-Location").value_or("");
  // A location of more than 1024 bytes is left empty and not cut like a label, since a shortened
  // one would name something else.
  if (location.size() <= kMaxLocationBytes) file.content_location = location;
  ReadLabel(element, "Content-MD5", file.content_md5);
  ReadNumber(element, "Content-Length", file.content_length);
  ReadNumber(element, "Transfer-Length", file.transfer_length);
  // 0 stands for unknown. A file with a Content-Length of 5000 and no Transfer-Length is expected
  // to take 5000 bytes.
  if (file.transfer_length == 0) file.transfer_length = file.content_length;
  ReadNumber(element, "Version-ID-Length", file.version_id_length);
  return file;
}

void ReadFlag(XmlElement element, std::string_view name, bool& flag) {
  if (const auto text = element.Attribute(name)) flag = *text == "true";
}

}  // namespace

std::optional<FdtInstance> ParseFdtInstance(std::string_view text, uint32_t instance_id) {
  // Room for the instance element and 8192 files.
  Budget budget(1 + kMaxFdtFiles, kMaxFragmentBytes);
  const XmlDocument document(UpTo(text, '\0'), budget);
  if (const auto& error = document.ParseError()) {
    DebugLog("%s at line %d\n", error->text, error->line);
    return std::nullopt;
  }

  FdtInstance fdt{.instance_id = instance_id};
  FdtDefaults defaults;
  document.Top().Walk([&](XmlElement element) {
    if (element.Name() == "File") {
      // Without a TOI no packet could be matched to the file.
      if (element.Attribute("TOI")) fdt.files.push_back(ReadFile(element, defaults));
    } else if (element.Name() >= "FDT-Instance") {  // That takes in the name behind a lower-case prefix.
      ReadDefaults(element, defaults);
      // This is not part of ReadDefaults, so a file has the instance's expiry through its copy of
      // the defaults.
      ReadNumber(element, "Expires", defaults.expires);
      ReadFlag(element, "Complete", fdt.complete);
      ReadFlag(element, "FullFDT", fdt.full_fdt);
    }
    return true;
  });
  return fdt;
}

}  // namespace zvmp::esg
