#include "esg/fragment/xml_fragments.h"

#include "esg/fragment/xml_reader.h"
#include "platform/log.h"

namespace zvmp::esg {

using enum Repeated;

constexpr XmlDialect kPlainDialect;
constexpr XmlDialect kContentDialect{.term_definition = "tva:Definition",
                                     .minimum_age = "MinimumAge",
                                     .media_uri = {"mpeg7:MediaUri", "MediaUri"},
                                     .how_related_and_logo = kReplaces,
                                     .rating_and_locator = kReplaces,
                                     .first_text_wins = true};
constexpr XmlDialect kServiceDialect{.term_name = {"tva:Name", "Name"}};
constexpr XmlDialect kServiceBundleDialect{
    .how_related_and_logo = kReplaces, .how_related_has_lists = true, .term_preferred_in_any_case = true};

// ESGMain.

static void Read(const XmlReader& in, EsgParameterRecord& parameter) {
  in.FromAttribute("name", parameter.name);
  in.FromAttribute("value", parameter.value);
}

static void Read(const XmlReader& in, EsgDeclaredTables& tables) {
  tables.content |= in.Contains("ContentTable");
  tables.schedule_event |= in.Contains("ScheduleEventTable");
  tables.service |= in.Contains("ServiceTable");
  tables.service_bundle |= in.Contains("ServiceBundleTable");
  tables.purchase |= in.Contains("PurchaseTable");
  tables.purchase_channel |= in.Contains("PurchaseChannelTable");
  tables.acquisition |= in.Contains("AcquisitionTable");
}

static void Read(const XmlReader& in, EsgCSAliasRecord& alias) {
  in.FromText(alias.text);
  in.FromAttribute("id", alias.id);
  in.FromAttribute("alias", alias.alias);
  in.FromAttribute("href", alias.href);
  in.FromAttribute("fragmentId", alias.fragment_id);
  in.FromAttribute("fragmentVersion", alias.fragment_version);
}

static void Read(const XmlReader& in, EsgCSHeaderRecord& header) {
  in.FromText(header.text);
  in.FromAttribute("id", header.id);
}

static void Read(const XmlReader& in, EsgCSImportRecord& imported) {
  in.FromText(imported.text);
  in.FromAttribute("idref", imported.idref);
  in.FromAttribute("xpath", imported.xpath);
  in.FromAttribute("href", imported.href);
}

/// A list of a scheme or a term, without the elements that belong to the terms inside it.
template <typename Node>
static void OwnList(const XmlReader& in, std::string_view name, std::vector<Node>& nodes) {
  in.Walk([&](XmlElement element) {
    if (element.Name() != name) return element.Name() != "Term";
    Read(in.At(element), nodes.emplace_back());
    return false;
  });
}

static void Read(const XmlReader& in, EsgCSDescription& description) {
  in.FromText(description.text);
  in.FromAttribute("id", description.id);
  in.FromAttribute("timeBase", description.time_base);
  in.FromAttribute("timeUnit", description.time_unit);
  in.FromAttribute("mediaTimeBase", description.media_time_base);
  in.FromAttribute("mediaTimeUnit", description.media_time_unit);
  OwnList(in, "Header", description.header);
}

static void Read(const XmlReader& in, EsgCSTermRecord& term) {
  Read(in, static_cast<EsgCSDescription&>(term));
  in.FromAttribute("termID", term.term_id);
  in.FromAttribute("relation", term.relation);
  OwnList(in, "Name", term.name);
  OwnList(in, "Definition", term.definition);
}

static void Read(const XmlReader& in, EsgClassificationSchemeRecord& scheme) {
  Read(in, static_cast<EsgCSDescription&>(scheme));
  in.FromAttribute("uri", scheme.uri);
  in.FromAttribute("domain", scheme.domain);
  in.FromAttribute("fragmentId", scheme.fragment_id);
  in.FromAttribute("fragmentVersion", scheme.fragment_version);
  in.List("Import", scheme.imports);
  in.Walk([&](XmlElement element) {
    if (element.Name() == "Term") Read(in.At(element), scheme.term.emplace_back());
    return true;
  });
}

static void Read(const XmlReader& in, EsgCSTableRecord& table) {
  in.List("CSAlias", table.cs_alias);
  in.List("ClassificationScheme", table.classification_scheme);
}

ESGMainRecord EsgParseESGMain(const XmlDocument& document) {
  const XmlReader in(document.Top(), kPlainDialect);
  ESGMainRecord record;
  in.Field("ESGMain", record, [](const XmlReader& root, ESGMainRecord& main) {
    root.FromAttribute("xml:lang", main.lang);
    root.FromAttribute("publisher", main.publisher);
    root.FromAttribute("publicationTime", main.publication_time);
    root.FromAttribute("rightsOwner", main.rights_owner);
  });
  in.Field("Copyrightnotice", record.copyright_notice);
  in.Single("ClassificationSchemeTable", kAddsTo, record.classification_scheme_table);
  in.Single("ESG", kAddsTo, record.tables);
  in.Single("ParameterTable", kAddsTo, record.parameter_table,
            [](const XmlReader& table, auto& parameters) { table.List("Parameter", parameters); });
  return record;
}

// Content.

static void Read(const XmlReader& in, EsgCaptionLanguage& language) {
  in.FromText(language.text);
  language.closed = ParseBoolean(in.Attribute("closed").value_or("true")).value_or(false);
  in.FromAttribute("supplemental", language.supplemental);
}

static void Read(const XmlReader& in, EsgNamePart& part) {
  Read(in, static_cast<EsgTextNode&>(part));
  in.FromAttribute("initial", part.initial);
  in.FromAttribute("abbrev", part.abbrev);
}

static void Read(const XmlReader& in, EsgPersonName& person) {
  in.FromAttribute("dateForm", person.date_from);
  in.FromAttribute("dateFrom", person.date_from);
  in.FromAttribute("dateTo", person.date_to);
  in.FromAttribute("type", person.type);
  in.FromAttribute("xml:lang", person.lang);
  in.Single("tva:GivenName", kReplaces, person.given_name);
  in.Single("tva:FamilyName", kReplaces, person.family_name);
  in.Single("Title", kReplaces, person.title);
  in.Field("Numeration", person.numeration);
}

static void Read(const XmlReader& in, EsgNameRef& name) {
  in.FromAttribute("ref", name.ref);
  in.FromText(name.ref);
}

static void Read(const XmlReader& in, EsgCreditsItem& item) {
  in.FromAttribute("role", item.role);
  in.List("tva:PersonName", item.person_name);
  in.List("PersonNameIDRef", item.person_name_id_ref);
  in.List("OrganizationName", item.organization_name);
  in.List("OrganizationNameIDRef", item.organization_name_id_ref);
  in.List("Character", item.character);
}

static void Read(const XmlReader& in, EsgCreditsList& credits) { in.List("tva:CreditsItem", credits.credits_item); }

/// A section that is a text. Where it has none of its own, it takes the first one from the markup inside it.
template <typename Node>
static void ReadTextSection(const XmlReader& in, std::vector<Node>& nodes) {
  Node& node = nodes.emplace_back();
  Read(in, node);
  in.Walk([&](XmlElement inner) {
    in.At(inner).FromText(node.text);
    return true;
  });
}

static void ReadContentSection(const XmlReader& in, EsgContentRecord& content) {
  const std::string_view name = in.Name();
  if (name == "Title") return ReadTextSection(in, content.title);
  if (name == "Synopsis") return ReadTextSection(in, content.synopsis);
  if (name == "Keyword") return ReadTextSection(in, content.keyword);
  if (name == "ServiceRef") return ReadTextSection(in, content.service_ref);
  if (name == "Language") return ReadTextSection(in, content.language);
  if (name == "CaptionLanguage") return ReadTextSection(in, content.caption_language);
  if (name == "SignLanguage") return ReadTextSection(in, content.sign_language);
  if (name == "PrivateData") return ReadTextSection(in, content.private_data);
  if (name == "MediaTitle") return Read(in, content.media_title.emplace_back());
  if (name == "Genre") return Read(in, content.genre.emplace_back());
  if (name == "ContentType") return Read(in, content.content_type.emplace_back());
  if (name == "ParentalGuidance") return Read(in, content.parental_guidance.emplace_back());
  if (name == "RelatedMaterial") return Read(in, content.related_material.emplace_back());
  if (name == "CreditsList") return Read(in, Existing(content.credits_list));
  if (name == "Duration") return Read(in, Existing(content.duration));
}

EsgContentRecord EsgParseContent(const XmlDocument& document) {
  const XmlReader in(document.Top(), kContentDialect);
  EsgContentRecord record;
  in.Field("Content", record, [](const XmlReader& root, EsgContentRecord& content) {
    root.FromAttribute("contentID", content.content_id);
    root.FromAttribute("xmlns", content.namespace_code);
  });
  // Only the root's own children are sections: a Title further down is part of a person's name.
  in.ForEachChild([&](XmlElement root) {
    root.ForEachChild([&](XmlElement section) { ReadContentSection(in.At(section), record); });
  });
  return record;
}

// ScheduleEvent.

EsgScheduleEventRecord EsgParseScheduleEvent(const XmlDocument& document) {
  const XmlReader in(document.Top(), kPlainDialect);
  EsgScheduleEventRecord record;
  in.Field("ScheduleEvent", record, [](const XmlReader& root, EsgScheduleEventRecord& event) {
    root.FromAttribute("ScheduleID", event.schedule_id);
    root.FromAttribute("live", event.live);
    root.FromAttribute("repeat", event.repeat);
    root.FromAttribute("freeToAir", event.free_to_air);
    root.FromAttribute("clearToAir", event.clear_to_air);
    root.FromAttribute("xmlns", event.namespace_code);
  });
  in.Field("PublishedStartTime", record.published_start_time);
  in.Field("PublishedEndTime", record.published_end_time);
  in.Single("ServiceRef", kReplaces, record.service_ref);
  in.List("ContentFragmentRef", record.content_fragment_ref);
  in.List("AcquisitionRef", record.acquisition_ref);
  in.Field("ContentLocation", record.content_location);
  in.List("PrivateData", record.private_data, [](const XmlReader& child, EsgPrivateData& data) {
    Read(child, data);
    data.text.clear();
  });
  return record;
}

// Service and ServiceBundle.

EsgServiceRecord EsgParseService(const XmlDocument& document) {
  const XmlReader in(document.Top(), kServiceDialect);
  EsgServiceRecord record;
  in.Field("Service", record, [](const XmlReader& root, EsgServiceRecord& service) {
    root.FromAttribute("serviceID", service.service_id);
    root.FromAttribute("freeToAir", service.free_to_air);
    root.FromAttribute("clearToAir", service.clear_to_air);
    root.FromAttribute(XmlName("xmlns", "xmlns:mpeg7"), service.namespace_code);
  });
  in.List("ServiceName", record.service_name);
  in.Field("ServiceNumber", record.service_number);
  in.List("ServiceLogo", record.service_logo);
  in.List("ServiceDescription", record.service_description);
  in.List("ServiceGenre", record.service_genre);
  in.List("ServiceType", record.service_type);
  in.List("ParentalGuidance", record.parental_guidance);
  in.Field("ServiceLanguage", record.service_language);
  in.Single("ServiceProvider", kAddsTo, record.service_provider);
  in.List("AcquisitionRef", record.acquisition_ref);
  in.List("RelatedMaterial", record.related_material);
  in.List("PrivateData", record.private_data);
  in.ForEach("GenreType", [](XmlElement) { DebugLog("[Pelmar] Opps! Pelmar problem! ESG_GENRETYPE\n"); });
  return record;
}

static void Read(const XmlReader& in, EsgServiceRef& ref) {
  in.FromAttribute("IDRef", ref.id_ref);
  in.FromAttribute("serviceNumber", ref.service_number);
}

EsgServiceBundleRecord EsgParseServiceBundle(const XmlDocument& document) {
  const XmlReader in(document.Top(), kServiceBundleDialect);
  EsgServiceBundleRecord record;
  in.Field("ServiceBundle", record, [](const XmlReader& root, EsgServiceBundleRecord& bundle) {
    root.FromAttribute("serviceBundleID", bundle.service_bundle_id);
    root.FromAttribute("xmlns", bundle.namespace_code);
  });
  in.List("ServiceBundleName", record.service_bundle_name);
  in.Single("ProviderType", kAddsTo, record.provider_type);
  in.Single("ServiceBundleMediaTitle", kReplaces, record.service_bundle_media_title);
  in.List("ServiceBundleDescription", record.service_bundle_description);
  in.List("ServiceBundleGenre", record.service_bundle_genre);
  in.List("ServiceRef", record.service_ref);
  in.List("ParentalGuidance", record.parental_guidance);
  in.List("RelatedMaterial", record.related_material);
  return record;
}

// Purchase and PurchaseChannel.

static void Read(const XmlReader& in, EsgPrice& price) {
  in.FromAttribute("currency", price.currency);
  in.FromText(price.value);
}

static void Read(const XmlReader& in, EsgQuantityRange& range) {
  in.FromAttribute("min", range.min);
  in.FromAttribute("max", range.max);
}

static void Read(const XmlReader& in, EsgUsageConstraints& constraints) {
  in.FromText(constraints.text);
  in.Single("PurchaseType", kAddsTo, constraints.purchase_type);
  in.Single("QuantityUnit", kAddsTo, constraints.quantity_unit);
  in.Single("QuantityRange", kAddsTo, constraints.quantity_range);
}

static void Read(const XmlReader& in, EsgPurchaseRequest& request) {
  in.Field("DRMSystem", request.drm_system);
  in.Field("Data", request.data);
  in.Single("PurchaseChannelIDRef", kAddsTo, request.purchase_channel_id_ref);
}

EsgPurchaseRecord EsgParsePurchase(const XmlDocument& document) {
  const XmlReader in(document.Top(), kPlainDialect);
  EsgPurchaseRecord record;
  in.Field("Purchase", record, [](const XmlReader& root, EsgPurchaseRecord& purchase) {
    root.FromAttribute("start", purchase.start);
    root.FromAttribute("end", purchase.end);
    root.FromAttribute("purchaseId", purchase.purchase_id);
  });
  in.Single("ServiceBundleRef", kAddsTo, record.service_bundle_ref);
  in.List("Price", record.price);
  in.List("UsageConstraints", record.usage_constraints);
  in.List("Description", record.description);
  in.List("PurchaseRequest", record.purchase_request);
  in.List("MediaTitle", record.media_title);
  return record;
}

EsgPurchaseChannelRecord EsgParsePurchaseChannel(const XmlDocument& document) {
  const XmlReader in(document.Top(), kPlainDialect);
  EsgPurchaseChannelRecord record;
  in.Field("PurchaseChannel", record.purchase_channel_id,
           [](const XmlReader& root, std::string& id) { root.FromAttribute("purchaseChannelID", id); });
  in.List("Name", record.name);
  in.List("Description", record.description);
  in.Field("PortalURL", record.portal_url);
  in.List("ContactInfo", record.contact_info);
  in.List("MediaTitle", record.media_title);
  in.List("PrivateData", record.private_data,
          [](const XmlReader& child, EsgPrivateData& data) { child.FromText(data.text); });
  return record;
}

}  // namespace zvmp::esg
