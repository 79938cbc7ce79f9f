#include "si/sidecoder/mpeg2_descriptors.h"

#include "si/sidecoder/descriptor_registry.h"

namespace zvmp::si {
namespace mpeg2 {
namespace {

Language ReadLanguage(BitReader& in) { return {.language = in.U24(), .audio_type = in.U8()}; }

AvcVideo ReadAvcVideo(BitReader& in) {
  const AvcVideo video{.profile_idc = in.U8(),
                       .constraint_set0_flag = in.Flag(),
                       .constraint_set1_flag = in.Flag(),
                       .constraint_set2_flag = in.Flag(),
                       .avc_compatible_flags = in.Bits<uint8_t>(5),
                       .level_idc = in.U8(),
                       .avc_still_present = in.Flag(),
                       .avc_24_hour_picture_flag = in.Flag()};
  return video;
}

ConditionalAccess ReadConditionalAccess(BitReader& in) {
  return {.ca_system_id = in.U16(), .ca_pid = ReadPid(in), .private_data = in.Rest()};
}

}  // namespace
}  // namespace mpeg2

using namespace mpeg2;

constinit const SiDescriptorRegistry kMpeg2Registry = {
    Row<ReadConditionalAccess>(kCa),
    Row<Loop<ReadLanguage>>(kIso639Language),
    Row<ReadAvcVideo>(kAvcVideo),
};

}  // namespace zvmp::si
