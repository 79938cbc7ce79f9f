// The fragments of the IP datacast service guide (ETSI TS 102 471, clause 5) as plain values.
//
// Texts are UTF-8 and empty when absent. A code is zero when its attribute is absent and `kUnknown` when the
// attribute holds a word that the schema does not list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zvmp::esg {

// In each of these enums the words count from 0 after kUnknown, and a field initialized with {} is
// 0 too. An absent attribute therefore reads as the first word, here kSampa, and putting another
// word first would change what absence means.
enum class EsgPhoneticAlphabetCode : int8_t { kUnknown = -1, kSampa, kIpaSymbol, kIpaNumber, kOther };
enum class EsgLanguageTypeCode : int8_t { kUnknown = -1, kOriginal, kDubbed, kBackground };
enum class EsgLengthCode : int8_t { kUnknown = -1, kShort, kMedium, kLong };
enum class EsgNamespaceCode : int8_t { kUnknown = -1, kTvAnytime, kMpeg7, kEsg, kSchemaInstance };
enum class EsgNameTypeCode : int8_t { kUnknown = -1, kFormer, kVariant, kMain };
// Not in alphabetical order, which is how BimReader::Enumeration counts: "broader" sorts before
// "narrower", yet kNarrower is 0 here. An index from BiM must go through a list of codes and
// cannot be cast.
enum class EsgTermRelationCode : int8_t { kUnknown = -1, kNarrower, kBroader, kRelated, kUse, kUsedFor };
// The words run from 0 to 10. A BiM choice among all eleven takes 4 bits, so an index from 11 to
// 15 is possible; Enumeration then leaves the field unchanged.
enum class EsgTitleTypeCode : int8_t {
  kUnknown = -1,
  kMain,
  kSecondary,
  kAlternative,
  kOriginal,
  kPopular,
  kOpusNumber,
  kSongTitle,
  kAlbumTitle,
  kSeriesTitle,
  kEpisodeTitle,
  kOther,
};

// Texts and terms.

struct EsgTextNode {
  std::string text;
  std::string lang;
  std::string phonetic_transcription;
  // Reads kSampa when nothing was sent, so it tells something only beside a phonetic_transcription
  // that is not empty.
  EsgPhoneticAlphabetCode phonetic_alphabet{};
};

// Derives from the plain text so that code which fills an EsgTextNode can fill this part too.
// Copying one into an EsgTextNode drops the length.
struct EsgDescriptionNode : EsgTextNode {
  EsgLengthCode length{};
};
// Adds no field but is a type of its own, so overloads and templates can tell it from a
// description. An alias could not do that.
struct EsgServiceNameNode : EsgDescriptionNode {};

struct EsgTitle : EsgTextNode {
  EsgTitleTypeCode type{};
};
struct EsgKeyword : EsgTitle {};

struct EsgRatingName : EsgTextNode {
  bool preferred = false;
};
struct EsgTermName : EsgRatingName {
  EsgNamespaceCode namespace_code{};
};

struct EsgControlledTerm {
  std::string text;
  std::string href;
  std::vector<EsgTermName> name;
  std::vector<EsgTextNode> definition;
};

struct EsgGenre : EsgControlledTerm {
  EsgTitleTypeCode type{};
};

struct EsgParentalRating {
  std::string text;
  std::string href;
  std::vector<EsgRatingName> name;
  std::vector<EsgTextNode> definition;
};

struct EsgParentalGuidance {
  std::string text;
  std::string parental;
  std::vector<std::string> region;
  // Unset means no rating at all, which a rating with empty fields would not show.
  std::optional<EsgParentalRating> rating;
  // 0 stands both for an absent age and for an age of 0.
  int32_t minimum_age = 0;
};

struct EsgLanguage {
  std::string text;
  std::string extended_language;
  EsgLanguageTypeCode type{};
  bool supplemental = false;
};

struct EsgCaptionLanguage {
  std::string text;
  bool closed = false;
  bool supplemental = false;
};

