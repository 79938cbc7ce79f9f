/*
 * Builds fragments bit by bit with a BimWriter, decodes them and compares the stored records with
 * what was written. A writer fills two separate streams, a body of bits and a repository of
 * strings, and the reader takes from both, so a chain of writer calls has to follow the order of
 * the fields in the format: one flag too many or too few shifts what comes behind it. The decoded
 * record goes into a store, and the fixture hands the newest one back to the test. Session and
 * store outlive the single fragment, which lets one fragment influence the next.
 */
#include "esg/fragment/bim_fragments.h"

#include <gmock/gmock.h>

#include "broadcast/bim_writer.h"

namespace zvmp::esg {
namespace {

using broadcast::BimWriter;
using enum EsgFragmentType;

// The framework builds a new fixture for each test, so session and store start fresh there and
// then collect state over the decodes within that test.
class Bim : public testing::Test {
 protected:
  // The budget is new for each fragment, while session_ and store_ are kept, so a second call sees
  // what the first one left behind.
  void Decode(EsgFragmentType type, ByteSpan body, ByteSpan strings) {
    Budget budget = Budget::ForFragment();
    BimReader reader(body, strings, session_, budget);
    EsgBimDecodePayload(type, reader, store_, StoreFolder());
  }

  // Records are appended, so the one just decoded is the last of its type. Had decoding stored
  // nothing, size() - 1 would be no valid index and at() would throw, which fails the test at this
  // point.
  template <typename Record>
  const Record& Decode(EsgFragmentType type, const BimWriter& fragment) {
    Decode(type, fragment.Body(), fragment.Strings());
    return store_.All<Record>().at(store_.All<Record>().size() - 1);
  }

