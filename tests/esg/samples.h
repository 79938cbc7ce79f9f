// Input that the guide's tests, fuzz targets and benchmarks share.
#pragma once

#include "broadcast/esg_carousel.h"
#include "esg/acquisition.h"
#include "platform/format.h"

namespace zvmp::test {

inline constexpr char kSampleSdp[] =
    "v=0\n"
    "o=- 1 2 IN IP4 10.0.0.1\n"
    "s=One\n"
    "c=IN IP4 232.0.1.1/16\n"
    "t=0 0\n"
    "m=video 5000 RTP/AVP 96\n"
    "a=rtpmap:96 H264/90000\n"
    "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z0LgDQ==,aM4=\n"
    "m=audio 5002 RTP/AVP 97\n"
    "a=rtpmap:97 mpeg4-generic/48000/2\n"
    "a=fmtp:97 streamtype=5; mode=AAC-hbr; config=1190\n";

/// Its programs last half an hour each, from 20:30 on the day of MJD 45218.
inline broadcast::EsgService SampleService(unsigned number, std::string name, int programs = 2) {
  using namespace std::chrono_literals;
  // The name is moved from here on; the loop reads it back from the service.
  broadcast::EsgService service{number, std::move(name), kSampleSdp};
  for (int i = 0; i < programs; ++i) {
    // The programs join without a gap: number 0 runs from 20:30 to 21:00 and number 1 from 21:00
    // to 21:30. With more than seven, the later ones start on the next day.
    const broadcast::Time start = broadcast::MakeTime(1982, 9, 6, 20, 30) + i * 30min;
    // The title is the service name and the index, such as "One 0". The bare ampersand is plain
    // text and has to be escaped wherever it goes into XML.
    service.programs.push_back({service.name + ' ' + std::to_string(i), "Tom & Jerry", start, start + 30min});
  }
  return service;
}

inline esg::EsgAddress AddressOf(const broadcast::UdpAddress& address) {
  const auto& host = address.host;
  return {.text = Format("%d.%d.%d.%d", host[0], host[1], host[2], host[3]), .port = address.port};
}

// One fragment of each kind with every element that is read.

inline constexpr char kRichMain[] = R"(<ESGMain xml:lang="en" publisher="P" publicationTime="T" rightsOwner="R">
  <Copyrightnotice>  (c) us</Copyrightnotice>
  <ClassificationSchemeTable>
    <CSAlias id="4" alias="a" href="h" fragmentId="f" fragmentVersion="2">alias</CSAlias>
    <ClassificationScheme uri="u" domain="d" mediaTimeUnit="PT1S">
      <Header id="1">scheme</Header><Import href="i"/>
      <Term termID="1">
        <Name preferred="1">One</Name>
        <Term termID="1.1" relation="BT"><Name>Inner</Name><Header id="3">term</Header></Term>
        <Definition>first</Definition>
      </Term>
      <Term termID="2" relation="bt"/>
    </ClassificationScheme>
  </ClassificationSchemeTable>
  <ParameterTable><Parameter name="a" value="1"/><Parameter name="b" value="2"/></ParameterTable>
  <Parameter name="stray"/>
  <ESG><ServiceTable><Service serviceID="s"/></ServiceTable></ESG>
</ESGMain>)";

// Some neighbours look alike: two MediaUri under different prefixes, and a Name with preferred
// beside one without. The closed attribute is neither true nor false. The prefixes tva, mpeg7 and
// xsi are not declared, so a strict namespace parser would refuse the text. Character references
// are part of the data: the age is 12 once resolved and trimmed, and MediaData64 reads ABCDE.
// Synopsis holds a real line break, so re-indenting the sample alters its content.
inline constexpr char kRichContent[] = R"(<Content contentID="c" xmlns="urn:dvb:ipdc:esg:2005">
  <Title type="seriesTitle" xml:lang="en" phoneticAlphabet="ipaNumber">
    Tom &amp; Jerry
  </Title>
  <Title type="Main"><b>Caf&#233; de Paris</b></Title>
  <MediaTitle><TitleVideo><MediaUri>first</MediaUri><mpeg7:MediaUri>second</mpeg7:MediaUri>
    <MediaTime><MediaRelIncrTimePoint mediaTimeUnit="u">-7</MediaRelIncrTimePoint>
      <MediaDuration>PT1M</MediaDuration></MediaTime>
    <BytePosition offset="5" length="6"/></TitleVideo></MediaTitle>
  <ServiceRef IDRef="s"/>
  <Synopsis length="long">One line,
