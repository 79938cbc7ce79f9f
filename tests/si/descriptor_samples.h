// One or more bodies of every descriptor kind, written by hand from the standards' syntax tables, with the fields
// that they hold: numbers in hexadecimal, <bytes>, [lists], {records}, and - for what is absent.
#pragma once

#include "si/sidecoder/atsc_descriptors.h"
#include "si/sidecoder/dvb_descriptors.h"
#include "si/sidecoder/ip_mac_descriptors.h"
#include "si/sidecoder/isdb_descriptors.h"
#include "si/sidecoder/mpeg2_descriptors.h"

namespace zvmp::si {

// The expected text for a body that yields no record. It cannot be confused with a decoded result,
// since shown records hold only hexadecimal digits and punctuation. It also differs from -, one
// absent field inside a decoded record, and from [], a list that decoded without entries.
constexpr const char* kRefused = "refused";

/// Calls `sample(kind, body, fields)` for each.
void ForEachDescriptorSample(auto sample) {
  // clang-format off
  sample(mpeg2::kVideoStream, "9A 48 BF", "{1 3 0 1 0 48 2 1}");
  // 1D is 0 0011 1 0 1: with the sixth bit set the body is complete after one byte, and the last
  // three fields stay 0.
  sample(mpeg2::kVideoStream, "1D", "{0 3 1 0 1 0 0 0}");
  // 18 is 0 0011 0 0 0: the sixth bit is clear, so two more bytes are due, as in 9A 48 BF, and
  // their absence refuses the body.
  sample(mpeg2::kVideoStream, "18", kRefused);
  sample(mpeg2::kAudioStream, "6F", "{0 1 2 1}");
  // The bits outside the fields are ones, so a decoder that forgets a mask would show c2 instead
  // of 2.
  sample(mpeg2::kHierarchy, "F1 C2 C3 C4", "{1 2 3 4}");
  sample(mpeg2::kRegistration, "41432D33 01", "{41432d33 <01>}");
  sample(mpeg2::kDataStreamAlignment, "02", "2");
  // The 32 bits split into 14, 14 and 4: 00001011010000 is 2d0, 00001001000000 is 240 and 0011 is
  // 3.
  sample(mpeg2::kTargetBackgroundGrid, "0B402403", "{2d0 240 3}");
  sample(mpeg2::kVideoWindow, "0004002F", "{1 2 f}");
  sample(mpeg2::kCa, "0B00 E123 AABB", "{b00 123 <aabb>}");
  sample(mpeg2::kCa, "0B00 E1", kRefused);
  sample(mpeg2::kIso639Language, "656E67 00 646575 03", "[{656e67 0} {646575 3}]");
  // One stray byte after a whole entry refuses the descriptor, so the first language is lost with
  // it. The service list with a remainder, further down, decodes to [] instead.
  sample(mpeg2::kIso639Language, "656E67 00 64", kRefused);
  sample(mpeg2::kSystemClock, "DE 5F", "{1 1e 2}");
  sample(mpeg2::kMultiplexBufferUtilization, "8001 8002", "{1 1 2}");
  sample(mpeg2::kCopyright, "00000001", "{1 <>}");
  sample(mpeg2::kMaximumBitrate, "C12345", "12345");
  sample(mpeg2::kPrivateDataIndicator, "01020304", "1020304");
  sample(mpeg2::kSmoothingBuffer, "C00001 C00002", "{1 2}");
  sample(mpeg2::kStd, "FE", "0");
  sample(mpeg2::kIbp, "800C", "{1 0 c}");
  sample(mpeg2::kMpeg4Video, "F5", "f5");
  sample(mpeg2::kMpeg4Audio, "58", "58");
  // Nothing after the two leading bytes is acceptable: the nested record keeps its zeros, its
  // absent option and its empty lists.
  sample(mpeg2::kIod, "10 01", "{10 1 {0 0 {0 0 0 0 0} - [] []}}");
  // 8036 is a size in two bytes: the top bit of 80 says that another follows, and 36 gives 54, the
  // bytes up to the end. Children go into lists by their tags, so the 0B between the two 03 lands
  // in the last list, while 40 and 01 leave no trace. E1 is 1 1 1 00001: each of its three flags
  // brings an optional field (65, <55>, 67), and the rest is 1. The empty 04 gives a record of
  // zeros.
  sample(mpeg2::kIod, "10 01 02 8036 004F 0102030405 4001 00"
                      "03 15 0065 04 040D 21 11 000100 00000002 00000003 0601 02"
                      "0B 04 07 0000 41 0100 03 0B 0066 E1 0065 0155 0067 0400",
         "{10 1 {1 0 {1 2 3 4 5} - [{65 4 - - - {21 4 0 100 2 3} {2 -}} {66 1 65 <55> 67 {0 0 0 0 0 0} {0 -}}] "
         "[{7 0 <41>}]}}");
  // The 03 descriptor has a 06 child but no 04, so its stream is left out of the list while the
  // record around it still decodes.
  sample(mpeg2::kIod, "10 01 02 0F 004F 0102030405 03 06 0065 04 0601 02", "{10 1 {1 0 {1 2 3 4 5} - [] []}}");
  // A 06 where the 02 belongs refuses the body, although finding nothing there is accepted above.
  sample(mpeg2::kIod, "10 01 06 01 02", kRefused);
  sample(mpeg2::kSl, "1234", "1234");
  sample(mpeg2::kFmc, "0001 02 0003 04", "[{1 2} {3 4}]");
  sample(mpeg2::kExternalEsId, "0102", "102");
  // The first 07 is both a field and the number of bytes that follow. 13 is 00010 011: two slots,
  // shown only as the length of the inner list, and the value 3.
  sample(mpeg2::kMuxCode, "07 12 01 13 0405 0607", "[{7 1 2 [{3 [{4 5} {6 7}]}]}]");
  sample(mpeg2::kFmxBufferSize, "000100 01 000002 03 000004", "{100 [{1 2} {3 4}]}");
  sample(mpeg2::kMultiplexBuffer, "000001 000002", "{1 2}");
  sample(mpeg2::kAvcVideo, "42 A1 0C 7F", "{42 1 0 1 1 c 0 1}");
  // The last bit of the first byte announces a timing block. If the next byte then has its top bit
  // set, one 32-bit number follows (3e9); if clear, three do (1 2 3). With FE there is no block,
  // so 9F is already the closing flags 1 0 0.
  sample(mpeg2::kAvcTimingAndHrd, "7F FF 000003E9 BF", "{0 1 1 0 0 3e9 1 0 1}");
  sample(mpeg2::kAvcTimingAndHrd, "FF 7F 00000001 00000002 00000003 5F", "{1 1 0 1 2 3 0 1 0}");
  sample(mpeg2::kAvcTimingAndHrd, "FE 9F", "{1 0 0 0 0 0 1 0 0}");

  sample(dvb::kNetworkName, "4142", "<4142>");
  sample(dvb::kServiceList, "0001 01 0002 02", "[{1 1} {2 2}]");
  // Seven bytes are not a multiple of three, so the list comes out empty, without the two whole
  // entries, yet the descriptor is not refused.
  sample(dvb::kServiceList, "0001 01 0002 02 00", "[]");
  sample(dvb::kStuffing, "FF", "<ff>");
  sample(dvb::kSatelliteDeliverySystem, "01175725 0192 AE 02750003", "{1175725 192 1 1 1 1 2 275000 3}");
  // 19 is 0 00 11 0 01: the bits 11 are shown as 0 because the bit after them is 0. In AE, 1 01 01
  // 1 10, that bit is 1 and the pair counts.
  sample(dvb::kSatelliteDeliverySystem, "01175725 0192 19 02750003", "{1175725 192 0 0 0 0 1 275000 3}");
  sample(dvb::kCableDeliverySystem, "03120000 FFF2 03 0069000F", "{3120000 2 3 69000 f}");
  sample(dvb::kVbiData, "01 02 E7 C8 03 01 AA", "[{1 [{1 7} {0 8}] <>} {3 [] <aa>}]");
  sample(dvb::kVbiTeletext, "656E67 09 00", "[{656e67 1 1 0}]");
  sample(dvb::kBouquetName, "42", "<42>");
  sample(dvb::kService, "01 00 02 4142", "{1 <> <4142>}");
  sample(dvb::kService, "01 00 03 4142", kRefused);
  sample(dvb::kCountryAvailability, "FF 474252 465241", "{1 [474252 465241]}");
  // The first two numbers change places: 0001 0002 0003 is shown as {2 1 3}. Records do not share
  // one order, since the mosaic and announcement samples keep the order of the bytes.
  sample(dvb::kLinkage, "0001 0002 0003 04 AA", "{{2 1 3} 4 - [] [] - - <aa>}");
  // 1E is 0001 111 0: the 1 calls for the number 4 and the final 0 for the number 5. In 0F below
  // both are the other way round, so neither number is read and AA is left over as plain bytes.
  sample(dvb::kLinkage, "0001 0002 0003 08 1E 0004 0005", "{{2 1 3} 8 {1 0 4 5} [] [] - - <>}");
  sample(dvb::kLinkage, "0001 0002 0003 08 0F AA", "{{2 1 3} 8 {0 1 - -} [] [] - - <aa>}");
  sample(dvb::kLinkage, "0001 0002 0003 09 05 00015A 01 BB AA", "{{2 1 3} 9 - [{15a <bb>}] [] - - <aa>}");
  // The size 04 ends just before BB, so the inner length 01 overruns it. The body is refused even
  // though the byte itself is there.
  sample(dvb::kLinkage, "0001 0002 0003 09 04 00015A 01 BB", kRefused);
  sample(dvb::kLinkage, "0001 0002 0003 0A 01", "{{2 1 3} a - [] [] 1 - <>}");
  sample(dvb::kLinkage, "0001 0002 0003 0B 09 000007 05 656E67 01 41", "{{2 1 3} b - [] [{7 [{656e67 <41>}]}] - - <>}");
  sample(dvb::kLinkage, "0001 0002 0003 0C 01", "{{2 1 3} c - [] [] 1 - <>}");
  // The second number is read after a 2; after the 1 in the sample above it is absent.
  sample(dvb::kLinkage, "0001 0002 0003 0C 02 0009", "{{2 1 3} c - [] [] 2 9 <>}");
  sample(dvb::kNvodReference, "0001 0002 0003", "[{2 1 3}]");
  sample(dvb::kTimeShiftedService, "0102", "102");
  sample(dvb::kShortEvent, "656E67 01 41 02 4243", "{656e67 <41> <4243>}");
  sample(dvb::kExtendedEvent, "12 656E67 07 0141 0142 00 0143 01 44", "{1 2 656e67 [{<41> <42>} {<> <43>}] <44>}");
  sample(dvb::kTimeShiftedEvent, "0001 0002", "{1 2}");
  sample(dvb::kComponent, "F5 0B 01 656E67 41", "{5 b 1 656e67 <41>}");
  // 07F9 is 000001 1111111 001, which gives 1 and 1 around seven unused bits. C1C2 loses the top
  // two bits of each byte and becomes <0102>. The byte after the cells chooses what follows: 01
  // brings one number, 04 a triplet and a fourth number, and the fields of the other choice show
  // -.
  sample(dvb::kMosaic, "9A 07F9 02 C1C2 01 0009 0BFA 00 04 0001 0002 0003 0004",
         "{1 1 2 [{1 1 <0102> 1 9 - -} {2 2 <> 4 - {1 2 3} 4}]}");
  sample(dvb::kStreamIdentifier, "30", "30");
  sample(dvb::kCaIdentifier, "0100 0B00", "[100 b00]");
  sample(dvb::kContent, "12 34 F0 00", "[{1 2 34} {f 0 0}]");
  sample(dvb::kParentalRating, "465241 09", "[{465241 9}]");
  sample(dvb::kTeletext, "697461 17 77", "[{697461 2 7 77}]");
  // Five lengths are packed into two bytes: A9 is 1 01 010 01 and 92 is 1 001 0010, so the digits
  // divide into 1, 2, 1, 1 and 2 bytes.
  sample(dvb::kTelephone, "E3 A9 92 31 3233 34 35 3637", "{1 3 <31> <3233> <34> <35> <3637>}");
  sample(dvb::kLocalTimeOffset, "465241 06 0100 E4CD010000 0200", "[{465241 1 0 100 <e4cd010000> 200}]");
  sample(dvb::kLocalTimeOffset, "465241 06 0100 E4CD010000 02", kRefused);
  sample(dvb::kSubtitling, "667261 24 0001 0002", "[{667261 24 1 2}]");
  sample(dvb::kTerrestrialDeliverySystem, "02D34440 37 8A 6B FFFFFFFF", "{2d34440 1 1 0 1 2 1 2 3 1 1 1}");
  sample(dvb::kMultilingualNetworkName, "656E67 01 41 646575 00", "[{656e67 <41>} {646575 <>}]");
  sample(dvb::kMultilingualBouquetName, "656E67 01 41", "[{656e67 <41>}]");
  sample(dvb::kMultilingualServiceName, "656E67 01 41 01 42", "[{656e67 <41> <42>}]");
  sample(dvb::kMultilingualComponent, "05 656E67 01 41", "{5 [{656e67 <41>}]}");
  sample(dvb::kPrivateDataSpecifier, "00000028", "28");
  sample(dvb::kServiceMove, "0001 0002 0003", "{1 2 3}");
  sample(dvb::kShortSmoothingBuffer, "45 AA", "{1 5 <aa>}");
  sample(dvb::kFrequencyList, "FF 00000001 00000002 00", "{3 [1 2]}");
  sample(dvb::kPartialTransportStream, "C00001 C00002 C003", "{1 2 3}");
  sample(dvb::kDataBroadcast, "0005 01 01 AA 656E67 01 41", "{5 1 <aa> 656e67 <41>}");
  sample(dvb::kScrambling, "01", "1");
  sample(dvb::kDataBroadcastId, "0106 AA", "{106 [] <aa>}");
  // Under the number b the bytes form a sized list, with E3 as 11 1 00011, hence 1 and 3. Under
  // 106 above they stay raw.
  sample(dvb::kDataBroadcastId, "000B 05 000007 01 E3", "{b [{7 1 1 3}] <>}");
  sample(dvb::kTransportStream, "445642", "<445642>");
  sample(dvb::kDsng, "41", "<41>");
  sample(dvb::kPdc, "F12345", "12345");
  // The high four bits of AF, 1010, say which optional bytes follow: the first (42) and the third
  // (01). What remains is <aa>.
  sample(dvb::kAc3, "AF 42 01 AA", "{af 42 - 1 - 0 [- - -] <aa>}");
  // An empty body decodes as though its flags byte were 0.
  sample(dvb::kAc3, "", "{0 - - - - 0 [- - -] <>}");
  sample(dvb::kAncillaryData, "04", "4");
  sample(dvb::kCellList, "0001 0002 0003 004005 08 06 0007 0008 00900A", "[{1 {2 3 4 5} [{6 {7 8 9 a}}]}]");
  sample(dvb::kCellFrequencyLink, "0001 00000002 05 03 00000004", "[{1 2 [{3 4}]}]");
  sample(dvb::kAnnouncementSupport, "0003 08 19 0001 0002 0003 04", "{3 [{0 0 - -} {1 1 {1 2 3} 4}]}");
  sample(dvb::kApplicationSignalling, "8010 E2", "[{8010 2}]");
  sample(dvb::kAdaptationFieldData, "01", "1");
  // A record without fields: its presence is all that is reported, and the 41 is dropped.
  sample(dvb::kServiceIdentifier, "41", "{}");
  sample(dvb::kServiceAvailability, "7F 0001 0002", "{0 [1 2]}");
  sample(dvb::kDefaultAuthority, "41", "<41>");
  sample(dvb::kRelatedContent, "", "{}");
  sample(dvb::kTvaId, "0001 FC", "[{1 4}]");
  // C4 is 110001 00, so it gives 31 and 0, and a length with bytes follows. 09 is 000010 01, so it
  // gives 2 and 1, and a 16-bit number follows instead.
  sample(dvb::kContentIdentifier, "C4 01 2F 09 0005", "[{31 0 <2f> -} {2 1 - 5}]");
  sample(dvb::kTimeSliceFecIdentifier, "BB 10 50", "{1 1 3 10 5 0}");
  sample(dvb::kEcmRepetitionRate, "0001 0002 AA", "{1 2 <aa>}");
  sample(dvb::kS2SatelliteDeliverySystem, "DF FC0005 07", "{0 5 7}");
  sample(dvb::kEnhancedAc3, "5A 10 02 03 AA", "{5a - 10 - 2 1 [- 3 -] <aa>}");
  // Fields cross byte borders: the first 40 bits split into 4, 6, 7, 14, 6, 1 and 2, where
  // 00001111111111 is 3ff and 001001 is 9.
  sample(dvb::kDts, "D3C7 87FE 4D AA", "{d f f 3ff 9 1 1 <aa>}");
  sample(dvb::kAac, "58", "{58 - <>}");
  sample(dvb::kAac, "58 80 03 AA", "{58 3 <aa>}");
  sample(dvb::kExtension, "04 AABB", "{4 <aabb>}");
  sample(dvb::kLogicalChannel, "0401 FC06 0402 7FFF", "[{401 1 6} {402 0 3ff}]");

  sample(isdb::kHierarchicalTransmission, "FF E111", "{1 111}");
  sample(isdb::kDigitalCopyControl, "8B", "{{2 2 0 -} []}");
  // Bit 20 of a control byte announces a rate byte: B6 and F4 have it and take 20 and 10, 5B lacks
  // it and shows -. The size 05 covers both component entries.
  sample(isdb::kDigitalCopyControl, "B6 20 05 01 5B 02 F4 10", "{{2 1 2 20} [{1 {1 2 3 -}} {2 {3 1 0 10}}]}");
  sample(isdb::kPartialTransportStreamTime, "01 C079124500 013000 000100 FD C079120000",
         "{1 <c079124500> 13000 100 1 0 <c079120000>}");
  sample(isdb::kAudioComponent, "F2 02 10 0F FF EF 6A706E 656E67 414243", "{2 2 10 f ff 1 1 2 7 6a706e 656e67 <414243>}");
  sample(isdb::kAudioComponent, "F2 03 10 0F FF 5F 6A706E", "{2 3 10 f ff 0 1 1 7 6a706e 0 <>}");
  sample(isdb::kHyperlink, "01 02 01 AA BB", "{1 2 <aa> <bb>}");
  sample(isdb::kTargetRegion, "01 AA", "{1 <aa>}");
  sample(isdb::kDataContent, "0008 30 01 AA 02 4041 6A706E 01 42", "{8 30 <aa> <4041> 6a706e <42>}");
  sample(isdb::kVideoDecodeControl, "47", "{0 1 1}");
  sample(isdb::kDownloadContent, "AA", "{}");
  sample(isdb::kTsInformation, "01 11 41424344 0F 02 0400 0401 FF", "{1 <41424344> [{f [400 401]}] <ff>}");
  // 21 holds two counts: two bytes <0102>, then one entry {4 5}. With the leading 3 of the next
  // sample nothing is divided up and the rest stays raw.
  sample(isdb::kExtendedBroadcaster, "1F 7FE0 21 0102 0004 05 AA", "{1 7fe0 <0102> [{4 5}] <aa>}");
  sample(isdb::kExtendedBroadcaster, "3F AA", "{3 0 <> [] <aa>}");
  // The number is nine bits wide, so the lowest bit of the first byte belongs to it: FF01 is 101,
  // but FE01 in the next sample is 1.
  sample(isdb::kLogoTransmission, "01 FF01 F002 0003", "{1 101 2 3 <>}");
  sample(isdb::kLogoTransmission, "02 FE01", "{2 1 0 0 <>}");
  sample(isdb::kLogoTransmission, "03 0E41", "{3 0 0 0 <0e41>}");
  // The times have 33 bits: FF00000001 is 100000001 and FE00000002 is 2. The size 0A covers both,
  // so 30 is left for the last field. In the next samples a 2 selects narrower numbers and a 6
  // keeps the bytes raw.
  sample(isdb::kBasicLocalEvent, "F1 0A FF00000001 FE00000002 30", "{1 100000001 2 0 0 <> <30>}");
  sample(isdb::kBasicLocalEvent, "F2 0A 010203 040506 123F 456F", "{2 10203 40506 123 456 <> <>}");
  sample(isdb::kBasicLocalEvent, "F6 01 AA 30", "{6 0 0 0 0 <aa> <30>}");
  sample(isdb::kReference, "0001 0002 0003 04 05", "{1 2 [{3 4 5}]}");
  sample(isdb::kStcReference, "F1 0001 0002 0003 FE00000004 FF00000005", "{1 {1 2 3} 4 0 100000005 <>}");
  sample(isdb::kStcReference, "E3 010203 456F FE00000005", "{3 - 10203 456 5 <>}");
  sample(isdb::kSeries, "0001 25 C079 00300C 41", "{1 2 2 1 c079 3 c <41>}");
  sample(isdb::kEventGroup, "12 0001 0002 0003 0004 AA", "{1 [{1 2} {3 4}] [] <aa>}");
  // The low half of 40 counts no events, and with a leading 4 the eight bytes after it form one
  // entry of the second list. With the 1 of 12 above, what follows the events stays raw.
  sample(isdb::kEventGroup, "40 0001 0002 0003 0004", "{4 [] [{1 2 {3 4}}] <>}");
  sample(isdb::kSiParameter, "01 C079 4E 01 AA", "{1 c079 [{4e <aa>}]}");
  sample(isdb::kBroadcasterName, "41", "<41>");
  sample(isdb::kComponentGroup, "11 21 32 0010 40 01 41", "{0 [{2 [{3 <0010>}] 40 <41>}]}");
  sample(isdb::kSiPrimeTs, "01 C079 0002 0003 4E 00", "{1 c079 2 3 [{4e <>}]}");
  sample(isdb::kBoardInformation, "01 41 01 42", "{<41> <42>}");
  sample(isdb::kBoardInformation, "01 41", kRefused);
  sample(isdb::kLdtLinkage, "0001 0002 0003 0004 F5 06", "{1 2 3 [{4 5 6}]}");
  sample(isdb::kContentAvailability, "D7 FF", "{1 0 1 3 1 <ff>}");
  sample(isdb::kCarouselCompatibleComposite, "AA", "<aa>");
  sample(isdb::kConditionalPlayback, "0005 E123", "{5 123 <>}");
  sample(isdb::kTerrestrialDeliverySystem, "5A59 0CF0 0D1A", "{5a5 2 1 [cf0 d1a]}");
  sample(isdb::kPartialReception, "0580 0581", "[580 581]");
  sample(isdb::kEmergencyInformation, "0400 BF 04 34DF 5A5F 0401 7F 00", "[{400 1 0 [34d 5a5]} {401 0 1 []}]");
  sample(isdb::kDataComponent, "0008 3D", "{8 <3d>}");
  sample(isdb::kSystemManagement, "0301 AA", "{301 <aa>}");

  sample(atsc::kStuffing, "FF", "<ff>");
  sample(atsc::kAc3Audio, "08 39 05", "{0 8 e 1 0 2 1 - - - - - 0 <> - - <>}");
  // The low bits of 39 and the four bits before the last of 01 steer this layout: with 0 in the
  // latter, a second byte (0A) follows 09. 2F is 001 01 111, hence 1 and 1.
  sample(atsc::kAc3Audio, "08 39 01 09 0A 2F", "{0 8 e 1 0 0 1 9 a 1 1 - 0 <> - - <>}");
  // Here 44 is 010 0010 0: the leading 2 sends 81 to the field after the two that 2F filled above,
  // and there is no second byte after FF. 03 is 0000001 1, one byte of text.
  sample(atsc::kAc3Audio, "28 39 44 FF 81 03 41 FF 656E67 737061 AA", "{1 8 e 1 2 2 0 ff - - - 81 1 <41> 656e67 737061 <aa>}");
  sample(atsc::kAc3Audio, "08 39", kRefused);
  // The top bit chooses how the rest of the byte is read: C2 gives 1 and the six-bit number 2,
  // while 7F gives 0 and only its lowest bit, 1, in the field after.
  sample(atsc::kCaptionService, "E2 656E67 C2 BFFF 737061 7F 7FFF", "[{656e67 1 2 0 1 0} {737061 0 0 1 0 1}]");
  sample(atsc::kContentAdvisory, "C1 01 01 00 F3 09 01 656E67 01 00 00 01 47", "[{1 [{0 3}] [{656e67 [{0 0 <47>}]}]}]");
  sample(atsc::kExtendedChannelName, "02 656E67 01 01 FF 01 AA 737061 00", "[{656e67 [{1 ff <aa>}]} {737061 []}]");
  sample(atsc::kServiceLocation, "E031 02 02 E031 000000 81 E034 656E67", "{31 [{2 31 0} {81 34 656e67}]}");
  // F01C01 is 1111 0000000111 0000000001: after four unused bits come two numbers of ten bits, 7
  // and 1.
  sample(atsc::kTimeShiftedService, "E1 FC3C F01C01", "[{3c 7 1}]");
  sample(atsc::kComponentName, "01 656E67 00", "[{656e67 []}]");
  sample(atsc::kDccDepartingRequest, "01 00", "{1 []}");
  sample(atsc::kDccArrivingRequest, "02 05 01 656E67 00", "{2 [{656e67 []}]}");
  sample(atsc::kRedistributionControl, "AA", "<aa>");
  sample(atsc::kGenre, "E2 20 21", "<2021>");
  sample(atsc::kPrivateInformation, "AABB", "<aabb>");

  sample(ip_mac::kTargetSmartcard, "00000001 AA", "{1 <aa>}");
  sample(ip_mac::kTargetMacAddress, "FFFFFF000000 010203040506", "{<ffffff000000> [<010203040506>]}");
  sample(ip_mac::kTargetSerialNumber, "AA", "<aa>");
  sample(ip_mac::kTargetIpAddress, "FFFFFF00 E0000001", "{<ffffff00> [<e0000001>]}");
  // The mask alone is enough; the list of addresses may be empty.
  sample(ip_mac::kTargetIpv6Address, "FFFF0000000000000000000000000001", "{<ffff0000000000000000000000000001> []}");
  sample(ip_mac::kPlatformName, "656E67 41", "{656e67 <41>}");
  sample(ip_mac::kPlatformProviderName, "656E67", "{656e67 <>}");
  sample(ip_mac::kTargetMacAddressRange, "000000000001 000000000002", "[{<000000000001> <000000000002>}]");
  sample(ip_mac::kTargetIpSlash, "E0000001 20 E0000100 18", "[{<e0000001> 20} {<e0000100> 18}]");
  // Two bytes beyond the five-byte entries empty the list, as with the service list, and do not
  // refuse the descriptor.
  sample(ip_mac::kTargetIpSlash, "E0000001 20 E0000100 18 0000", "[]");
  sample(ip_mac::kTargetIpSourceSlash, "0A000001 08 E0000001 20", "[{{<0a000001> 8} {<e0000001> 20}}]");
  sample(ip_mac::kTargetIpv6Slash, "FF150000000000000000000000000001 80", "[{<ff150000000000000000000000000001> 80}]");
  sample(ip_mac::kTargetIpv6SourceSlash, "20010000000000000000000000000001 40 FF150000000000000000000000000001 80",
         "[{{<20010000000000000000000000000001> 40} {<ff150000000000000000000000000001> 80}}]");
  sample(ip_mac::kStreamLocation, "0001 0002 0003 0004 05", "{1 2 3 4 5}");
  sample(ip_mac::kIspAccessMode, "01", "1");
  // clang-format on
}

}  // namespace zvmp::si
