// What our engine gives `audio_sample` and `video_sample`, and so what a recorder module's WriteSample is given.
// The player passes the bytes on unread: another engine may agree on something else with its own recorder.
//
//   EngineSampleHeader, config_size bytes of configuration, then one coded picture or audio frame
//
// Every sample describes itself, since a recording may start at any of them. Samples come in decoding order. The
// callback's time is the decoding time. Its origin is arbitrary but common to audio and video. It runs on across
// jumps in a broadcast's time stamps, but starts again after a seek or a Stop; two samples of a stream may have the
// same time.
//
// The configuration is the codec's "extradata" in libavcodec's sense, and the frame is coded to match: from an MP4
// file, an avcC record with length-prefixed NAL units, or an AudioSpecificConfig with raw AAC. From a transport
// stream H.264 is an Annex B byte stream with its parameter sets before each key frame, AAC keeps its ADTS or LATM
// header, and the configuration may be empty. libavformat's MP4 writer takes all of these but LATM as they are.
#pragma once

#include "zvmp/types.h"

namespace zvmp {

/// A sample need not be aligned: copy the header out of it.
struct EngineSampleHeader {
  static constexpr uint32_t kMagic = 0x5A56534D;

  uint32_t magic = kMagic;
  char codec[24] = {};  ///< libavcodec's name of the format, for `avcodec_descriptor_get_by_name`: "h264", "aac".
  uint32_t key_frame = 0;              ///< 1 when decoding can start here.
  uint32_t presentation_delay_ms = 0;  ///< How long after its decoding time the frame is presented.
  uint32_t duration_ms = 0;            ///< 0 when unknown.
  uint32_t width = 0;                  ///< Both of video only, and never 0 there.
  uint32_t height = 0;
  uint32_t sample_rate = 0;  ///< Both of audio only, and never 0 there.
  uint32_t channels = 0;
  uint32_t config_size = 0;
};
static_assert(sizeof(EngineSampleHeader) == 60);

}  // namespace zvmp
