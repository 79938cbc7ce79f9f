// The ESG schema as BiM codes it: each type's attributes in alphabetical order, then its elements.

#include "esg/fragment/bim_fragments.h"

#include <bit>
#include <functional>

#include "esg/fragment/side_files.h"
#include "platform/log.h"

namespace zvmp::esg {

/// The default way to decode an element: the `Decode` of its node's type.
constexpr auto kByType = [](BimReader& in, auto& node) { Decode(in, node); };
/// For the types of which only the occurrence is sent.
constexpr auto kNoContent = [](BimReader&, auto&) {};

// The decoder may be a lambda or a member of BimReader, as std::invoke calls both. The Decode
// overloads must stay directly in this namespace: kByType stands before them, so they are found
// through their arguments, and that lookup does not enter an unnamed namespace.
template <typename Node, typename How = decltype(kByType)>
static void Element(BimReader& in, Node& node, How decode = {}) {
  in.Element([&] { std::invoke(decode, in, node); });
}

// One bit says whether the element is there. When it is clear, the node stays without a value and
// nothing more is read for it.
template <typename Node, typename How = decltype(kByType)>
static void Optional(BimReader& in, std::optional<Node>& node, How decode = {}) {
  if (in.Flag()) Element(in, node.emplace(), decode);
}

/// An optional element that the record keeps as a list.
template <typename Node>
static void Optional(BimReader& in, std::vector<Node>& nodes) {
  if (in.Flag()) Element(in, nodes.emplace_back());
}

// The count comes first and is read once, before the first element. Each element is decoded in
// place at the end of the list, so nodes that the list already held stay.
template <typename Node, typename How = decltype(kByType)>
static void ZeroOrMore(BimReader& in, std::vector<Node>& nodes, How decode = {}) {
  in.Repeat(in.ZeroOrMore(), [&] { Element(in, nodes.emplace_back(), decode); });
}

template <typename Node>
static void OneOrMore(BimReader& in, std::vector<Node>& nodes) {
  in.Repeat(in.OneOrMore(), [&] { Element(in, nodes.emplace_back()); });
}

// Simple types.

static void Decode(BimReader& in, std::string& value) { in.String(value); }
static void Decode(BimReader& in, int32_t& value) { value = in.SignedInteger(); }

/// An integer that may be left out by a leading 1.
static void DecodeOmissible(BimReader& in, int32_t& value) {
  // The bit has the opposite sense of the presence flags elsewhere: 1 means that no number
  // follows, and the value keeps what it had.
  if (!in.Flag()) value = in.SignedInteger();
}

static void DecodeUnsigned(BimReader& in, int32_t& value) { value = static_cast<int32_t>(in.Vluimsbf5()); }

// Texts and terms.

static void DecodePhonetics(BimReader& in, EsgTextNode& node) {
  using enum EsgPhoneticAlphabetCode;
  // The order of the list matters, as the code sent is matched against it. Each call lists just
  // what its own type allows: kMain is fourth among the titles' types but first among the genres'.
  if (in.Flag()) in.Enumeration(node.phonetic_alphabet, {kIpaNumber, kIpaSymbol, kOther, kSampa});
  in.OptionalString(node.phonetic_transcription);
}

// Apart from DecodePhonetics because some types have an attribute that sorts between the two, such
// as the preferred flag of a rating's name or the type of a title.
static void DecodeLangAndText(BimReader& in, EsgTextNode& node) {
  in.OptionalString(node.lang);
  in.String(node.text);
}

static void Decode(BimReader& in, EsgDescriptionNode& node) {
  DecodePhonetics(in, node);
  DecodeLangAndText(in, node);
}

static void Decode(BimReader& in, EsgTextNode& node) {
  // A set flag announces a derived type. Its two further bits are taken, and the node keeps its
  // defaults, so a text may be present and yet empty.
  if (in.Flag()) {
    DebugLog("[ESG] Warning!! mpeg7TextualBaseType have extension in mpeg7TextualType\n");
    in.Bits(2);
    return;
  }
  DecodePhonetics(in, node);
  DecodeLangAndText(in, node);
}

static void Decode(BimReader& in, EsgServiceNameNode& name) {
  using enum EsgLengthCode;
  if (in.Flag()) in.Enumeration(name.length, {kLong, kMedium, kShort});
  // The cast picks the overload of the base type. Without it this function would call itself
  // without end.
  Decode(in, static_cast<EsgDescriptionNode&>(name));
}

static void Decode(BimReader& in, EsgRatingName& name) {
  DecodePhonetics(in, name);
  in.OptionalBoolean(name.preferred);
  DecodeLangAndText(in, name);
}

static void Decode(BimReader& in, EsgTitle& title) {
  using enum EsgTitleTypeCode;
  DecodePhonetics(in, title);
  // The first bit says whether there is a type at all, the second whether it is a term or one of
  // the listed codes. The term is read even though it is dropped, as the language and the text
  // come after it.
  if (in.Flag()) {
    if (in.Flag()) {
      // As in XML, a type that is a term has no code.
      std::string term;
      in.TermReference(term);
      title.type = kUnknown;
    } else {
      in.Enumeration(title.type, {kAlbumTitle, kAlternative, kEpisodeTitle, kMain, kOpusNumber, kOriginal, kPopular,
                                  kSecondary, kSeriesTitle, kSongTitle});
    }
  }
  DecodeLangAndText(in, title);
}

// Takes one bit ahead of the reference, which a genre does not have; the two layouts are not
// interchangeable even though both go on to a name and a definition.
static void Decode(BimReader& in, EsgControlledTerm& term) {
  in.Bits(1);
  in.TermReference(term.href);
  Optional(in, term.name);
  Optional(in, term.definition);
}

static void Decode(BimReader& in, EsgGenre& genre) {
  using enum EsgTitleTypeCode;
  in.TermReference(genre.href);
  if (in.Flag()) in.Enumeration(genre.type, {kMain, kOther, kSecondary});
  Optional(in, genre.name);
  Optional(in, genre.definition);
}

static void Decode(BimReader& in, EsgParentalRating& rating) {
  in.Bits(1);
  in.TermReference(rating.href);
  ZeroOrMore(in, rating.name);
  ZeroOrMore(in, rating.definition);
}

static void Decode(BimReader& in, EsgParentalGuidance& guidance) {
  // Either a minimum age or a rating is sent, never both, so the rating has a value only in the
  // second case.
  if (in.Choice(2) == 0) {
    in.Bits(1);
    Element(in, guidance.minimum_age);
  } else {
    Element(in, guidance.rating.emplace());
  }
  // The regions are merely counted. They do not go through Element, so no bits are read for them
  // one by one.
  in.Repeat(in.ZeroOrMore(), [&] { guidance.region.emplace_back(); });
}

// Pictures, sounds and clips.

static void Decode(BimReader& in, EsgInlineMedia& media) {
  in.String(media.type);
  in.Choice(2);  // Hexadecimal or Base64; neither is kept.
  in.Element([&] { in.SkipBinary(); });
}

static void Decode(BimReader& in, EsgMediaLocator& locator) {
  // The flag covers the whole choice between inline data and an address; when it is clear, no
  // choice is sent. The stream has a flag of its own.
  if (in.Flag()) in.Choice(2) == 0 ? Element(in, locator.inline_media.emplace()) : in.String(locator.media_uri);
  if (in.Flag()) Element(in, locator.stream_id);
}

static void Decode(BimReader& in, EsgMediaRelTimePoint& point) {
  in.OptionalString(point.media_time_base);
  in.String(point.text);
}

static void Decode(BimReader& in, EsgMediaRelIncrTimePoint& point) {
  in.OptionalString(point.media_time_base);
  in.OptionalString(point.media_time_unit);
  Element(in, point.value, DecodeOmissible);
}

static void Decode(BimReader& in, EsgMediaIncrDuration& duration) {
  in.OptionalString(duration.media_time_unit);
  Element(in, duration.value, DecodeOmissible);
}

static void Decode(BimReader& in, EsgMediaTime& time) {
  // The third alternative just marks that there is a time point, without reading its content. The
  // duration behind it is optional and is again a choice, between a text and a count of units.
  switch (in.Choice(3)) {
    case 0: Element(in, time.media_rel_incr_time_point.emplace()); break;
    case 1: Element(in, time.media_rel_time_point.emplace()); break;
    case 2: time.media_time_point.emplace(); break;
  }
  if (!in.Flag()) return;
  in.Choice(2) == 0 ? in.String(time.media_duration.emplace()) : Element(in, time.media_incr_duration.emplace());
}

static void Decode(BimReader& in, EsgBytePosition& position) {
  // Two bits at most: 0 means no attribute, 1 then 1 means that its number is left out, and 1 then
  // 0 that a number follows. The second bit must not be read when the first is 0, and && sees to
  // that.
  if (in.Flag() && !in.Flag()) DecodeUnsigned(in, position.length);
  Element(in, position.offset);
}

static void Decode(BimReader& in, EsgTitleImage& image) {
  // The locator's fields come first, as those of the base type. The cast selects its overload, as
  // this type's own would recurse.
  Decode(in, static_cast<EsgMediaLocator&>(image));
  if (!in.Flag()) return;
  // Only the kind of position is kept: the chosen member gets a value with its defaults, and its
  // content is not read here.
  switch (in.Choice(4)) {
    case 0: image.byte_position.emplace(); break;
    case 1: image.instant.media_rel_incr_time_point.emplace(); break;
    case 2: image.instant.media_rel_time_point.emplace(); break;
    case 3: image.instant.media_time_point.emplace(); break;
  }
}

static void Decode(BimReader& in, EsgTitleAudioVideo& clip) {
  Decode(in, static_cast<EsgMediaLocator&>(clip));
  if (!in.Flag()) return;
  in.Choice(2) == 0 ? Element(in, clip.byte_position.emplace()) : Element(in, clip.media_time.emplace());
}

static void Decode(BimReader& in, EsgTitleMedia& media) {
  Optional(in, media.title_image);
  Optional(in, media.title_video);
  Optional(in, media.title_audio);
}

// Other shared parts.

static void Decode(BimReader& in, EsgFragmentRef& ref) { in.OptionalString(ref.id_ref); }

/// A reference, unless its element is of a derived type.
static void Reference(BimReader& in, EsgFragmentRef& ref, const char* element) {
  // The callers create the node before they call, so a reference of a derived type still exists,
  // with an empty ID. One more bit is taken for it.
  if (!in.Flag()) return Element(in, ref);
  DebugLog("[ESG] Warning!! esgESGIDRefType have extension in %s\n", element);
  in.Bits(1);
}

static void Decode(BimReader& in, EsgIdRef& ref) {
  in.OptionalString(ref.id_ref);
  ZeroOrMore(in, ref.label);
}

static void Decode(BimReader& in, EsgProvider& provider) {
  in.OptionalString(provider.provider_uri);
  OneOrMore(in, provider.provider_name);
  Optional(in, provider.provider_logo);
  in.OptionalString(provider.provider_information_url);
}

static void Decode(BimReader& in, EsgRelatedMaterial& material) {
  Optional(in, material.how_related);
  // Given a value before the flag is looked at, so it exists even when a derived type follows and
  // nothing is decoded into it.
  material.media_locator.emplace();
  if (in.Flag()) {
    DebugLog("[ESG] Warning!! mpeg7MediaLocatorType have extension in esgRelatedMaterialType\n");
    in.Bits(1);
  } else {
    Element(in, *material.media_locator);
  }
  ZeroOrMore(in, material.promotional_text);
  ZeroOrMore(in, material.promotional_media);
}

// The fragments. Content, Service and PurchaseChannel end with a count of PrivateData, which has no elements.

static void Decode(BimReader& in, ESGMainRecord& main) {
  if (in.Flag()) in.DateTime(main.publication_time);
  in.OptionalString(main.publisher);
  in.OptionalString(main.rights_owner);
  in.OptionalString(main.lang);
}

// The stream holds no names, so the order of these calls is the format itself. A call that is left
// out or moved makes everything behind it decode wrongly, which is why even elements of no use
// here are read.
static void Decode(BimReader& in, EsgContentRecord& content) {
  in.String(content.content_id);
  ZeroOrMore(in, content.title);
  ZeroOrMore(in, content.media_title);
  in.Repeat(in.ZeroOrMore(), [&] { Reference(in, content.service_ref.emplace_back(), "ServiceRef"); });
  ZeroOrMore(in, content.synopsis);
  // Each keyword adds an empty node, so the length of the list is right though the words are not
  // kept. Element still runs for each one.
  ZeroOrMore(in, content.keyword, kNoContent);
  ZeroOrMore(in, content.genre);
  ZeroOrMore(in, content.content_type);
  ZeroOrMore(in, content.parental_guidance);
  ZeroOrMore(in, content.language, kNoContent);
  ZeroOrMore(in, content.caption_language, kNoContent);
  ZeroOrMore(in, content.sign_language, kNoContent);
  Optional(in, content.credits_list, kNoContent);
  ZeroOrMore(in, content.related_material);
  Optional(in, content.duration, &BimReader::Duration);
}

/// The node that every occurrence of an element goes into.
template <typename Node>
static Node& OnlyNode(std::vector<Node>& nodes) {
  // The first call creates the node and later ones find it again. Of several occurrences, the
  // later is decoded over the earlier.
  nodes.resize(1);
  return nodes.front();
}

static void Decode(BimReader& in, EsgScheduleEventRecord& event) {
  in.OptionalBoolean(event.clear_to_air);
  in.OptionalBoolean(event.free_to_air);
  in.OptionalBoolean(event.live);
  in.OptionalBoolean(event.repeat);
  in.OptionalString(event.schedule_id);
  // The value has no type of its own to choose a Decode by, so the reader's member is named, and
  // std::invoke calls it on the reader.
  if (in.Flag()) Element(in, event.published_start_time, &BimReader::DateTime);
  if (in.Flag()) Element(in, event.published_end_time, &BimReader::DateTime);
  Reference(in, event.service_ref.emplace(), "ServiceRef");
  // The count is kept in a variable because it is needed for the warnings as well, and reading it
  // again would move the reader on.
  const uint64_t groups = in.OneOrMore();
  if (groups > 1) DebugLog("Warning!! ContentFragmentRef more than one\n");
  in.Repeat(groups, [&] {
    if (groups > 1) DebugLog("Warning!! AcquisitionRef & ContentLocation more than one\n");
    if (in.Flag()) Reference(in, OnlyNode(event.content_fragment_ref), "ContentFragmentRef");
    // Each group has its own count of acquisitions and locations. All of them are read, to reach
    // what follows, but they share one node and one string.
    in.Repeat(in.OneOrMore(), [&] {
      if (in.Flag()) {
        EsgIdRef& acquisition = OnlyNode(event.acquisition_ref);
        // Labels are appended, so a reused node must lose its old ones: two references with 2 and
        // 1 labels would otherwise leave 3.
        acquisition.label.clear();
        Element(in, acquisition);
      }
      in.OptionalString(event.content_location);
    });
  });
}

static void Decode(BimReader& in, EsgServiceRecord& service) {
  in.OptionalBoolean(service.clear_to_air);
  in.OptionalBoolean(service.free_to_air);
  in.String(service.service_id);
  OneOrMore(in, service.service_name);
  // Here the number has one bit of its own before its 16 bits, while the number in EsgServiceRef
  // follows its flag directly.
  if (in.Flag()) {
    in.Bits(1);
    service.service_number = static_cast<uint16_t>(in.Bits(16));
  }
  ZeroOrMore(in, service.service_logo);
  ZeroOrMore(in, service.service_description);
  ZeroOrMore(in, service.service_genre);
  ZeroOrMore(in, service.service_type);
  ZeroOrMore(in, service.parental_guidance);
  in.OptionalString(service.service_language);
  Optional(in, service.service_provider);
  ZeroOrMore(in, service.acquisition_ref);
  ZeroOrMore(in, service.related_material);
}

static void Decode(BimReader& in, EsgServiceRef& ref) {
  in.OptionalString(ref.id_ref);
  if (in.Flag()) ref.service_number = static_cast<int32_t>(in.Bits(16));
}

static void Decode(BimReader& in, EsgServiceBundleRecord& bundle) {
  in.String(bundle.service_bundle_id);
  OneOrMore(in, bundle.service_bundle_name);
  Optional(in, bundle.provider_type);
  Optional(in, bundle.service_bundle_media_title);
  ZeroOrMore(in, bundle.service_bundle_description);
  ZeroOrMore(in, bundle.service_bundle_genre);
  ZeroOrMore(in, bundle.service_ref);
  ZeroOrMore(in, bundle.parental_guidance);
  ZeroOrMore(in, bundle.related_material);
}

static void Decode(BimReader& in, EsgComponentCharacteristic& component) {
  // The values are the places of the alternatives in the stream, and kKinds is their count, which
  // Choice needs. A new kind must go in at its place and not simply at the end.
  enum Kind : uint32_t { kAudio, kFileDownload, kVideo, kKinds };
  if (!in.Flag()) return;
  const uint32_t kind = in.Choice(kKinds);
  // The characteristic and the bandwidth belong to all three kinds and precede what is particular
  // to one, so they are read between the choice and the switch.
  in.OptionalString(component.characteristic);
  Optional(in, component.bandwidth, kNoContent);
  switch (kind) {
    case kAudio:
      Optional(in, component.second_codec);
      Optional(in, component.mode);
      ZeroOrMore(in, component.language, kNoContent);
      break;
    case kFileDownload:
      // Every format must be read to reach the storage size, though all go into the same string.
      in.Repeat(in.ZeroOrMore(), [&] { in.String(component.file_format); });
      if (in.Flag()) Element(in, component.storage, DecodeUnsigned);
      break;
    case kVideo:
      Optional(in, component.codec_characteristic, kNoContent);
      Optional(in, component.frame_rate, kNoContent);
      in.OptionalString(component.open_caption_language);
      Optional(in, component.sign_language, kNoContent);
      break;
  }
}

static void Decode(BimReader& in, EsgSessionDescriptionRecord& description) {
  // Without a description the body is left as it was constructed. Otherwise the choice decides
  // which alternative the variant holds: the SDP itself, or the stream and the name of the file
  // that has it.
  if (!in.Flag()) return;
  if (in.Choice(2) == 0) {
    auto& body = description.body.emplace<EsgInlineSdp>();
    Element(in, body.sdp);
    in.OptionalString(body.associated_delivery_procedure);
  } else {
    auto& body = description.body.emplace<EsgSdpRef>();
    Element(in, body.sdp_stream);
    in.String(body.file_name);
    in.OptionalString(body.associated_delivery_procedure);
  }
}

static void Decode(BimReader& in, EsgComponentDescription& component) {
  ZeroOrMore(in, component.component_characteristic);
  Element(in, component.session_description.emplace());
}

static void Decode(BimReader& in, EsgZappingSupport& zapping) {
  // The record has room for one sequence. With more, nothing is decoded and the record keeps its
  // defaults.
  if (in.OneOrMore() > 1) return DebugLog("[ESG] Warning!! esgZappingSupportType sequence more than one\n");
  ZeroOrMore(in, zapping.type);
  // The choice is always sent, but only the SDP has a presence flag behind it, so both members may
  // end up without a value.
  in.Choice(2) == 0 ? Element(in, zapping.media_locator.emplace()) : Optional(in, zapping.zapping_sdp);
}

static void Decode(BimReader& in, EsgKeyStream& stream) {
  stream.ipdc_kms_id = static_cast<int32_t>(in.Bits(16));
  in.String(stream.ipdc_operator_id);
}

static void Decode(BimReader& in, EsgAcquisitionRecord& acquisition) {
  in.String(acquisition.acquisition_id);
  in.String(acquisition.content_mime_type);
  OneOrMore(in, acquisition.component_description);
  Optional(in, acquisition.zapping_support);
  ZeroOrMore(in, acquisition.key_stream);
}

static void Decode(BimReader& in, EsgUsageConstraints& constraints) {
  Optional(in, constraints.purchase_type);
  Optional(in, constraints.quantity_unit);
  if (!in.Flag()) return;
  EsgQuantityRange& range = constraints.quantity_range.emplace();
  // The maximum precedes the minimum because attributes go by the alphabet. Each has its own flag,
  // and a missing bound keeps its default.
  if (in.Flag()) DecodeUnsigned(in, range.max);
  if (in.Flag()) DecodeUnsigned(in, range.min);
}

static void Decode(BimReader& in, EsgPurchaseRequest& request) {
  in.String(request.drm_system);
  if (in.Flag()) {
    in.Element([&] {
      // Coded like the length of a byte position: the data follows only after the bits 1 and 0,
      // and the second bit exists only if the first is set.
      if (in.Flag() && !in.Flag()) in.String(request.data);
    });
  }
  if (in.Flag()) Reference(in, request.purchase_channel_id_ref.emplace(), "PurchaseChannelIDRef");
}

static void Decode(BimReader& in, EsgPurchaseRecord& purchase) {
  // The end comes before the ID and the start for the same alphabetical reason, so the two times
  // cannot be read together.
  if (in.Flag()) in.DateTime(purchase.end);
  in.OptionalString(purchase.purchase_id);
  if (in.Flag()) in.DateTime(purchase.start);
  if (in.Flag()) Reference(in, purchase.service_bundle_ref.emplace(), "ServiceBundleRef");
  in.Repeat(in.OneOrMore(), [&] {
    EsgPrice& price = purchase.price.emplace_back();
    in.String(price.currency);
    // The 32 bits are a float's own pattern and no integer to convert: 0x3F800000 is a price of
    // 1.0.
    price.value = std::bit_cast<float>(in.Bits(32));
  });
  ZeroOrMore(in, purchase.usage_constraints);
  ZeroOrMore(in, purchase.description);
  ZeroOrMore(in, purchase.purchase_request);
  ZeroOrMore(in, purchase.media_title);
}

static void Decode(BimReader& in, EsgPurchaseChannelRecord& channel) {
  in.String(channel.purchase_channel_id);
  OneOrMore(in, channel.name);
  ZeroOrMore(in, channel.description);
  in.OptionalString(channel.portal_url);
  // Contact entries are read as bare strings, without the Element step that ZeroOrMore would add,
  // so that helper cannot replace this loop.
  in.Repeat(in.ZeroOrMore(), [&] { in.String(channel.contact_info.emplace_back()); });
  ZeroOrMore(in, channel.media_title);
}

// Builds the record on its own and returns it by value, so that the store is not touched until the
// whole payload has been gone through. The eight bits must be taken before the element.
template <typename Record>
static Record DecodeFragment(BimReader& in) {
  Record record;
  in.Bits(8);  // The decoding modes.
  Element(in, record);
  return record;
}

void EsgBimDecodePayload(EsgFragmentType type, BimReader& in, EsgFragmentStore& store, const StoreFolder& folder) {
  using enum EsgFragmentType;
  switch (type) {
    // The first main fragment wins: once the store has one, a later payload is not even decoded.
    // The void() gives both arms of the conditional the same type.
    case kEsgMain: return store.ESGMain() ? void() : store.Add(DecodeFragment<ESGMainRecord>(in));
    case kContent: return store.Add(DecodeFragment<EsgContentRecord>(in));
    case kScheduleEvent: return store.Add(DecodeFragment<EsgScheduleEventRecord>(in));
    case kService: return store.Add(DecodeFragment<EsgServiceRecord>(in));
    case kServiceBundle: return store.Add(DecodeFragment<EsgServiceBundleRecord>(in));
    // An acquisition does not go straight into the store like the others; it is handed over
    // together with the store and the folder.
    case kAcquisition: return EsgStoreAcquisition(DecodeFragment<EsgAcquisitionRecord>(in), store, folder);
    case kPurchase: return store.Add(DecodeFragment<EsgPurchaseRecord>(in));
    case kPurchaseChannel: return store.Add(DecodeFragment<EsgPurchaseChannelRecord>(in));
  }
}

}  // namespace zvmp::esg
