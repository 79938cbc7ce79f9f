// A moving test picture with a tone, encoded with libavcodec (target zvmp_broadcast_media).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "broadcast/loop.h"

namespace zvmp::broadcast {

constexpr int kFramesPerSecond = 25;
constexpr int kSampleRate = 48000;

enum class VideoCodec { kNone, kH264, kMpeg2 };
enum class AudioCodec { kAac, kMp2, kAc3 };

/// There is a key frame every second, and B-frames between.
struct Clip {
  std::string label = "ZVMP";  ///< Its letters and digits are shown.
  uint8_t id = 1;              ///< Up to 15. It picks the colour, and is in each picture's `PictureMark`.
  std::chrono::seconds length = kLoopLength;
  VideoCodec video = VideoCodec::kH264;
  /// Of H.264: no key frame after the first, each picture refreshing a band of the next instead.
  bool intra_refresh = false;
  int width = 320;
  int height = 180;
  AudioCodec audio = AudioCodec::kAac;
  std::vector<int> tones = {440};  ///< In Hz: one stereo stream for each.
};

/// Video first, and in the form that a transport stream carries.
std::vector<CodedStream> Encode(const Clip& clip);

struct FileOptions {
  const char* format = "mp4";               ///< A libavformat muxer.
  std::map<std::string, std::string> tags;  ///< By libavformat's names: "title", "artist".
  bool index_first = false;                 ///< Of MP4, which otherwise has its index at its end.
};

/// Throws std::runtime_error when it cannot.
void WriteClip(const Clip& clip, const std::filesystem::path& file, const FileOptions& options = {});

}  // namespace zvmp::broadcast