another.</Synopsis>
  <Keyword type="other">cats</Keyword>
  <Genre type="secondary" href="g"><tva:Name preferred="true">Cartoon</tva:Name><Name>no</Name>
    <tva:Definition>Drawn</tva:Definition></Genre>
  <ContentType href="t"/>
  <ParentalGuidance><ParentalRating href="r"><Name>A</Name><Name>B</Name></ParentalRating>
    <MinimumAge> 1&#50; </MinimumAge><Region>FR</Region></ParentalGuidance>
  <Language type="dubbed" supplemental="1">fr</Language>
  <CaptionLanguage>en</CaptionLanguage><CaptionLanguage closed="maybe">de</CaptionLanguage>
  <SignLanguage primary="true" type="BSL">en</SignLanguage>
  <CreditsList><tva:CreditsItem role="actor">
    <tva:PersonName dateFrom="1940" type="main"><tva:GivenName initial="J">June</tva:GivenName>
      <tva:FamilyName>Foray</tva:FamilyName><Title>Ms</Title></tva:PersonName>
    <Character dateForm="1941"><Numeration>II</Numeration></Character>
    <PersonNameIDRef ref="p">ignored</PersonNameIDRef><OrganizationName>Studio</OrganizationName>
    <OrganizationNameIDRef>o</OrganizationNameIDRef>
  </tva:CreditsItem></CreditsList>
  <RelatedMaterial><HowRelated href="how"/>
    <MediaLocator><mpeg7:MediaUri>uri</mpeg7:MediaUri><StreamID>3</StreamID>
      <InlineMedia type="image/png"><MediaData16>ABCD</MediaData16><MediaData64>AB&#67;DE</MediaData64></InlineMedia>
    </MediaLocator><PromotionalText>See it</PromotionalText></RelatedMaterial>
  <Duration>PT30M</Duration>
  <PrivateData>one</PrivateData>
  <PrivateData xsi:type="nv:NagraPrivateDataType" extendedContent="yes">two</PrivateData>
</Content>)";

// A Label directly under the event and a ContentFragmentRef inside Unknown are there to be told
// apart from the ones in their usual place; a search through all descendants would pick them up.
// The start time has line breaks around it and needs trimming. The flags mix the spellings of a
// boolean, true as well as 0 and 1.
inline constexpr char kRichScheduleEvent[] = R"(<ScheduleEvent ScheduleID="e" live="true" repeat="0" freeToAir="1">
  <Label>stray</Label>
  <PublishedStartTime>
    2008-05-01T10:00:00Z
  </PublishedStartTime>
  <esg:PublishedEndTime>2008-05-01T11:00:00Z</esg:PublishedEndTime>
  <ServiceRef IDRef="first">text</ServiceRef><ServiceRef IDRef="second"/>
  <ContentFragmentRef IDRef="a"/><Unknown><ContentFragmentRef IDRef="b"/></Unknown>
  <AcquisitionRef IDRef="q"><Label xml:lang="en">x</Label><Label xml:lang="fr">y</Label></AcquisitionRef>
  <ContentLocation>a&amp;b</ContentLocation>
  <PrivateData extendedContent="true">secret</PrivateData>
</ScheduleEvent>)";

// ServiceNumber 70000 does not fit in 16 bits. TRUE in capitals is no boolean of XML Schema, so
// the result hangs on how strictly a reader compares. MinimumAge and MediaUri each come twice with
// different values, under names that differ only in the prefix. The second provider has no
// ProviderURI; one found for it would have leaked from the first.
inline constexpr char kRichService[] = R"(<Service serviceID="s" freeToAir="1" clearToAir="TRUE" xmlns="urn:x">
  <ServiceName length="medium" xml:lang="en">Tom &amp; Jerry</ServiceName><ServiceName>Two</ServiceName>
  <ServiceNumber>70000</ServiceNumber>
  <ServiceLogo><mpeg7:TitleImage xmlns:mpeg7="urn:mpeg:mpeg7:schema:2001">
    <mpeg7:MediaUri>logo.png</mpeg7:MediaUri><MediaUri>no</MediaUri><MediaTimePoint>T1</MediaTimePoint>
  </mpeg7:TitleImage></ServiceLogo>
  <ServiceDescription>All day</ServiceDescription>
  <ServiceGenre href="g"><Name preferred="TRUE">Kids</Name></ServiceGenre>
  <ServiceType href="t"><tva:Name>TV</tva:Name><Definition>Television</Definition></ServiceType>
  <ParentalGuidance parental="p"><mpeg7:MinimumAge>6</mpeg7:MinimumAge><MinimumAge>9</MinimumAge></ParentalGuidance>
  <ServiceLanguage>en</ServiceLanguage>
  <ServiceProvider><ProviderURI>u</ProviderURI><ProviderName>A</ProviderName></ServiceProvider>
  <ServiceProvider><ProviderName>B</ProviderName><ProviderInformationURL>i</ProviderInformationURL></ServiceProvider>
  <AcquisitionRef IDRef="a"/>
  <RelatedMaterial><HowRelated><Name>one</Name><Name>two</Name></HowRelated></RelatedMaterial>
  <PrivateData>p</PrivateData>
</Service>)";

