/*
 * Fills the guide's records from XML elements. A Read overload takes the attributes, the text and
 * the descendants of one element, and the reader's Field, List and Single call back into the
 * overload that fits each child's type. A record derived from another has the base part read
 * first, from the same element. Words become values through the Convert overloads, and the dialect
 * carried by the reader settles which names are sought and what a repeated element does.
 */
#include "esg/fragment/xml_reader.h"

#include <charconv>
#include <cmath>

namespace zvmp::esg {

using enum Repeated;

/// The words are in the order of their codes.
template <typename Code>
static void LookUp(std::string_view text, std::initializer_list<std::string_view> words, Code& code) {
  // The match is exact, case included, and the index found is the code: "background" stands third
  // among the language types and so gives code 2. A word put in the middle of a list would shift
  // the codes after it. A word not in the list overwrites the earlier value with kUnknown.
  const auto found = std::ranges::find(words, text);
  code = found == words.end() ? Code::kUnknown : static_cast<Code>(found - words.begin());
}

// Only these four spellings count, so "TRUE" gives nothing. Each caller picks its own fallback:
// Convert keeps the value it had, and the private data's extendedContent takes true.
std::optional<bool> ParseBoolean(std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

void Convert(std::string_view text, float& value) {
  // std::from_chars takes a minus sign but no plus sign, so "+4.5" would otherwise read as 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  // std::from_chars leaves the value alone when it fails, so it is zeroed first; otherwise a bad
  // word would keep an earlier number. What follows the number is ignored: "4.5x" gives 4.5.
  value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also accepts "inf" and "nan", which must not reach the record.
  if (!std::isfinite(value)) value = 0;
}

void Convert(std::string_view text, EsgPhoneticAlphabetCode& value) {
  LookUp(text, {"sampa", "ipaSymbol", "ipaNumber", "other"}, value);
}

void Convert(std::string_view text, EsgTitleTypeCode& value) {
  LookUp(text,
         {"main", "secondary", "alternative", "original", "popular", "opusNumber", "songTitle", "albumTitle",
          "seriesTitle", "episodeTitle", "other"},
         value);
}

void Convert(std::string_view text, EsgLanguageTypeCode& value) {
  LookUp(text, {"original", "dubbed", "background"}, value);
}

void Convert(std::string_view text, EsgLengthCode& value) { LookUp(text, {"short", "medium", "long"}, value); }

// The whole URI must match, so a later edition of the same schema, with another year in it, gives
// kUnknown.
void Convert(std::string_view text, EsgNamespaceCode& value) {
  LookUp(text,
         {"urn:tva:metadata:2005", "urn:mpeg:mpeg7:schema:2001", "urn:dvb:ipdc:esg:2005",
          "http://www.w3.org/2001/XMLSchema-instance"},
         value);
}

void Convert(std::string_view text, EsgNameTypeCode& value) { LookUp(text, {"former", "variant", "main"}, value); }

void Convert(std::string_view text, EsgTermRelationCode& value) {
  LookUp(text, {"NT", "BT", "RT", "US", "UF"}, value);
}

// Texts and terms.

void Read(const XmlReader& in, EsgTextNode& node) {
  // A node can be read more than once, when several elements go into it. The last text that is not
  // blank then stays, unless the dialect lets the first one win; attributes are overwritten either
  // way.
  in.FromText(node.text);
  in.FromAttribute("xml:lang", node.lang);
  in.FromAttribute("phoneticTranscription", node.phonetic_transcription);
  in.FromAttribute("phoneticAlphabet", node.phonetic_alphabet);
}

void Read(const XmlReader& in, EsgDescriptionNode& node) {
  // The cast picks the overload of the base; without it the call would choose this same function
  // and never end.
  Read(in, static_cast<EsgTextNode&>(node));
  in.FromAttribute("length", node.length);
}

void Read(const XmlReader& in, EsgTitle& title) {
  Read(in, static_cast<EsgTextNode&>(title));
  in.FromAttribute("type", title.type);
}

void Read(const XmlReader& in, EsgRatingName& name) {
  Read(in, static_cast<EsgTextNode&>(name));
  in.FromAttribute("preferred", name.preferred);
}

// Reads the attributes in two passes: the base takes "preferred" in its exact spellings, then a
// dialect that allows it also accepts "True" or "FALSE". Any other word leaves what the base has
// set.
void Read(const XmlReader& in, EsgTermName& name) {
  Read(in, static_cast<EsgRatingName&>(name));
  in.FromAttribute("xmlns:tva", name.namespace_code);
  if (const auto word = in.Attribute("preferred"); word && in.Dialect().term_preferred_in_any_case) {
    if (EqualsNoCase(*word, "true")) name.preferred = true;
    if (EqualsNoCase(*word, "false")) name.preferred = false;
  }
}

// With lists, each name or definition element makes a node of its own. Without them, the first
// element makes the node and later ones are read into it, so two names leave one node with the
// second text, unless the first text wins.
static void ReadTerm(const XmlReader& in, EsgControlledTerm& term, bool has_lists) {
  const auto add = [has_lists](const XmlReader& child, auto& nodes) {
    Read(child, has_lists || nodes.empty() ? nodes.emplace_back() : nodes.front());
  };
  in.FromText(term.text);
  in.FromAttribute("href", term.href);
  // Field hands the whole vector to the lambda, which must see whether it is empty; List would add
  // a node for each element before the lambda could choose.
  in.Field(in.Dialect().term_name, term.name, add);
  in.Field(in.Dialect().term_definition, term.definition, add);
}

void Read(const XmlReader& in, EsgControlledTerm& term) { ReadTerm(in, term, /*has_lists=*/false); }

void Read(const XmlReader& in, EsgGenre& genre) {
  // Goes through the plain term, so a genre holds at most one name and one definition, however
  // many elements there are.
  Read(in, static_cast<EsgControlledTerm&>(genre));
  in.FromAttribute("type", genre.type);
}

// Unlike a controlled term, a rating uses fixed element names and keeps every name and definition
// as a separate node.
static void Read(const XmlReader& in, EsgParentalRating& rating) {
  in.FromText(rating.text);
  in.FromAttribute("href", rating.href);
  in.List("Name", rating.name);
  in.List("Definition", rating.definition);
}

void Read(const XmlReader& in, EsgParentalGuidance& guidance) {
  in.FromText(guidance.text);
  in.FromAttribute("parental", guidance.parental);
  in.List("Region", guidance.region);
  // When the dialect adds, the names of a second rating join those of the first in one record.
  // When it replaces, the second starts from an empty record and the first is lost.
  in.Single("ParentalRating", in.Dialect().rating_and_locator, guidance.rating);
  in.Field(in.Dialect().minimum_age, guidance.minimum_age);
}

void Read(const XmlReader& in, EsgLanguage& language) {
  in.FromText(language.text);
  in.FromAttribute("ExtendedLanguage", language.extended_language);
  in.FromAttribute("type", language.type);
  in.FromAttribute("supplemental", language.supplemental);
}

void Read(const XmlReader& in, EsgSignLanguage& language) {
  in.FromText(language.text);
  in.FromAttribute("type", language.type);
  in.FromAttribute("primary", language.primary);
  in.FromAttribute("translation", language.translation);
}

// Pictures, sounds and clips.

static void Read(const XmlReader& in, EsgInlineMedia& media) {
  const auto read_data = [](const XmlReader& child, std::string& data) {
    // The length is that of the text, still encoded. With the default minimum of 5, a text of four
    // characters is skipped and leaves any data read before it in place.
    if (child.Text().size() >= child.Dialect().min_inline_data) child.FromText(data);
  };
  in.FromAttribute("type", media.type);
  in.Field("MediaData16", media.media_data16, read_data);
  in.Field("MediaData64", media.media_data64, read_data);
}

static void Read(const XmlReader& in, EsgMediaLocator& locator) {
  in.Field(in.Dialect().media_uri, locator.media_uri);
  // A second InlineMedia starts from an empty record, so its data is not mixed with the type of
  // the first.
  in.Single("InlineMedia", kReplaces, locator.inline_media);
  in.Field("StreamID", locator.stream_id);
}

static void Read(const XmlReader& in, EsgMediaRelTimePoint& point) {
  in.FromAttribute("mediaTimeBase", point.media_time_base);
  in.FromText(point.text);
}

static void Read(const XmlReader& in, EsgMediaRelIncrTimePoint& point) {
  in.FromAttribute("mediaTimeUnit", point.media_time_unit);
  in.FromAttribute("mediaTimeBase", point.media_time_base);
  in.FromText(point.value);
}

static void Read(const XmlReader& in, EsgMediaIncrDuration& duration) { in.FromText(duration.value); }

// The three forms of a time point are read independently, and more than one may end up set;
// nothing here chooses between them.
static void Read(const XmlReader& in, EsgMediaInstant& instant) {
  in.Single("MediaTimePoint", kReplaces, instant.media_time_point);
  in.Single("MediaRelTimePoint", kReplaces, instant.media_rel_time_point);
  in.Single("MediaRelIncrTimePoint", kReplaces, instant.media_rel_incr_time_point);
}

static void Read(const XmlReader& in, EsgMediaTime& time) {
  // The time points are children of the time element itself, so the base part is read from the
  // same element as the durations.
  Read(in, static_cast<EsgMediaInstant&>(time));
  in.Single("MediaDuration", kReplaces, time.media_duration);
  in.Single("MediaIncrDuration", kReplaces, time.media_incr_duration);
}

static void Read(const XmlReader& in, EsgBytePosition& position) {
  in.FromAttribute("offset", position.offset);
  in.FromAttribute("length", position.length);
}

static void Read(const XmlReader& in, EsgTitleImage& image) {
  Read(in, static_cast<EsgMediaLocator&>(image));
  // The instant has no element of its own: its time points are looked for directly below the
  // image's element. A clip, in contrast, has a MediaTime element around them.
  Read(in, image.instant);
  in.Single("BytePosition", kReplaces, image.byte_position);
  in.FromAttribute("xmlns:mpeg7", image.namespace_code);
}

static void Read(const XmlReader& in, EsgTitleAudioVideo& clip) {
  Read(in, static_cast<EsgMediaLocator&>(clip));
  in.Single("MediaTime", kReplaces, clip.media_time);
  in.Single("BytePosition", kReplaces, clip.byte_position);
}

void Read(const XmlReader& in, EsgTitleMedia& media) {
  in.FromText(media.text);
  // A dialect's name may hold two spellings. Both lead to the same record, so of two images with
  // different spellings only the later one in the document stays.
  in.Single(in.Dialect().title_image, kReplaces, media.title_image);
  in.Single(in.Dialect().title_video, kReplaces, media.title_video);
  in.Single(in.Dialect().title_audio, kReplaces, media.title_audio);
}

// Other shared parts.

void Read(const XmlReader& in, EsgFragmentRef& ref) {
  in.FromAttribute("IDRef", ref.id_ref);
  in.FromText(ref.text);
}

void Read(const XmlReader& in, EsgIdRef& ref) {
  Read(in, static_cast<EsgFragmentRef&>(ref));
  in.List("Label", ref.label);
}

void Read(const XmlReader& in, EsgProvider& provider) {
  in.Field("ProviderURI", provider.provider_uri);
  in.List("ProviderName", provider.provider_name);
  // The logo shares its repeat rule with HowRelated, not with the media locator of related
  // material, so a change to that one dialect field affects both.
  in.Single("ProviderLogo", in.Dialect().how_related_and_logo, provider.provider_logo);
  in.Field("ProviderInformationURL", provider.provider_information_url);
}

void Read(const XmlReader& in, EsgRelatedMaterial& material) {
  const XmlDialect& dialect = in.Dialect();
  in.FromText(material.text);
  // This needs its own way of reading, because the plain Read of a term never keeps lists. If the
  // dialect both adds and has lists, the names of several HowRelated elements gather in one term.
  in.Single("HowRelated", dialect.how_related_and_logo, material.how_related,
            [&](const XmlReader& child, auto& term) { ReadTerm(child, term, dialect.how_related_has_lists); });
  in.Single("MediaLocator", dialect.rating_and_locator, material.media_locator);
  in.List("PromotionalText", material.promotional_text);
  in.List("PromotionalMedia", material.promotional_media);
}

void Read(const XmlReader& in, EsgPrivateData& data) {
  in.FromText(data.text);
  // The type name is compared as written, prefix included, so the same type under another prefix
  // does not match. A missing attribute compares unequal and gives false.
  data.is_nagra_type = in.Attribute("xsi:type") == "nv:NagraPrivateDataType";
  // Here the mere presence of the attribute counts: "yes" gives true, and only "false" or "0"
  // gives false. Without the attribute the record's default stays.
  if (const auto word = in.Attribute("extendedContent")) data.extended_content = ParseBoolean(*word).value_or(true);
}

}  // namespace zvmp::esg