struct EsgSignLanguage {
  std::string text;
  std::string type;
  bool primary = false;
  bool translation = false;
};

// Pictures, sounds and clips.

struct EsgInlineMedia {
  std::string media_data16;
  std::string media_data64;
  std::string type;
};

struct EsgMediaLocator {
  std::string media_uri;
  // Independent of media_uri: the type allows both, either or neither, so a reader has to decide
  // which one it tries first.
  std::optional<EsgInlineMedia> inline_media;
  int32_t stream_id = 0;
};

struct EsgMediaRelTimePoint {
  std::string media_time_base;
  std::string text;
};

struct EsgMediaRelIncrTimePoint {
  std::string media_time_unit;
  std::string media_time_base;
  int32_t value = 0;
};

struct EsgMediaIncrDuration {
  std::string media_time_unit;
  int32_t value = 0;
};

/// The three ways to name a moment in a clip.
struct EsgMediaInstant {
  // Separate optionals, not a variant, so more than one can be set at once and all can be unset.
  // Test each before use.
  std::optional<std::string> media_time_point;
  std::optional<EsgMediaRelTimePoint> media_rel_time_point;
  std::optional<EsgMediaRelIncrTimePoint> media_rel_incr_time_point;
};

struct EsgMediaTime : EsgMediaInstant {
  // The length, beside the start from the base. It may be given as text here or as a count of
  // units below, and nothing in the type rules out both.
  std::optional<std::string> media_duration;
  std::optional<EsgMediaIncrDuration> media_incr_duration;
};

// Signed, with no range enforced. Check for negative values before using them as an offset or a
// size.
struct EsgBytePosition {
  int32_t offset = 0;
  int32_t length = 0;
};

struct EsgTitleImage : EsgMediaLocator {
  // Not optional, unlike media_time of a video or sound: with no moment given it is still there,
  // with its three members unset.
  EsgMediaInstant instant;
  std::optional<EsgBytePosition> byte_position;
  EsgNamespaceCode namespace_code{};
};

struct EsgTitleAudioVideo : EsgMediaLocator {
  std::optional<EsgMediaTime> media_time;
  std::optional<EsgBytePosition> byte_position;
};

struct EsgTitleMedia {
  std::string text;
  std::optional<EsgTitleImage> title_image;
  std::optional<EsgTitleAudioVideo> title_video;
  std::optional<EsgTitleAudioVideo> title_audio;
};

// Other parts that several fragments share.

struct EsgFragmentRef {
  // An identifier as text, not a pointer, so it can name a fragment that has not arrived.
  // EsgFragmentStore looks up only Content and Acquisition by identifier, and returns null for an
  // empty or unknown one; for other kinds, search All().
  std::string id_ref;
  std::string text;
};

struct EsgIdRef : EsgFragmentRef {
  std::vector<EsgTextNode> label;
};

struct EsgProvider {
  std::string provider_uri;
  std::vector<EsgTextNode> provider_name;
  std::optional<EsgTitleMedia> provider_logo;
  std::string provider_information_url;
};

struct EsgRelatedMaterial {
  std::string text;
  std::optional<EsgControlledTerm> how_related;
  std::optional<EsgMediaLocator> media_locator;
  std::vector<EsgTextNode> promotional_text;
  std::vector<EsgTitleMedia> promotional_media;
};

struct EsgPrivateData {
  std::string text;
  bool is_nagra_type = false;
  bool extended_content = false;
};

// ESGMain.

struct EsgParameterRecord {
  std::string name;
  std::string value;
};

struct EsgCSAliasRecord {
  int32_t id = 0;
  std::string text;
  std::string alias;
  std::string href;
  std::string fragment_id;
  int32_t fragment_version = 0;
};

struct EsgCSHeaderRecord {
  int32_t id = 0;
  std::string text;
};

struct EsgCSImportRecord {
  std::string idref;
  std::string xpath;
  std::string href;
  std::string text;
};

/// What a classification scheme and each of its terms have alike.
struct EsgCSDescription {
  std::vector<EsgCSHeaderRecord> header;
  int32_t id = 0;
  std::string time_base;
  std::string time_unit;
  std::string media_time_base;
  std::string media_time_unit;
  std::string text;
};

