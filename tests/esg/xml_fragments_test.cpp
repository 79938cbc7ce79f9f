/*
 * Turns sample XML fragments into ESG records and checks the fields of each. Xml wraps a text in
 * an XmlDocument under a limit on nodes and bytes, and the EsgParse function for that kind of
 * fragment reads the document into a plain record. Most tests read one rich sample and walk
 * through its record; the last two cover texts that break off or grow past the limits, where the
 * record keeps what was read before the stop. Optional parts are opened with value() and list
 * entries with at(), which throw when the part is missing, so a lost element fails its own test
 * instead of being read out of bounds.
 */
#include "esg/fragment/xml_fragments.h"

#include <expat.h>
#include <gmock/gmock.h>

#include "esg/samples.h"

namespace zvmp::esg {
namespace {

using ::testing::ElementsAre;

/// With a parser of its own, or with `parser`.
XmlDocument Xml(std::string_view text, XmlParser* parser = nullptr) {
  // Each call starts with a full budget, so the tests do not use up one another's limits. The
  // budget ends with this call, so the document must be done with it by the time it is returned.
  Budget budget = Budget::ForFragment();
  return parser ? XmlDocument(text, budget, *parser) : XmlDocument(text, budget);
}

// Takes any node type that has a text member and keeps the order of the list, so a single
// ElementsAre on the result checks the number of nodes, their order and their texts.
template <typename Node>
std::vector<std::string> Texts(const std::vector<Node>& nodes) {
  std::vector<std::string> texts;
  for (const Node& node : nodes) texts.push_back(node.text);
  return texts;
}

TEST(XmlFragments, ESGMain) {
  const ESGMainRecord main = EsgParseESGMain(Xml(test::kRichMain));
  // Four fields in one comparison: "en", "P", "T" and "R". A field that is lost or swapped changes
  // the joined text.
  EXPECT_EQ(main.lang + main.publisher + main.publication_time + main.rights_owner, "enPTR");
  EXPECT_EQ(main.copyright_notice, "(c) us");
  // value() checks that the table is there, which is what makes the bare -> on the next line
  // valid. Keep the checked access first when adding expectations; the same pattern returns
  // throughout this file.
  ASSERT_EQ(main.parameter_table.value().size(), 2u);
  EXPECT_EQ(main.parameter_table->back().value, "2");
  EXPECT_TRUE(main.tables.value().service);
  EXPECT_FALSE(main.tables->content);
  EXPECT_EQ(main.classification_scheme_table.value().cs_alias.at(0).fragment_version, 2);

  // A reference into main, not a copy, so main has to stay alive and unchanged while it is used.
  const auto& scheme = main.classification_scheme_table->classification_scheme.at(0);
  EXPECT_THAT(Texts(scheme.header), ElementsAre("scheme"));
  EXPECT_EQ(scheme.imports.at(0).href, "i");
  ASSERT_EQ(scheme.term.size(), 3u);
  EXPECT_THAT(Texts(scheme.term[0].name), ElementsAre("One"));
  EXPECT_THAT(Texts(scheme.term[0].definition), ElementsAre("first"));
  // A header belongs to the element it stands in: the scheme has its own and the second term has
  // its own, while the first term must inherit neither.
  EXPECT_TRUE(scheme.term[0].header.empty());
  EXPECT_THAT(Texts(scheme.term[1].header), ElementsAre("term"));
  EXPECT_EQ(scheme.term[1].relation, EsgTermRelationCode::kBroader);
  EXPECT_EQ(scheme.term[2].relation, EsgTermRelationCode::kUnknown);
}

TEST(XmlFragments, Content) {
  const EsgContentRecord content = EsgParseContent(Xml(test::kRichContent));
  EXPECT_EQ(content.content_id, "c");
  EXPECT_EQ(content.namespace_code, EsgNamespaceCode::kEsg);
  // XML does not allow a bare ampersand in text, so "Tom & Jerry" also shows that the parser hands
  // over decoded characters. The sizes are asserted here because the next lines index the titles
  // without a check.
  ASSERT_THAT(Texts(content.title), ElementsAre("Tom & Jerry", "Café de Paris"));
  // Compared as plain numbers, so this fixes the values of the enumerators too: renumbering them
  // breaks the test even if the mapping from text still works.
  EXPECT_EQ(static_cast<int>(content.title[0].type), 8);
  EXPECT_EQ(static_cast<int>(content.title[0].phonetic_alphabet), 2);
  EXPECT_EQ(static_cast<int>(content.title[1].type), -1);
  // The line break inside the synopsis is kept, neither folded into a space nor cut.
  EXPECT_THAT(Texts(content.synopsis), ElementsAre("One line,\nanother."));
  EXPECT_EQ(content.synopsis.at(0).length, EsgLengthCode::kLong);
  EXPECT_EQ(content.keyword.at(0).type, EsgTitleTypeCode::kOther);
  EXPECT_EQ(content.service_ref.at(0).id_ref, "s");
  EXPECT_EQ(content.content_type.at(0).href, "t");
  EXPECT_EQ(content.duration, "PT30M");

  const EsgTitleAudioVideo& clip = content.media_title.at(0).title_video.value();
  EXPECT_EQ(clip.media_uri, "first");
  // The time point is relative and may be negative, so the field has to be signed.
  EXPECT_EQ(clip.media_time.value().media_rel_incr_time_point.value().value, -7);
  EXPECT_EQ(clip.media_time->media_duration, "PT1M");
  EXPECT_EQ(clip.byte_position.value().length, 6);

  EXPECT_THAT(Texts(content.genre.at(0).name), ElementsAre("Cartoon"));
  EXPECT_THAT(Texts(content.genre[0].definition), ElementsAre("Drawn"));
  EXPECT_THAT(Texts(content.parental_guidance.at(0).rating.value().name), ElementsAre("A", "B"));
  EXPECT_EQ(content.parental_guidance[0].minimum_age, 12);
  EXPECT_THAT(content.parental_guidance[0].region, ElementsAre("FR"));
  EXPECT_TRUE(content.language.at(0).supplemental);
  EXPECT_TRUE(content.caption_language.at(0).closed);
  EXPECT_FALSE(content.caption_language.at(1).closed);
  EXPECT_EQ(content.sign_language.at(0).type, "BSL");

  const EsgCreditsItem& credits = content.credits_list.value().credits_item.at(0);
  EXPECT_EQ(credits.role, "actor");
  EXPECT_EQ(credits.person_name.at(0).given_name.value().initial, "J");
  EXPECT_EQ(credits.person_name[0].title.value().text, "Ms");
  EXPECT_EQ(credits.person_name[0].date_from + credits.character.at(0).date_from, "19401941");
  EXPECT_EQ(credits.character[0].numeration, "II");
  EXPECT_EQ(credits.person_name_id_ref.at(0).ref + credits.organization_name_id_ref.at(0).ref, "po");

  const EsgMediaLocator& locator = content.related_material.at(0).media_locator.value();
  EXPECT_EQ(locator.media_uri, "uri");
  EXPECT_EQ(locator.stream_id, 3);
  // Inline media has one field for each of its two encodings; the one that was not used stays
  // empty.
  EXPECT_EQ(locator.inline_media.value().media_data16, "");
  EXPECT_EQ(locator.inline_media->media_data64, "ABCDE");

  ASSERT_THAT(Texts(content.private_data), ElementsAre("one", "two"));
  // With || under EXPECT_FALSE both flags must be false, and with && under EXPECT_TRUE below both
  // must be true, so each line checks two fields.
  EXPECT_FALSE(content.private_data[0].is_nagra_type || content.private_data[0].extended_content);
  EXPECT_TRUE(content.private_data[1].is_nagra_type && content.private_data[1].extended_content);

  // Inside a Table the Content element still gives its identifier, "c", but its Title, "t", does
  // not reach the record.
  const auto wrapped = EsgParseContent(Xml(R"(<Table><Content contentID="c"><Title>t</Title></Content></Table>)"));
  EXPECT_EQ(wrapped.content_id, "c");
  EXPECT_TRUE(wrapped.title.empty());
}

TEST(XmlFragments, ScheduleEvent) {
  const EsgScheduleEventRecord event = EsgParseScheduleEvent(Xml(test::kRichScheduleEvent));
  EXPECT_EQ(event.schedule_id, "e");
  // One array keeps the four flags side by side. Their values alternate, so reading a flag from
  // its neighbour's attribute would show.
  EXPECT_THAT((std::array{event.live, event.repeat, event.free_to_air, event.clear_to_air}),
              ElementsAre(true, false, true, false));
  EXPECT_EQ(event.published_start_time, "2008-05-01T10:00:00Z");
  EXPECT_EQ(event.published_end_time, "");
  EXPECT_EQ(event.service_ref.value().id_ref + event.service_ref->text, "second");
  EXPECT_EQ(event.content_fragment_ref.at(0).id_ref + event.content_fragment_ref.at(1).id_ref, "ab");
  EXPECT_THAT(Texts(event.acquisition_ref.at(0).label), ElementsAre("x", "y"));
  EXPECT_EQ(event.content_location, "a&b");
  // One entry with an empty text, not an empty list: private data without text of its own still
  // counts, and the next line needs that entry to be there.
  EXPECT_THAT(Texts(event.private_data), ElementsAre(""));
  EXPECT_TRUE(event.private_data.at(0).extended_content);
}

TEST(XmlFragments, Service) {
  const EsgServiceRecord service = EsgParseService(Xml(test::kRichService));
  EXPECT_TRUE(service.free_to_air);
  EXPECT_FALSE(service.clear_to_air);
  EXPECT_EQ(service.namespace_code, EsgNamespaceCode::kUnknown);
  EXPECT_THAT(Texts(service.service_name), ElementsAre("Tom & Jerry", "Two"));
  EXPECT_EQ(service.service_number, 4464);
  const EsgTitleImage& logo = service.service_logo.at(0).title_image.value();
  EXPECT_EQ(logo.media_uri, "logo.png");
  EXPECT_EQ(logo.namespace_code, EsgNamespaceCode::kMpeg7);
  EXPECT_EQ(logo.instant.media_time_point, "T1");
  EXPECT_THAT(Texts(service.service_description), ElementsAre("All day"));
  EXPECT_EQ(service.service_genre.at(0).name.at(0).text, "Kids");
  EXPECT_FALSE(service.service_genre[0].name[0].preferred);
  EXPECT_EQ(service.service_type.at(0).name.at(0).text + service.service_type[0].definition.at(0).text,
            "TVTelevision");
  EXPECT_EQ(service.parental_guidance.at(0).minimum_age, 6);
  EXPECT_EQ(service.service_language, "en");
  EXPECT_THAT(Texts(service.service_provider.value().provider_name), ElementsAre("A", "B"));
  EXPECT_EQ(service.service_provider->provider_uri + service.service_provider->provider_information_url, "ui");
  EXPECT_THAT(Texts(service.related_material.at(0).how_related.value().name), ElementsAre("two"));
  EXPECT_THAT(Texts(service.private_data), ElementsAre("p"));
}

TEST(XmlFragments, AServicesNamespaceIsTheLastOneWritten) {
  // The first two rows hold the same two declarations in swapped order, so order alone decides
  // between them: the later one wins, with or without a prefix. The third row's namespace leads to
  // the zero value of the enum.
  const struct {
    const char* attributes;
    EsgNamespaceCode code;
  } cases[] = {
      {R"(xmlns="urn:dvb:ipdc:esg:2005" xmlns:mpeg7="urn:mpeg:mpeg7:schema:2001")", EsgNamespaceCode::kMpeg7},
      {R"(xmlns:mpeg7="urn:mpeg:mpeg7:schema:2001" xmlns="urn:dvb:ipdc:esg:2005")", EsgNamespaceCode::kEsg},
      {R"(xmlns:tva="urn:tva:metadata:2005")", EsgNamespaceCode{}},
  };
  for (const auto& [attributes, code] : cases) {
    // An empty Service element is enough here, since the code comes from the attributes of the
    // element itself.
    EXPECT_EQ(EsgParseService(Xml(std::string("<Service ") + attributes + "/>")).namespace_code, code)
        << attributes;
  }
}

TEST(XmlFragments, ServiceBundle) {
  const EsgServiceBundleRecord bundle = EsgParseServiceBundle(Xml(test::kRichServiceBundle));
  EXPECT_EQ(bundle.service_bundle_id + bundle.service_bundle_name.at(0).text, "bBasic");
  EXPECT_THAT(Texts(bundle.service_bundle_description), ElementsAre("Three services"));
  EXPECT_THAT(Texts(bundle.provider_type.value().provider_name), ElementsAre("A", "B"));
  // A media title holds its image and its audio as separate optionals: here the audio is set and
  // the image must stay empty.
  EXPECT_FALSE(bundle.service_bundle_media_title.value().title_image);
  EXPECT_EQ(bundle.service_bundle_media_title->title_audio.value().stream_id, 4);
  EXPECT_TRUE(bundle.service_bundle_genre.at(0).name.at(0).preferred);
  EXPECT_FALSE(bundle.parental_guidance.at(0).rating.value().name.at(0).preferred);
  // 70000 is more than 16 bits can hold, so this field has to be wider; cut to 16 bits it would
  // read 70000 - 65536 = 4464.
  EXPECT_EQ(bundle.service_ref.at(0).service_number, 70000);
  EXPECT_EQ(bundle.service_ref.at(1).service_number, 1);
  const EsgRelatedMaterial& material = bundle.related_material.at(0);
  EXPECT_EQ(material.how_related.value().href, "h");
  EXPECT_THAT(Texts(material.how_related->name), ElementsAre("one", "two"));
  EXPECT_THAT(Texts(material.promotional_text), ElementsAre("Buy"));
  EXPECT_TRUE(material.promotional_media.at(0).title_image);
}

TEST(XmlFragments, Acquisition) {
  const EsgAcquisitionRecord acquisition = EsgParseAcquisition(Xml(test::kRichAcquisition));
  EXPECT_EQ(acquisition.content_mime_type, "video/H264");
  ASSERT_EQ(acquisition.component_description.size(), 2u);
  EXPECT_FALSE(acquisition.component_description[1].session_description);
  // Asks for the description as one particular type, and the result must be tested before it is
  // dereferenced, as the next line does.
  ASSERT_TRUE(acquisition.SessionDescription<EsgInlineSdp>());
  // The text comes through untrimmed, with its line break and its last space. The break matters
  // most: SDP is read line by line, and without it the two m= lines would run together.
  EXPECT_EQ(acquisition.SessionDescription<EsgInlineSdp>()->sdp, "m=video 1 udp 2\nm=audio 3 udp 4 ");

  const auto& components = acquisition.component_description[0].component_characteristic;
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0].characteristic, "VideoComponentType");
  EXPECT_EQ(components[0].bandwidth.value().variable, 1);
  EXPECT_EQ(components[0].bandwidth->average, 384);
  const EsgControlledTerm& codec = components[0].codec_characteristic.value().codec.value();
  EXPECT_EQ(codec.href + codec.definition.at(0).text, "h264AVC");
  EXPECT_EQ(components[0].codec_characteristic->profile_level_indication.value().href, "") << "each href is new";
  EXPECT_EQ(components[0].frame_rate.value() + components[0].open_caption_language, "25en");
  EXPECT_TRUE(components[0].sign_language.value().primary && components[0].sign_language->translation);
  EXPECT_TRUE(components[1].language.at(0).supplemental);
  EXPECT_EQ(components[1].file_format, "3gp");
  EXPECT_EQ(components[1].storage, 42);

