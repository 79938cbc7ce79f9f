// The Acquisition fragment. Unlike the others it carries its values in attributes, often whatever their name.

#include "esg/fragment/xml_fragments.h"
#include "esg/fragment/xml_reader.h"
#include "platform/log.h"

namespace zvmp::esg {

using enum Repeated;

constexpr XmlDialect kAcquisitionDialect;

static void FromLastAttribute(const XmlReader& in, std::string& value) {
  if (in.AttributeCount() > 0) value = in.AttributeValue(in.AttributeCount() - 1);
}

template <typename Value>
static void FromFirstAttribute(const XmlReader& in, Value& value) {
  if (in.AttributeCount() > 0) Convert(in.AttributeValue(0), value);
}

static void ReadTerm(const XmlReader& in, EsgControlledTerm& term) {
  in.Field("tva:Name", term.name, [](const XmlReader& child, std::vector<EsgTermName>& names) {
    names.clear();
    Read(child, names.emplace_back());
  });
  in.Field("Definition", term.definition, [](const XmlReader& child, std::vector<EsgTextNode>& definitions) {
    definitions.assign(1, {});
    child.FromAttribute("contenter", definitions.front().text);
    child.FromAttribute("xml:lang", definitions.front().lang);
  });
  in.Field("href", term.href, [](const XmlReader& child, std::string& href) {
    href.clear();
    FromLastAttribute(child, href);
  });
}

static void Read(const XmlReader& in, EsgBandwidth& bandwidth) {
  if (const auto word = in.Attribute("variable"))
    bandwidth.variable = *word == "true" ? 1 : NumberIn<int32_t>(*word);
  in.FromAttribute("minimum", bandwidth.minimum);
  in.FromAttribute("average", bandwidth.average);
  in.FromAttribute("maximum", bandwidth.maximum);
}

static void Read(const XmlReader& in, EsgCodecCharacteristic& codec) {
  in.Single("Codec", kReplaces, codec.codec, ReadTerm);
  in.Single("ProfileLevelIndication", kReplaces, codec.profile_level_indication, ReadTerm);
}

static void Read(const XmlReader& in, EsgComponentCharacteristic& component) {
  FromLastAttribute(in, component.characteristic);
  in.Single("Bandwidth", kReplaces, component.bandwidth);
  in.Single("CodecCharacteristic", kReplaces, component.codec_characteristic);
  in.Single("FrameRate", kReplaces, component.frame_rate, FromLastAttribute);
  in.Field("OpenCaptionLanguage", component.open_caption_language, FromLastAttribute);
  in.Single("SignLanguage", kReplaces, component.sign_language);
  in.Single("Mode", kReplaces, component.mode, ReadTerm);
  in.List("Language", component.language);
  in.Field("FileFormat", component.file_format, FromFirstAttribute<std::string>);
  in.Field("Storage", component.storage, FromFirstAttribute<int32_t>);
}

/// Adds an element's SDP on a new line, with its line breaks but without the indentation around it.
static void AppendSdp(std::string_view text, std::string& sdp) {
  text = TrimFront(text);
  const size_t last_line = text.find_last_of("\r\n") + 1;
  if (Trim(text.substr(last_line)).empty()) text = text.substr(0, last_line);
  if (!sdp.empty() && !sdp.ends_with('\n')) sdp += '\n';
  sdp += text;
}

template <typename Body>
static Body& BodyOf(EsgSessionDescriptionRecord& description) {
  Body* body = std::get_if<Body>(&description.body);
  return body ? *body : description.body.emplace<Body>();
}

static void Read(const XmlReader& in, EsgSessionDescriptionRecord& description) {
  in.FromAttribute("xmlns:xsi", description.namespace_code);
  in.Walk([&](XmlElement element) {
    const std::string_view name = element.Name();
    const std::string_view text = element.Text();
    if (text.empty()) return name != "ZappingSDP";
    if (name == "SDP") {
      AppendSdp(element.RawText(), BodyOf<EsgInlineSdp>(description).sdp);
    } else if (name == "SDPStream") {
      AppendSdp(element.RawText(), BodyOf<EsgSdpRef>(description).sdp_stream);
    } else if (name == "SDPURI") {
      BodyOf<EsgSdpRef>(description).file_name = text;
    } else if (name == "NSC" && text.size() >= in.Dialect().min_inline_data &&
               !std::holds_alternative<EsgInlineNsc>(description.body)) {
      EsgInlineNsc& nsc = BodyOf<EsgInlineNsc>(description);
      nsc.data = text;
      FromLastAttribute(in.At(element), nsc.encoding);
      in.At(element).FromAttribute("encoding", nsc.encoding);
    }
    return name != "ZappingSDP";
  });
}

static void ReadLocator(const XmlReader& in, EsgMediaLocator& locator) {
  in.FromAttribute("MediaUri", locator.media_uri);
  in.FromAttribute("StreamID", locator.stream_id);
  in.Single("InlineMedia", kReplaces, locator.inline_media, [](const XmlReader& child, EsgInlineMedia& media) {
    child.FromAttribute("MediaData16", media.media_data16);
    child.FromAttribute("MediaData64", media.media_data64);
    child.FromAttribute("type", media.type);
  });
}

static void Read(const XmlReader& in, EsgZappingSupport& zapping) {
  in.List("Type", zapping.type, ReadTerm);
  in.Single("MediaLocator", kReplaces, zapping.media_locator, ReadLocator);
  in.Single("ZappingSDP", kAddsTo, zapping.zapping_sdp);
}

static void Read(const XmlReader& in, EsgKeyStream& stream) {
  in.FromAttribute("IPDCKMSId", stream.ipdc_kms_id);
  in.FromAttribute("IPDCOperatorId", stream.ipdc_operator_id);
}

/// Only the first component is played, so it takes the content of all. An empty second one says that there were
/// more.
static void ReadComponent(const XmlReader& in, std::vector<EsgComponentDescription>& components) {
  components.resize(components.empty() ? 1 : 2);
  in.List("ComponentCharacteristic", components.front().component_characteristic);
  in.Single("SessionDescription", kAddsTo, components.front().session_description);
}

EsgAcquisitionRecord EsgParseAcquisition(const XmlDocument& document) {
  const XmlReader in(document.Top(), kAcquisitionDialect);
  EsgAcquisitionRecord record;
  in.Field("Acquisition", record, [](const XmlReader& root, EsgAcquisitionRecord& acquisition) {
    root.FromAttribute("acquisitionID", acquisition.acquisition_id);
    root.FromAttribute("contentMimeType", acquisition.content_mime_type);
    root.FromAttribute("xmlns", acquisition.namespace_code);
  });
  in.Field("ComponentDescription", record.component_description, ReadComponent);
  in.Single("ZappingSupport", kReplaces, record.zapping_support);
  in.List("KeyStream", record.key_stream);
  in.ForEach("FileFormat", [](XmlElement) { DebugLog("[Pelmar] Opps! Pelmar has problem!! ESG_FILEFORMAT"); });
  return record;
}

}  // namespace zvmp::esg