using EsgCSNameRecord = EsgRatingName;
using EsgCSDefinitionRecord = EsgTextNode;

// Has no list of children. A nested term follows its parent in the flat list of the scheme, so the
// parent cannot be told from this record.
struct EsgCSTermRecord : EsgCSDescription {
  std::vector<EsgCSNameRecord> name;
  std::vector<EsgCSDefinitionRecord> definition;
  std::string term_id;
  EsgTermRelationCode relation{};
};

struct EsgClassificationSchemeRecord : EsgCSDescription {
  std::vector<EsgCSImportRecord> imports;
  std::string uri;
  std::string domain;
  /// In document order, however they were nested.
  std::vector<EsgCSTermRecord> term;
  std::string fragment_id;
  int32_t fragment_version = 0;
};

struct EsgCSTableRecord {
  std::vector<EsgCSAliasRecord> cs_alias;
  std::vector<EsgClassificationSchemeRecord> classification_scheme;
};

/// Which tables the ESG element has. Their fragments are sent on their own.
struct EsgDeclaredTables {
  // True says only that the table was declared, not that any of its fragments is in the store.
  bool content = false;
  bool schedule_event = false;
  bool service = false;
  bool service_bundle = false;
  bool purchase = false;
  bool purchase_channel = false;
  bool acquisition = false;
};

// The one fragment that the store does not keep in a list. Adding another assigns over it, so
// references into the earlier one must not be kept across an Add.
struct ESGMainRecord {
  std::string copyright_notice;
  std::optional<EsgCSTableRecord> classification_scheme_table;
  std::string lang;
  std::string publisher;
  std::string publication_time;
  std::string rights_owner;
  std::optional<EsgDeclaredTables> tables;
  // Unset when there is no table, which differs from a table without entries.
  std::optional<std::vector<EsgParameterRecord>> parameter_table;
};

// Content.

struct EsgNamePart : EsgTextNode {
  std::string initial;
  std::string abbrev;
};

struct EsgPersonName {
  std::optional<EsgNamePart> given_name;
  std::optional<EsgNamePart> family_name;
  std::optional<EsgNamePart> title;
  std::string numeration;
  std::string date_from;
  std::string date_to;
  EsgNameTypeCode type{};
  std::string lang;
};

struct EsgNameRef {
  std::string ref;
};

// Names given in place and names given by reference go to separate lists, so their order relative
// to each other is not kept.
struct EsgCreditsItem {
  std::vector<EsgPersonName> person_name;
  std::vector<EsgNameRef> person_name_id_ref;
  std::vector<EsgTextNode> organization_name;
  std::vector<EsgNameRef> organization_name_id_ref;
  std::vector<EsgPersonName> character;
  std::string role;
};

struct EsgCreditsList {
  std::vector<EsgCreditsItem> credits_item;
};

struct EsgContentRecord {
  std::vector<EsgTitle> title;
  std::vector<EsgTitleMedia> media_title;
  std::vector<EsgFragmentRef> service_ref;
  std::vector<EsgDescriptionNode> synopsis;
  std::vector<EsgKeyword> keyword;
  std::vector<EsgGenre> genre;
  std::vector<EsgControlledTerm> content_type;
  std::vector<EsgParentalGuidance> parental_guidance;
  std::vector<EsgLanguage> language;
  std::vector<EsgCaptionLanguage> caption_language;
  std::vector<EsgSignLanguage> sign_language;
  std::optional<EsgCreditsList> credits_list;
  std::vector<EsgRelatedMaterial> related_material;
  std::optional<std::string> duration;
  std::vector<EsgPrivateData> private_data;
  // The store's index keys are views of this string, so it must be set before Add and never
  // changed afterwards. Of two records with the same identifier, FindContent returns the one added
  // first; one with an empty identifier is reached only through All().
  std::string content_id;
  EsgNamespaceCode namespace_code{};
};

// ScheduleEvent.

