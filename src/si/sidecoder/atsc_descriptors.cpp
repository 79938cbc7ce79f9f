/*
 * Decodes the payloads of ATSC descriptors into records. kAtscRegistry pairs each kind with a
 * reader, and the readers advance one BitReader, so the order of reads must match the layout.
 * Braced initializers run left to right, which keeps that order within one expression.
 */
#include "si/sidecoder/atsc_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace atsc {
namespace {

Ac3Audio ReadAc3Audio(BitReader& in) {
  constexpr uint8_t kDualMono = 0;
  constexpr uint8_t kFirstAssociatedService = 2;
  Ac3Audio audio{.sample_rate_code = in.Bits<uint8_t>(3),
                 .bsid = in.Bits<uint8_t>(5),
                 .bit_rate_code = in.Bits<uint8_t>(6),
                 .surround_mode = in.Bits<uint8_t>(2),
                 .bsmod = in.Bits<uint8_t>(3),
                 .num_channels = in.Bits<uint8_t>(4),
                 .full_svc = in.Flag()};
  // The fields so far fill 24 bits. The descriptor may end at several points from here, and
  // whatever was not reached stays empty.
  audio.langcod = ReadIf(!in.AtEnd(), in, ReadU8);
  audio.langcod2 = ReadIf(!in.AtEnd() && audio.num_channels == kDualMono, in, ReadU8);
  if (in.AtEnd()) return audio;
  if (audio.bsmod < kFirstAssociatedService) {
    // These 3 + 2 + 3 bits fill the one byte that asvcflags takes in the other branch.
    audio.mainid = in.Bits<uint8_t>(3);
    audio.priority = in.Bits<uint8_t>(2);
    in.Skip(3);
  } else {
    audio.asvcflags = in.U8();
  }
  if (in.AtEnd()) return audio;
  const size_t textlen = in.Bits(7);
  audio.text_code = in.Flag();
  audio.text = in.Bytes(textlen);
  if (in.AtEnd()) return audio;
  // Both flags precede both languages, so they get a reader of their own while the main one moves
  // on.
  BitReader flags = in.Sub(1);
  audio.language = ReadIf(flags.Flag() && !in.AtEnd(), in, ReadU24);
  audio.language_2 = ReadIf(flags.Flag() && !in.AtEnd(), in, ReadU24);
  audio.additional_info = in.Rest();
  return audio;
}

// A byte whose low bits count the entries, and the entries.
template <auto kReadEntry, unsigned kCountBits>
std::vector<EntryOf<decltype(kReadEntry)>> Counted(BitReader& in) {
  // With 5 count bits, a byte of 0xE2 skips three bits and announces two entries.
  return ReadCounted(in, in.Skip(8 - kCountBits).Bits(kCountBits), kReadEntry);
}

CaptionService ReadCaptionService(BitReader& in) {
  CaptionService service{.language = in.U24(), .digital_cc = in.Flag()};
  // Either branch takes seven bits, so the flags that follow line up. The other branch's field
  // stays zero.
  if (service.digital_cc) {
    service.caption_service_number = in.Skip(1).Bits<uint8_t>(6);
  } else {
    service.line21_field = in.Skip(6).Flag();
  }
  service.easy_reader = in.Flag();
  service.wide_aspect_ratio = in.Flag();
  in.Skip(14);
  return service;
}

ContentAdvisory::Dimension ReadDimension(BitReader& in) {
  return {.rating_dimension = in.U8(), .rating_value = in.Skip(4).Bits<uint8_t>(4)};
}

// The count and length bytes are read as arguments, hence before the callee reaches the data they
// measure.
ContentAdvisory ReadContentAdvisory(BitReader& in) {
  return {.rating_region = in.U8(),
          .dimensions = ReadCounted(in, in.U8(), ReadDimension),
          .description = SiParseMultipleString(in, in.U8())};
}

// No length byte precedes this string; it spans what is left of the payload.
SiMultipleString ReadName(BitReader& in) { return SiParseMultipleString(in, in.BytesLeft()); }

ServiceLocation::Element ReadElement(BitReader& in) {
  return {.stream_type = in.U8(), .elementary_pid = ReadPid(in), .language = in.U24()};
}

ServiceLocation ReadServiceLocation(BitReader& in) {
  return {.pcr_pid = ReadPid(in), .elements = ReadCounted(in, in.U8(), ReadElement)};
}

// An entry is 6 + 10 + 4 + 10 + 10 bits, or five bytes.
TimeShiftedService ReadTimeShiftedService(BitReader& in) {
  return {.time_shift = in.Skip(6).Bits<uint16_t>(10),
          .major_channel_number = in.Skip(4).Bits<uint16_t>(10),
          .minor_channel_number = in.Bits<uint16_t>(10)};
}

DccRequest ReadDccRequest(BitReader& in) {
  return {.request_type = in.U8(), .text = SiParseMultipleString(in, in.U8())};
}

}  // namespace
}  // namespace atsc

using namespace atsc;

// Rows with ReadRest keep the payload undecoded. The number given to Counted is the width of that
// descriptor's count field.
constinit const SiDescriptorRegistry kAtscRegistry = {
    Row<ReadRest>(kStuffing),
    Row<ReadAc3Audio>(kAc3Audio),
    Row<Counted<ReadCaptionService, 5>>(kCaptionService),
    Row<Counted<ReadContentAdvisory, 6>>(kContentAdvisory),
    Row<ReadName>(kExtendedChannelName),
    Row<ReadServiceLocation>(kServiceLocation),
    Row<Counted<ReadTimeShiftedService, 5>>(kTimeShiftedService),
    Row<ReadName>(kComponentName),
    Row<ReadDccRequest>(kDccDepartingRequest),
    Row<ReadDccRequest>(kDccArrivingRequest),
    Row<ReadRest>(kRedistributionControl),
    Row<Counted<ReadU8, 5>>(kGenre),
    Row<ReadRest>(kPrivateInformation),
};

}  // namespace zvmp::si