// The second service number is 2^32 + 1: cut to 32 bits it would become 1 and pass for a real
// number, while 70000 fits in 32 bits but not in 16. One media title has an empty TitleImage and
// the next only a TitleAudio, so the two must not be merged.
inline constexpr char kRichServiceBundle[] = R"(<ServiceBundle serviceBundleID="b">
  <ServiceBundleName>Basic</ServiceBundleName>
  <ProviderType><ProviderName>A</ProviderName><ProviderName>B</ProviderName></ProviderType>
  <ServiceBundleMediaTitle><TitleImage/></ServiceBundleMediaTitle>
  <ServiceBundleMediaTitle><TitleAudio><StreamID>4</StreamID></TitleAudio></ServiceBundleMediaTitle>
  <ServiceBundleDescription>Three services</ServiceBundleDescription>
  <ServiceBundleGenre><tva:Name preferred="TRUE">Mixed</tva:Name></ServiceBundleGenre>
  <ServiceRef IDRef="a" serviceNumber="70000"/><ServiceRef IDRef="b" serviceNumber="4294967297"/>
  <ParentalGuidance><ParentalRating><Name preferred="TRUE">U</Name></ParentalRating></ParentalGuidance>
  <RelatedMaterial><HowRelated href="h" other="no"><tva:Name>one</tva:Name><tva:Name>two</tva:Name></HowRelated>
    <PromotionalText>Buy</PromotionalText><PromotionalMedia><TitleImage/></PromotionalMedia></RelatedMaterial>
</ServiceBundle>)";

// Of the three components the last is empty, so a reader cannot count on a characteristic or an
// SDP being there. The SDP texts are bare m= lines without the v= line that opens a full
// description. MediaLocator carries MediaUri and StreamID as attributes here, whereas kRichContent
// has them as elements.
inline constexpr char kRichAcquisition[] = R"(<Acquisition acquisitionID="a" contentMimeType="video/H264">
  <ComponentDescription>
    <ComponentCharacteristic purpose="main" xsi:type="VideoComponentType">
      <Bandwidth variable="true" average="384"/>
      <CodecCharacteristic><Codec><href v="h264"/><Definition contenter="AVC"/></Codec>
        <ProfileLevelIndication><href v="old"/><href/></ProfileLevelIndication></CodecCharacteristic>
      <FrameRate value="25"/><OpenCaptionLanguage value="en"/><SignLanguage primary="true" translation="1"/>
    </ComponentCharacteristic>
    <SessionDescription xsi:type="SDPRefType"><SDP>m=video 1 udp 2</SDP></SessionDescription>
  </ComponentDescription>
  <ComponentDescription>
    <ComponentCharacteristic><Language ExtendedLanguage="fr" supplemental="true"/>
      <FileFormat a="3gp" b="no"/><Storage size="42"/></ComponentCharacteristic>
    <SessionDescription><SDP> m=audio 3 udp 4 </SDP></SessionDescription>
  </ComponentDescription>
  <ComponentDescription/>
  <ZappingSupport><Type><tva:Name>still</tva:Name></Type>
    <MediaLocator MediaUri="z" StreamID="2"><InlineMedia MediaData64="AA"/></MediaLocator>
    <ZappingSDP><SDP>m=video 9 udp 9</SDP></ZappingSDP></ZappingSupport>
  <KeyStream IPDCKMSId="7" IPDCOperatorId="op"/>
</Acquisition>)";

// The second Price is a word and has no currency, so a price cannot be taken for a number. The
// stray Definition lies beside PurchaseType, not in it. The prefix tva is declared on the one
// element that uses it, with the namespace that kRichContent has as its default.
inline constexpr char kRichPurchase[] = R"(<Purchase start="s" end="e" purchaseId="p">
  <ServiceBundleRef IDRef="first">text</ServiceBundleRef><ServiceBundleRef IDRef="second"/>
  <Price currency="EUR">4.99</Price><Price>free</Price>
  <UsageConstraints>
    <PurchaseType href="t"><tva:Name xmlns:tva="urn:dvb:ipdc:esg:2005">Month</tva:Name></PurchaseType>
    <QuantityUnit href="u"/><QuantityRange min="1" max="10"/><Definition>stray</Definition>
  </UsageConstraints>
  <Description>Cheap</Description>
  <PurchaseRequest><DRMSystem>d</DRMSystem><Data>x</Data><PurchaseChannelIDRef IDRef="c"/></PurchaseRequest>
  <MediaTitle>Poster</MediaTitle>
</Purchase>)";

// Last in kRichFragments, where the index is the type minus 32: this is type 39, and a fragment
// put in front of it would shift its number. MediaTitle is present but empty.
inline constexpr char kRichPurchaseChannel[] = R"(<PurchaseChannel purchaseChannelID="c">
  <Name xml:lang="en">Shop</Name><Name xml:lang="fr">Boutique</Name><Description>Open</Description>
  <PortalURL>http://shop</PortalURL><ContactInfo>tel:1</ContactInfo><MediaTitle/>
  <PrivateData xsi:type="nv:NagraPrivateDataType">p</PrivateData>
</PurchaseChannel>)";

/// By xml_fragment_type, from 32.
inline constexpr const char* kRichFragments[] = {kRichMain,     kRichContent,        kRichScheduleEvent,
                                                 kRichService,  kRichServiceBundle,  kRichAcquisition,
                                                 kRichPurchase, kRichPurchaseChannel};

}  // namespace zvmp::test
