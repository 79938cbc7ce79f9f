// A 3GP or MP4 file with a track of pictures, one of sound, or both.
#pragma once

#include <memory>
#include <string>

#include "platform/bytes.h"
#include "sample.h"

struct AVFormatContext;
struct AVStream;

namespace zvmp::mp4 {

/// Where a file's bytes go.
class Mp4Output {
 public:
  virtual ~Mp4Output() = default;
  /// Whether bytes may be written at any place, or only one after the other, as into a pipe.
  virtual bool Seekable() const = 0;
  /// At `offset`, which on an output that is not seekable is where the last write ended.
  virtual bool Write(uint64_t offset, ByteSpan bytes) = 0;
};

class Mp4File {
 public:
  /// The tracks are described by their first samples, of which one may be null. A name that ends in ".3gp" gives a
  /// 3GP file if that can hold the codecs, and any other an MP4 file; the bytes go to `output`, which outlives the
  /// file. Null when the file cannot be begun.
  static std::unique_ptr<Mp4File> Create(const std::string& name, Mp4Output& output, const Sample* video,
                                         const Sample* audio);

  /// Whether the file's beginning, with its index, has gone to the output.
  bool HasBegun() const;

  /// Passes over what fits no track, or comes before the first picture. False when writing fails.
  bool Write(const Sample& sample);
  /// Writes the index, without which the file does not play, and all that is still held to the output.
  bool Finish();

 private:
  static int WriteOut(void* file, uint8_t* bytes, int size);
  static int64_t SeekOut(void* file, int64_t offset, int whence);

  struct Track {
    AVStream* stream = nullptr;
    int64_t last_ms = -1;
  };
  struct CloseOutput {
    void operator()(AVFormatContext* context) const;
  };

  bool AddTrack(const Sample* first, Track& track);
  std::optional<int64_t> Place(const Sample& sample, Track& track);

  Mp4Output* output_ = nullptr;
  int64_t position_ = 0;  // Of the output's next write.
  int64_t end_ = 0;       // Of the bytes written.
  std::unique_ptr<AVFormatContext, CloseOutput> context_;
  Track video_;
  Track audio_;
  int64_t origin_ms_ = 0;  // The engine's time of the file's start.
};

}  // namespace zvmp::mp4