struct EsgScheduleEventRecord {
  // Kept as text. Times from BimReader::DateTime are not zero-padded, so they must be parsed
  // before they are compared: as strings, 2009-10-1 sorts before 2009-9-1.
  std::string published_start_time;
  std::string published_end_time;
  std::optional<EsgFragmentRef> service_ref;
  std::vector<EsgFragmentRef> content_fragment_ref;
  std::vector<EsgIdRef> acquisition_ref;
  std::string content_location;
  bool live = false;
  bool repeat = false;
  bool free_to_air = false;
  bool clear_to_air = false;
  std::string schedule_id;
  EsgNamespaceCode namespace_code{};
  std::vector<EsgPrivateData> private_data;
};

// Service and ServiceBundle.

struct EsgServiceRecord {
  std::vector<EsgServiceNameNode> service_name;
  uint16_t service_number = 0;
  std::vector<EsgTitleMedia> service_logo;
  std::vector<EsgDescriptionNode> service_description;
  std::vector<EsgGenre> service_genre;
  std::vector<EsgControlledTerm> service_type;
  std::vector<EsgParentalGuidance> parental_guidance;
  std::string service_language;
  std::optional<EsgProvider> service_provider;
  std::vector<EsgIdRef> acquisition_ref;
  std::vector<EsgRelatedMaterial> related_material;
  std::vector<EsgPrivateData> private_data;
  // Not indexed by the store. Services with the same identifier all stay in the list, oldest
  // first.
  std::string service_id;
  bool free_to_air = false;
  bool clear_to_air = false;
  EsgNamespaceCode namespace_code{};
};

struct EsgServiceRef {
  std::string id_ref;
  // Wider than the uint16_t number of EsgServiceRecord, so a negative value or one such as 70000
  // equals no service's number.
  int32_t service_number = 0;
};

struct EsgServiceBundleRecord {
  std::vector<EsgTextNode> service_bundle_name;
  std::optional<EsgProvider> provider_type;
  std::optional<EsgTitleMedia> service_bundle_media_title;
  std::vector<EsgTextNode> service_bundle_description;
  std::vector<EsgGenre> service_bundle_genre;
  std::vector<EsgServiceRef> service_ref;
  std::vector<EsgParentalGuidance> parental_guidance;
  std::vector<EsgRelatedMaterial> related_material;
  std::string service_bundle_id;
  EsgNamespaceCode namespace_code{};
};

// Purchase and PurchaseChannel.

struct EsgPrice {
  std::string currency;
  // A float holds about seven significant digits, and most decimal fractions only approximately.
  // Round for display, and do not test 19.99 for equality.
  float value = 0;
};

// The type does not enforce that min is at most max.
struct EsgQuantityRange {
  int32_t min = 0;
  int32_t max = 0;
};

struct EsgUsageConstraints {
  std::optional<EsgControlledTerm> purchase_type;
  std::optional<EsgControlledTerm> quantity_unit;
  std::optional<EsgQuantityRange> quantity_range;
  std::string text;
};

struct EsgPurchaseRequest {
  std::string drm_system;
  std::string data;
  std::optional<EsgFragmentRef> purchase_channel_id_ref;
};

struct EsgPurchaseRecord {
  std::optional<EsgFragmentRef> service_bundle_ref;
  std::vector<EsgPrice> price;
  std::vector<EsgUsageConstraints> usage_constraints;
  std::vector<EsgTextNode> description;
  std::vector<EsgPurchaseRequest> purchase_request;
  std::vector<EsgTitleMedia> media_title;
  // Text, like end, and empty when absent, so a missing limit must be handled before parsing.
  std::string start;
  std::string end;
  std::string purchase_id;
};

struct EsgPurchaseChannelRecord {
  std::vector<EsgTextNode> name;
  std::vector<EsgTextNode> description;
  std::string portal_url;
  std::vector<std::string> contact_info;
  std::vector<EsgTitleMedia> media_title;
  std::vector<EsgPrivateData> private_data;
  std::string purchase_channel_id;
};

