// A 3GP or MP4 file with a track of pictures, one of sound, or both.
#pragma once

#include <memory>
#include <string>

#include "sample.h"

struct AVFormatContext;
struct AVStream;

namespace zvmp::mp4 {

class Mp4File {
 public:
  /// The tracks are described by their first samples, of which one may be null. A name that ends in ".3gp" gives a
  /// 3GP file if that can hold the codecs, and any other an MP4 file; the bytes go to `path`. Null when the file
  /// cannot be begun.
  static std::unique_ptr<Mp4File> Create(const std::string& name, const std::string& path, const Sample* video,
                                         const Sample* audio);

  /// Whether the file's beginning, with its index, has gone to the file.
  bool HasBegun() const;

  /// Passes over what fits no track, or comes before the first picture. False when writing fails.
  bool Write(const Sample& sample);
  /// Writes the index, without which the file does not play.
  bool Finish();

 private:
  struct Track {
    AVStream* stream = nullptr;
    int64_t last_ms = -1;
  };
  struct CloseOutput {
    void operator()(AVFormatContext* context) const;
  };

  bool AddTrack(const Sample* first, Track& track);
  std::optional<int64_t> Place(const Sample& sample, Track& track);

  std::unique_ptr<AVFormatContext, CloseOutput> context_;
  Track video_;
  Track audio_;
  int64_t origin_ms_ = 0;  // The engine's time of the file's start.
};

}  // namespace zvmp::mp4