  const EsgZappingSupport& zapping = acquisition.zapping_support.value();
  EXPECT_EQ(zapping.type.at(0).name.at(0).text, "still");
  EXPECT_EQ(zapping.media_locator.value().inline_media.value().media_data64, "AA");
  // The body is a variant, and std::get throws if it holds another kind of description, so this
  // checks the kind as well as the text.
  EXPECT_EQ(std::get<EsgInlineSdp>(zapping.zapping_sdp.value().body).sdp, "m=video 9 udp 9");
  EXPECT_EQ(acquisition.key_stream.at(0).ipdc_kms_id, 7);
}

TEST(XmlFragments, PurchaseAndItsChannel) {
  const EsgPurchaseRecord purchase = EsgParsePurchase(Xml(test::kRichPurchase));
  EXPECT_EQ(purchase.start + purchase.end + purchase.purchase_id, "sep");
  EXPECT_EQ(purchase.service_bundle_ref.value().id_ref + purchase.service_bundle_ref->text, "secondtext");
  EXPECT_EQ(purchase.price.at(0).currency, "EUR");
  // 4.99 has no exact binary form. The comparison holds for a value rounded to float, as the
  // literal is; against the double 4.99 it would fail.
  EXPECT_EQ(purchase.price[0].value, 4.99f);
  EXPECT_EQ(purchase.price.at(1).value, 0);
  const EsgUsageConstraints& constraints = purchase.usage_constraints.at(0);
  EXPECT_EQ(constraints.purchase_type.value().name.at(0).namespace_code, EsgNamespaceCode::kEsg);
  // The unit itself must be present, since value() would throw otherwise, and have no definition.
  EXPECT_TRUE(constraints.quantity_unit.value().definition.empty());
  EXPECT_EQ(constraints.quantity_range.value().max, 10);
  const EsgPurchaseRequest& request = purchase.purchase_request.at(0);
  EXPECT_EQ(request.drm_system + request.data + request.purchase_channel_id_ref.value().id_ref, "dxc");
  EXPECT_EQ(purchase.description.at(0).text + purchase.media_title.at(0).text, "CheapPoster");

  const EsgPurchaseChannelRecord channel = EsgParsePurchaseChannel(Xml(test::kRichPurchaseChannel));
  EXPECT_EQ(channel.purchase_channel_id + channel.portal_url, "chttp://shop");
  EXPECT_THAT(Texts(channel.name), ElementsAre("Shop", "Boutique"));
  EXPECT_THAT(channel.contact_info, ElementsAre("tel:1"));
  EXPECT_THAT(Texts(channel.private_data), ElementsAre("p"));
  EXPECT_FALSE(channel.private_data.at(0).is_nagra_type);
}

