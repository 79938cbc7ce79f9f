// The eight fragment kinds, from XML. A malformed or cut fragment gives what was read before the fault.
#pragma once

#include "esg/fragment/records.h"
#include "esg/xml_document.h"

namespace zvmp::esg {

ESGMainRecord EsgParseESGMain(const XmlDocument& document);
EsgContentRecord EsgParseContent(const XmlDocument& document);
EsgScheduleEventRecord EsgParseScheduleEvent(const XmlDocument& document);
EsgServiceRecord EsgParseService(const XmlDocument& document);
EsgServiceBundleRecord EsgParseServiceBundle(const XmlDocument& document);
EsgAcquisitionRecord EsgParseAcquisition(const XmlDocument& document);
EsgPurchaseRecord EsgParsePurchase(const XmlDocument& document);
EsgPurchaseChannelRecord EsgParsePurchaseChannel(const XmlDocument& document);

}  // namespace zvmp::esg