// Acquisition.

struct EsgInlineSdp {
  std::string sdp;
  std::string associated_delivery_procedure;
};

/// An SDP that is a file of the session: one that FLUTE delivers, or else the one made from `sdp_stream`.
struct EsgSdpRef {
  std::string sdp_stream;
  std::string associated_delivery_procedure;
  // Names the file but does not hold its content, unlike the text in EsgInlineSdp.
  std::string file_name;
};

struct EsgInlineNsc {
  std::string encoding;
  /// Base64.
  std::string data;
};

struct EsgSessionDescriptionRecord {
  /// What arrived decides the kind; the declared type does not.
  std::variant<std::monostate, EsgInlineSdp, EsgSdpRef, EsgInlineNsc> body;
  EsgNamespaceCode namespace_code{};
};

struct EsgBandwidth {
  int32_t variable = 0;
  int32_t minimum = 0;
  int32_t average = 0;
  int32_t maximum = 0;
};

struct EsgCodecCharacteristic {
  std::optional<EsgControlledTerm> codec;
  std::optional<EsgControlledTerm> profile_level_indication;
};

struct EsgComponentCharacteristic {
  std::optional<EsgBandwidth> bandwidth;
  std::string characteristic;
  std::optional<EsgCodecCharacteristic> codec_characteristic;
  std::optional<std::string> frame_rate;
  std::string open_caption_language;
  std::optional<EsgSignLanguage> sign_language;
  std::optional<EsgControlledTerm> second_codec;
  std::optional<EsgControlledTerm> mode;
  std::vector<EsgLanguage> language;
  std::string file_format;
  int32_t storage = 0;
};

struct EsgComponentDescription {
  std::vector<EsgComponentCharacteristic> component_characteristic;
  // Two levels can say that there is nothing: this is unset, or it is set and its body still holds
  // std::monostate.
  std::optional<EsgSessionDescriptionRecord> session_description;
};

struct EsgZappingSupport {
  std::vector<EsgControlledTerm> type;
  std::optional<EsgMediaLocator> media_locator;
  // Of the same type as the component's description but separate from it;
  // EsgAcquisitionRecord::SessionDescription() does not look here.
  std::optional<EsgSessionDescriptionRecord> zapping_sdp;
};

struct EsgKeyStream {
  int32_t ipdc_kms_id = 0;
  std::string ipdc_operator_id;
};

struct EsgAcquisitionRecord {
  /// Only the first is played. From XML it holds the content of them all.
  std::vector<EsgComponentDescription> component_description;
  std::optional<EsgZappingSupport> zapping_support;
  std::vector<EsgKeyStream> key_stream;
  std::string content_mime_type;
  // Indexed only if the record has a component when it is added, so fill component_description
  // before Add. A record without one stays in All() and does not hide a later record of the same
  // identifier that has one.
  std::string acquisition_id;
  EsgNamespaceCode namespace_code{};

  /// The first component's session description when it is a `Body`, else null.
  template <typename Body>
  const Body* SessionDescription() const {
    // The test for emptiness must come first, since front() of an empty vector is undefined.
    if (component_description.empty() || !component_description.front().session_description) return nullptr;
    // Null as well when the body is of another kind: asking for EsgInlineSdp when it holds an
    // EsgSdpRef gives null. The pointer leads into this record and is valid only while the record
    // lives and its body is not replaced.
    return std::get_if<Body>(&component_description.front().session_description->body);
  }
};

/// The xml_fragment_type of a textual fragment, and the root type code of a BiM one.
enum class EsgFragmentType : uint16_t {
  // These numbers are what fragments carry, counting up from 32 to 39 for kPurchaseChannel.
  // Inserting or reordering a name would shift those after it; kAcquisition is 37, ahead of the
  // purchase kinds, unlike the order of the records above.
  kEsgMain = 32,
  kContent,
  kScheduleEvent,
  kService,
  kServiceBundle,
  kAcquisition,
  kPurchase,
  kPurchaseChannel,
};

}  // namespace zvmp::esg