TEST(XmlFragments, KeepWhatCameBeforeAFault) {
  // Three ways to break off inside the name: the text just ends, a closing tag does not match, or
  // an entity was never declared. None of them is well-formed XML, yet the identifier and the half
  // name "Half a na" are kept, and the ServiceName after the wrong tag is not read.
  for (const std::string ending : {"", "</Wrong><ServiceName>late</ServiceName>", "&undefined;"}) {
    const auto service = EsgParseService(Xml(R"(<Service serviceID="s"><ServiceName>Half a na)" + ending));
    EXPECT_EQ(service.service_id, "s");
    EXPECT_THAT(Texts(service.service_name), ElementsAre("Half a na")) << ending;
  }
}

// A parser that is used again stops where a new one does, and reads the next text whole.
TEST(XmlFragments, StopWhereEntitiesOrElementsPassTheLimits) {
  // Takes count by value, so counting it down leaves the caller's number alone.
  const auto repeated = [](const std::string& text, size_t count) {
    std::string all;
    while (count-- > 0) all += text;
    return all;
  };
  // 6 MB: more than a fragment may hold, and less than Expat itself objects to.
  const std::string inflating = "<!DOCTYPE c [<!ENTITY a '" + std::string(1000, 'x') + "'><!ENTITY b '" +
                                repeated("&a;", 100) + "'>]><Content><Title>" + repeated("&b;", 60) +
                                "</Title><Title>late</Title></Content>";
  // The terms are nested in one another and never closed, with twice as many of them as a fragment
  // may have nodes.
  const std::string deep =
      "<ClassificationSchemeTable><ClassificationScheme>" + repeated("<Term>", 2 * kMaxFragmentNodes);
  // Nine levels of ten references each: 3 GB, which Expat refuses long before a budget of 64 MB would.
  std::string laughs = "<!DOCTYPE Service [<!ENTITY e0 'lol'>";
  // Each entity is ten references to the one before: e0 has 3 characters, e1 has 30, e2 has 300,
  // and so on up to e9.
  for (int level = 1; level < 10; ++level) {
    laughs +=
        "<!ENTITY e" + std::to_string(level) + " '" + repeated("&e" + std::to_string(level - 1) + ';', 10) + "'>";
  }
  laughs += "]><Service><ServiceName>&e9;</ServiceName></Service>";

  XmlParser parser;
  // The first round gives each document a new parser, the second uses the shared one, and the
  // third uses it after it has been through all the stops below. The cast is needed because a bare
  // nullptr and an XmlParser pointer would not deduce to one list type.
  for (XmlParser* const used : {static_cast<XmlParser*>(nullptr), &parser, &parser}) {
    const EsgContentRecord content = EsgParseContent(Xml(inflating, used));
    // The second Title, "late", comes after the point where the limit was passed, so it must not
    // be in the list.
    ASSERT_EQ(content.title.size(), 1u);
    // Entity b is 100 times 1000 characters, and sixty of them ask for 6,000,000. The limit of 4
    // << 20 is 4,194,304: 41 whole references make 4,100,000 and a 42nd would pass it.
    EXPECT_THAT(content.title[0].text.size(), testing::AllOf(testing::Gt(4'000'000u), testing::Le(4u << 20)));
    // Read straight after a document that was cut off, so anything the shared parser kept from it
    // would show here.
    EXPECT_EQ(EsgParseContent(Xml(test::kRichContent, used)).content_id, "c");

    const auto main = EsgParseESGMain(Xml(deep, used));
    // The two elements around the terms use up a node each, hence the - 2. Nested terms land in
    // one flat list, which is why its size can be compared with the limit.
    EXPECT_EQ(main.classification_scheme_table.value().classification_scheme.at(0).term.size(),
              kMaxFragmentNodes - 2);

    // Xml is not used here because it would bring the smaller budget of a fragment, and that might
    // stop the text before Expat does. This budget allows 67,108,864 bytes.
    Budget budget(kMaxFragmentNodes, 64 << 20);
    const auto refused = used ? XmlDocument(laughs, budget, *used) : XmlDocument(laughs, budget);
    // Both sides are C strings, so EXPECT_STREQ is needed to compare their characters instead of
    // their addresses.
    EXPECT_STREQ(refused.ParseError().value().text, XML_ErrorString(XML_ERROR_AMPLIFICATION_LIMIT_BREACH));
    // After a refusal by Expat itself, the same parser must take a new text as if nothing had
    // happened.
    EXPECT_EQ(EsgParseService(Xml("<Service serviceID='next'/>", used)).service_id, "next");
  }
}

}  // namespace
}  // namespace zvmp::esg