  BimSession session_;
  EsgFragmentStore store_;
};

TEST_F(Bim, ReadsNumbersToTheLastBit) {
  // Leading ones up to a zero say how many further groups of four bits follow the first. In the
  // first case three bits are skipped, then 0 means one group, 0111 = 7. In the second, 10 means
  // two groups, 0001 and 0010, which cross the byte boundary and give 0x12. In the third, 11110
  // asks for five groups, but three bits are left, and the result is 0.
  const struct {
    Bytes body;
    unsigned skipped;
    uint32_t value;
  } cases[] = {{{0b111'0'0111}, 3, 7}, {{0b10'0001'00, 0b10'000000}, 0, 0x12}, {{0b1111'0'011}, 4, 0}};
  for (const auto& [body, skipped, value] : cases) {
    Budget budget = Budget::ForFragment();
    BimReader reader(body, {}, session_, budget);
    reader.Bits(skipped);
    EXPECT_EQ(reader.Vluimsbf5(), value);
  }
}

TEST_F(Bim, Content) {
  BimWriter out;
  out.String("id").ZeroOrMore(2);
  out.Present().Bits(2, 3).OptionalString("tom").Present().Bits(1, 0).Bits(4, 2).OptionalString("en").String("Tom");
  // The second title has none of its four optional parts. It still counts as an element, hence the
  // size of 2 below.
  out.Absent(4).String("");
  out.ZeroOrMore(1).Present().Present().Bits(1, 1).String("a.png").Absent().Present().Bits(2, 3);  // An image,
  out.Present().Absent().Present().Bits(1, 1).Vluimsbf5(300).Present().Bits(1, 1);                 // a clip
  out.Bits(2, 0).Absent().OptionalString("unit").Bits(2, 0).Vluimsbf5(9).Present().Bits(1, 0).String("PT1S");
  out.Present().Present().Bits(1, 0).String("audio/x").Bits(1, 1).Bits(8, 0b10'000000).Absent();  // and a sound.
  out.Present().Bits(1, 0).Present().Bits(1, 0).Vluimsbf5(20).Bits(1, 0).Vluimsbf5(10);
  out.ZeroOrMore(2).Present().Bits(1, 0).Reference("service");                    // The first is of a derived type.
  out.Absent().ZeroOrMore(3);                                                     // Keywords take no bits.
  out.ZeroOrMore(1).Bits(1, 1).Bits(8, 5).Bits(16, 0x8100).Present().Bits(2, 1);  // A genre
  out.Present().Absent(2).Present().Bits(1, true).Absent().String("News").Present().Textual("Daily");
  out.ZeroOrMore(1).Term("type");
  out.ZeroOrMore(2).Bits(3, 0).Vluimsbf5(12).ZeroOrMore(2);  // An age for two regions, and a rating.
  out.Bits(1, 1).Absent(2).String("PG").Absent(3);
  out.Absent(3).Present();
  out.ZeroOrMore(1).Absent(2).Present().Bits(1, 1).String("more").Absent().ZeroOrMore(1).Textual("See").Absent();
  out.Present().Bits(1, 1).Bits(11, 75).Absent();

  const auto& content = Decode<EsgContentRecord>(kContent, out);
  EXPECT_EQ(store_.FindContent("id"), &content);
  ASSERT_EQ(content.title.size(), 2u);
  // Joining the fields checks three of them at once, and their order too: a string that lands in
  // the wrong field changes the result.
  EXPECT_EQ(content.title[0].phonetic_transcription + content.title[0].lang + content.title[0].text, "tomenTom");
  EXPECT_EQ(content.title[0].type, EsgTitleTypeCode::kEpisodeTitle);
  EXPECT_EQ(content.title[0].phonetic_alphabet, EsgPhoneticAlphabetCode::kSampa);
  const EsgTitleMedia& media = content.media_title.at(0);
  EXPECT_EQ(media.title_image.value().media_uri, "a.png");
  EXPECT_TRUE(media.title_image->instant.media_time_point);
  // The number was written as a sign bit of 1 and then the magnitude 300.
  EXPECT_EQ(media.title_video.value().stream_id, -300);
  EXPECT_EQ(media.title_video->media_time.value().media_rel_incr_time_point.value().value, 9);
  EXPECT_EQ(media.title_video->media_time->media_duration, "PT1S");
  EXPECT_EQ(media.title_audio.value().inline_media.value().type, "audio/x");
  EXPECT_EQ(media.title_audio->byte_position.value().length, 20);
  // The second reference was written as absent, so it adds nothing to the joined text, but it must
  // exist or at(1) throws.
  EXPECT_EQ(content.service_ref.at(0).id_ref + content.service_ref.at(1).id_ref, "service");
  EXPECT_EQ(content.keyword.size(), 3u);
  EXPECT_EQ(content.genre.at(0).href, "urn:tva:metadata:cs:ContentCS:2004:129");
  EXPECT_EQ(content.genre[0].type, EsgTitleTypeCode::kOther);
  EXPECT_TRUE(content.genre[0].name.at(0).preferred);
  EXPECT_EQ(content.parental_guidance.at(0).minimum_age, 12);
  EXPECT_EQ(content.parental_guidance.at(1).rating.value().href, "PG");
  EXPECT_TRUE(content.credits_list);
  EXPECT_EQ(content.related_material.at(0).promotional_text.at(0).text, "See");
  // The duration was written as 11 bits holding 75 minutes, which is one hour and 15 minutes.
  EXPECT_EQ(content.duration, "01:15:00");
}

TEST_F(Bim, ScheduleEventsCarryTheirDateOver) {
  BimWriter first;
  first.Absent(2).Present().Bits(1, true).Absent().OptionalString("e");
  // The start has no date and no earlier event has given one, so its date reads 0-0-0. The end has
  // day 45218 of the Modified Julian Date, 6 September 1982, and minute 1230, which is 20:30.
  first.Present().DateTime(std::nullopt, 0).Present().DateTime(45218, 1230).Reference("s").OneOrMore(2);
  first.Present().Reference("a").OneOrMore(1).Absent().OptionalString("here");
  first.Present().Reference("b").OneOrMore(1).Present().OptionalString("q").Absent(2);
  const auto& event = Decode<EsgScheduleEventRecord>(kScheduleEvent, first);
  EXPECT_TRUE(event.live);
  EXPECT_EQ(event.published_start_time, "0-0-0T00:00:00Z");
  EXPECT_EQ(event.published_end_time, "1982-9-6T20:30:00Z");
  // Two groups were written. The reference found first is "b" from the second group, not "a",
  // while "here" from the first group remains because the second has no location.
  EXPECT_EQ(event.content_fragment_ref.at(0).id_ref + event.acquisition_ref.at(0).id_ref, "bq");
  EXPECT_EQ(event.content_location, "here");

  // This start has minute 61 and no date, so it takes the date of the event decoded before it:
  // 1982-9-6 at 01:01. The body ends right behind the time, and the record is stored nevertheless.
  const auto& cut =
      Decode<EsgScheduleEventRecord>(kScheduleEvent, BimWriter().Absent(5).Present().DateTime({}, 61));
  EXPECT_EQ(cut.published_start_time, "1982-9-6T01:01:00Z");
}

TEST_F(Bim, ServiceAndBundle) {
  BimWriter out;
  out.Absent(2).String("s").OneOrMore(1).Present().Bits(2, 0).Absent(3).String("One").Present().Bits(17, 513);
  out.Absent().ZeroOrMore(1).Absent(3).String("About").Absent(3).OptionalString("en");
  out.Present().Absent().OneOrMore(2).Present().Bits(2, 0).Textual("Us").Absent().OptionalString("url").Absent(3);
  const auto& service = Decode<EsgServiceRecord>(kService, out);
  EXPECT_EQ(service.service_name.at(0).length, EsgLengthCode::kLong);
  EXPECT_EQ(service.service_number, 513);
  EXPECT_EQ(service.service_description.at(0).text + service.service_language, "Abouten");
  // The provider was given two names, the first of them without text, so index 1 shows that the
  // reader kept its place between them.
  EXPECT_EQ(service.service_provider.value().provider_name.at(1).text, "Us");
  EXPECT_EQ(service.service_provider->provider_information_url, "url");

  // The writer has to be emptied, or the bundle would be appended to the bits and strings of the
  // service.
  out = {};
  out.String("b").OneOrMore(1).Textual("Basic").Absent(4).ZeroOrMore(1).OptionalString("s").Present().Bits(16, 7);
  const auto& bundle = Decode<EsgServiceBundleRecord>(kServiceBundle, out.Absent(2));
  EXPECT_EQ(bundle.service_bundle_name.at(0).text + bundle.service_ref.at(0).id_ref, "Basics");
  EXPECT_EQ(bundle.service_ref[0].service_number, 7);
}

TEST_F(Bim, Acquisition) {
  BimWriter out;
  out.String("a").String("video/H264").OneOrMore(1).ZeroOrMore(3);
  // The two bits after the flag select the kind of component, and with it the fields that follow:
  // 0 here, then 1 and 2 in the next entries.
  out.Present().Bits(2, 0).OptionalString("sound").Present().Present().Term("aac").Absent().ZeroOrMore(2);
  out.Present().Bits(2, 1).Absent(2).ZeroOrMore(2).String("3gp").String("mp4").Present().Vluimsbf5(42);
  out.Present().Bits(2, 2).Absent(2).Present().Present().OptionalString("en").Absent();
  out.Present().Bits(1, 1).String("v=0").String("a.sdp").Absent();
  out.Present().OneOrMore(1).Absent().Bits(1, 1).Present().Present().Bits(1, 0).String("zap").Absent();
  out.ZeroOrMore(1).Bits(16, 7).String("op");
  const auto& acquisition = Decode<EsgAcquisitionRecord>(kAcquisition, out);
  const auto& components = acquisition.component_description.at(0).component_characteristic;
  EXPECT_EQ(components.at(0).second_codec.value().href, "aac");
  // Two formats were written, "3gp" and "mp4", but the record has a single field, and the last one
  // stays.
  EXPECT_EQ(components.at(1).file_format, "mp4");
  EXPECT_EQ(components[1].storage, 42);
  EXPECT_EQ(components.at(2).open_caption_language, "en");
  // The selecting bit was 1 for this description, which makes it a reference with a file name. The
  // zapping description further down has a 0 and holds its text inline.
  ASSERT_TRUE(acquisition.SessionDescription<EsgSdpRef>());
  EXPECT_EQ(acquisition.SessionDescription<EsgSdpRef>()->file_name, "a.sdp");
  EXPECT_EQ(std::get<EsgInlineSdp>(acquisition.zapping_support.value().zapping_sdp.value().body).sdp, "zap");
  EXPECT_EQ(acquisition.key_stream.at(0).ipdc_operator_id, "op");
}

TEST_F(Bim, PurchaseAndItsChannel) {
  BimWriter out;
  out.Absent().OptionalString("p").Present().DateTime(54587, 10).Present().Reference("b");
  // The price is the bit pattern of a 32-bit float: 0xC0200000 has the sign set, an exponent of 1
  // and a mantissa of 1.25, so it is -1.25 * 2 = -2.5.
  out.OneOrMore(1).String("EUR").Bits(32, 0xC0200000);
  out.ZeroOrMore(1).Present().Absent().Bits(1, 1).Bits(8, 16).Bits(8, 1).Absent(3);
  out.Present().Present().Vluimsbf5(10).Present().Vluimsbf5(1).Absent();
  out.ZeroOrMore(1).String("drm").Present().Present().Bits(1, 0).String("data").Present().Reference("c").Absent();
  const auto& purchase = Decode<EsgPurchaseRecord>(kPurchase, out);
  // Day 54587 is 1 May 2008, and month and day are printed without leading zeros.
  EXPECT_EQ(purchase.start, "2008-5-1T00:10:00Z");
  EXPECT_EQ(purchase.price.at(0).value, -2.5f);
  EXPECT_EQ(purchase.usage_constraints.at(0).purchase_type.value().href,
            "urn:tva:metadata:cs:PurchaseTypeCS:2004:playForPeriod");
  // The 10 is written before the 1, so the minimum is the second number of the range.
  EXPECT_EQ(purchase.usage_constraints[0].quantity_range.value().min, 1);
  const EsgPurchaseRequest& request = purchase.purchase_request.at(0);
  EXPECT_EQ(request.data + request.purchase_channel_id_ref.value().id_ref, "datac");

  out = {};
  out.String("c").OneOrMore(1).Textual("Shop").Absent().OptionalString("url").ZeroOrMore(2).String("1").String("2");
  const auto& channel = Decode<EsgPurchaseChannelRecord>(kPurchaseChannel, out.Absent(2));
  EXPECT_EQ(channel.portal_url, "url");
  EXPECT_THAT(channel.contact_info, testing::ElementsAre("1", "2"));
}

TEST_F(Bim, SchemaSelectorsSkipForeignElementsOrEndForASubtree) {
  // With two schemas, one-bit selectors appear in the body that the other tests do not write. The
  // count has to be in the session before the fragment is decoded.
  session_.schema_count = 2;
  BimWriter out;
  out.Bits(1, 0).String("id").ZeroOrMore(3);
  out.Bits(2, 0b10).Bits(3, 0b111).Bits(1, 0).Absent(4).String("Third");
  out.ZeroOrMore(1).Bits(3, 0b110).Present().Present().Bits(1, 1).String("a.png").Absent(4);
  out.Absent().ZeroOrMore(1).Bits(1, 0).Absent(2).OptionalString("en").String("Synopsis");
  const auto& content = Decode<EsgContentRecord>(kContent, out.Absent(11));
  // Elements of the other schema keep their places in the list: three titles exist, and one of
  // them has text. The image and the synopsis checked next show that the reader is still in step
  // after the skipped parts.
  EXPECT_EQ(content.title.at(0).text + content.title.at(1).text + content.title.at(2).text, "Third");
  EXPECT_EQ(content.media_title.at(0).title_image.value().media_uri, "a.png");
  EXPECT_EQ(content.synopsis.at(0).text, "Synopsis");
}

TEST_F(Bim, HugeCountsEndWithTheBodyOrTheBudget) {
  // Keywords take no bits, so the end of the body cannot stop them. The limit on nodes does, and
  // the list ends at exactly that size.
  const auto& keywords =
      Decode<EsgContentRecord>(kContent, BimWriter().Absent(4).ZeroOrMore(UINT32_MAX).Absent(20));
  EXPECT_EQ(keywords.keyword.size(), kMaxFragmentNodes);
  // Titles do take bits, so here the body runs out first. At four flags each, 15 flags cover three
  // titles and reach into a fourth.
  const auto& titles = Decode<EsgContentRecord>(kContent, BimWriter().ZeroOrMore(UINT32_MAX).Absent(15));
  EXPECT_EQ(titles.title.size(), 4u);

  // A string without its terminating zero is read as empty, and the record is stored all the same.
  Decode(kContent, Bytes(2), AsBytes("no terminator"));
  EXPECT_EQ(store_.All<EsgContentRecord>().back().content_id, "");
}

}  // namespace
}  // namespace zvmp::esg
